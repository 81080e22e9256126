#pragma once

#include <QString>

namespace platform {

// Special folder ids; the program uses the desktop only.
inline constexpr int kDesktopFolderId = 0;

// The file-system path of a special folder, without a trailing separator,
// or the empty text when there is none (unknown id, missing folder).
QString SpecialFolderPath(int folderId);

// The output file proposed by default: "output.txt" on the desktop, or in
// the home folder when there is no desktop folder (the file-system root is
// not writable for a normal user).
QString DefaultOutputPath();

}  // namespace platform
