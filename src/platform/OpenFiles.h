#pragma once

namespace platform {

// Raises the process's soft limit of open files to its hard limit: an
// export of many tables keeps a file open for each until all are complete.
void raiseOpenFileLimit();

}  // namespace platform
