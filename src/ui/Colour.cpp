#include "ui/Colour.h"

#include <QGuiApplication>
#include <QPalette>

namespace ui {
namespace {

constexpr quint32 kSystemBit = 0x80000000;

// The system colours the windows use, by their index, on the palette role
// that plays the same part.
QPalette::ColorRole systemRole(quint32 index) {
    switch (index) {
    case 5: return QPalette::Base;          // window background
    case 8: return QPalette::WindowText;    // window text
    case 15: return QPalette::Button;       // button face
    case 18: return QPalette::ButtonText;   // button text
    default: return QPalette::Window;
    }
}

}  // namespace

QColor ColourFromValue(quint32 value) {
    if (value & kSystemBit) return QGuiApplication::palette().color(systemRole(value & 0xFF));
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

}  // namespace ui
