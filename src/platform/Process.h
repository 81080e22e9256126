#pragma once

namespace platform {

// Called first thing in main, before any file is opened or any secret is
// read:
// - Descriptors 0, 1 and 2 that are closed (a program started with
//   ">&-") are opened on /dev/null, so that the next file opened cannot take
//   their number and receive what is meant for standard output or error.
// - The process cannot be dumped: no core file, and other processes of the
//   user cannot read its memory, which holds the database password. Set
//   STAVRIX_ALLOW_CORE_DUMPS=1 to keep core files when debugging.
// - SIGXFSZ is ignored, so that a file size limit (ulimit -f) makes the
//   write fail with EFBIG, which the export reports, instead of ending the
//   process half-way.
void prepareProcess();

}  // namespace platform
