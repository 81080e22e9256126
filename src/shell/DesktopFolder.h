#pragma once

#include <QString>

namespace shell {

// Special folder ids; the program uses the desktop only.
inline constexpr int kDesktopFolderId = 0;

// The file-system path of a special folder, without a trailing separator,
// or the empty text when there is none (unknown id, missing folder).
QString SpecialFolderPath(int folderId);

}  // namespace shell
