/*
 * Converts twips to logical pixels at 15 per pixel with floor(x+0.5). For example, 22.5 twips
 * gives 2 pixels and −22.5 twips gives −1.
 */
#include "ui/Twips.h"

#include <cmath>

namespace ui {

int TwipsToPixels(double twips) { return static_cast<int>(std::floor(twips / kTwipsPerPixel + 0.5)); }

double PixelsToTwips(int pixels) { return pixels * kTwipsPerPixel; }

QRect TwipsRect(const TwipsBox& box) {
    return QRect(TwipsToPixels(box.left), TwipsToPixels(box.top), TwipsToPixels(box.width),
                 TwipsToPixels(box.height));
}

}  // namespace ui
