#pragma once

#include <QString>

namespace platform {

// A lock on a file that only one process holds at a time, made when
// missing, held until destroyed; gone with the process however it ends.
class FileLock {
public:
    // Takes the lock on `path` without waiting. Whether it was taken;
    // `error` says why not: "held" when another process holds it, else the
    // system's words.
    bool take(const QString& path, QString& error);
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    static constexpr const char* kHeld = "held";

private:
    int fd_ = -1;
};

}  // namespace platform
