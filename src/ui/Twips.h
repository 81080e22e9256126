#pragma once

#include <QRect>

namespace ui {

// Window layouts are given in twips (1/1440 inch). At 96 dots per inch a
// logical pixel is 15 twips; Qt's own high-DPI scaling takes it from there.
inline constexpr double kTwipsPerPixel = 15.0;

// The one conversion from twips to logical pixels, to the nearest pixel
// (halves round up, also below zero).
int TwipsToPixels(double twips);

double PixelsToTwips(int pixels);

// A control's outer rectangle in twips, as the layouts give it.
struct TwipsBox {
    double left;
    double top;
    double width;
    double height;
};

// The same rectangle in logical pixels.
QRect TwipsRect(const TwipsBox& box);

}  // namespace ui
