#pragma once

#include <QColor>
#include <QtGlobal>

namespace ui {

// Colours are 32-bit values: 0x80000000 plus an index names a system colour,
// anything else is a plain colour with red in the lowest byte.
namespace colour {
inline constexpr quint32 WindowText = 0x80000008;
inline constexpr quint32 ButtonFace = 0x8000000F;
inline constexpr quint32 ButtonText = 0x80000012;
inline constexpr quint32 White = 0xFFFFFF;
}  // namespace colour

// The colour a value stands for; system colours come from the application's
// current palette.
QColor ColourFromValue(quint32 value);

}  // namespace ui
