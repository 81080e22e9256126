#pragma once

#include <QString>

namespace platform {

// True when the platform can report a last-modification time for the path.
// Never throws.
bool FileExists(const QString& path);

// The folder that holds the program's executable.
QString ProgramFolder();
// An optional file of the program folder (tests pass a folder of their own),
// named with '/' separators ("x/o.cjs"), in the platform's own form.
QString ProgramFile(const QString& folder, const QString& relative);

}  // namespace platform
