#pragma once

#include <QIcon>
#include <QImage>
#include <QList>

namespace ui {

// The sizes the program icon comes in.
inline const QList<int> kIconSizes{32, 48, 128, 256};

// The program icon: a table sheet handing its rows to a text file, on a
// rounded tile. The 32-pixel picture is opaque (24-bit colour), the others
// have transparent corners.
QImage ProgramIconImage(int size);
QIcon ProgramIcon();

}  // namespace ui
