#pragma once

#include <QCursor>
#include <QString>
#include <optional>

namespace ui {

// A Windows cursor file (.cur) as a cursor: the first picture of the file
// with the hot spot its directory entry gives. Nothing when the file cannot
// be read or is not a cursor file.
std::optional<QCursor> LoadCursorFile(const QString& path);

}  // namespace ui
