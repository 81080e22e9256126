#pragma once

#include "core/Error.h"
#include "export/output/OutputBuffer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <sys/types.h>

namespace exporter {

// The error of a write into a pipe whose reader went away.
inline std::error_code readerGoneError() { return core::fileError(EPIPE); }

// Where an OutputFile's full buffers go instead of straight into the file
// (a compressor, which writes its own bytes with OutputFile::writeThrough).
class OutputFilter {
public:
    virtual ~OutputFilter() = default;
    // Takes the first `size` bytes of `buffer`, and may put another buffer
    // of OutputFile::kBufferSize bytes in its place to be filled next.
    virtual void take(std::unique_ptr<char[]>& buffer, std::size_t size) = 0;
    // After the last take: everything is in the file.
    virtual void finish() = 0;
    // Stops at once and drops what is pending. Never throws.
    virtual void abandon() noexcept = 0;
};

// The file an export writes. Bytes go through one large buffer into a
// temporary file beside the target, which replaces the target in one step
// when commit() is called; until then the old file keeps its content, and a
// failed or abandoned export leaves it untouched. A replaced file keeps its
// permission bits (never set-user-ID, set-group-ID or sticky) and, where the
// process may, its owner and group; a symbolic link has the file it points
// to replaced. Targets that are not regular files (a pipe, /dev/null) are
// written in place, opened without waiting for a reader. A temporary file
// that has a name is held in platform::TemporaryFiles while it exists.
// Failures are raised as core::Failure with a readable description.
class OutputFile : public OutputBuffer {
public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks the target and creates the temporary file: everything that can
    // be known before the first byte is written. Standard output is written
    // in place.
    void open(const QString& path);
    // Once `stop` is requested, a write that waits (a pipe no one reads)
    // and is woken fails as cancelled, and no later write waits.
    void setStop(std::stop_token stop) { stop_ = std::move(stop); }
    // From any thread: no write into a pipe or device waits from now on
    // (they go nowhere); one that waits already ends when its thread is
    // woken (platform::ThreadWake). For a file written in place only.
    void interruptWrites() noexcept;
    // "-", /dev/stdout, /dev/fd/1 and /proc/self/fd/1: whatever standard
    // output is, which is never replaced by a file of the same name.
    static bool isStandardOutput(const QString& path);
    bool isOpen() const { return fd_ >= 0; }

    // The last byte has been appended: what is buffered is written and made
    // durable, and the buffer is freed, so an export that keeps many
    // finished files open until they all replace their targets holds no
    // buffer for them. Only commit() or discard() may follow.
    void finishWriting();
    // Writes what is buffered, makes it durable and puts it in the target's place.
    void commit();
    // After finishWriting(): the finished file keeps a hidden name beside
    // its target and gives up its descriptor, so an export of many files
    // holds no descriptor for those that wait for the others.
    void park();

    // For replacing several files all or none (export/Commit.h). Checks
    // that nothing known would stop the swap: the folder is still the one
    // the file was made in, it takes new names, and the target is neither
    // immutable nor append-only. Throws core::Failure when something would.
    void checkReplaceable() const;
    // Puts the new file in the target's place and keeps the old one, if
    // any, under the hidden name, so putBack() can undo it.
    void swapIn();
    // Undoes swapIn(): the old file back in its place, or no file where
    // there was none. Never throws.
    void putBack() noexcept;
    // After every file is in place: the old one goes for good.
    void dropOld() noexcept;
    // Drops the temporary file; the target stays as it was. Never throws.
    void discard() noexcept;

    // Bytes the file holds now, however they got there; 0 for one written
    // in place.
    std::size_t sizeOnDisk() const;

    // What open() could not carry over from the file it replaces (an
    // extended attribute, the access control list), one short sentence
    // each naming the file. None of them stops the export.
    const QStringList& warnings() const { return warnings_; }
    // Full buffers go through `filter` from now until commit() or discard().
    void setFilter(std::unique_ptr<OutputFilter> filter) { filter_ = std::move(filter); }
    // The filter's own bytes into the file, from one thread at a time.
    void writeThrough(const char* data, std::size_t size) { writeAll(data, size); }
    const std::stop_token& stopToken() const { return stop_; }
    // A path that opens the file being written, for a library that writes
    // by name: the temporary file (for one without a name, its descriptor
    // under /proc). Empty where the target is written in place.
    QByteArray writablePath() const;

    // Where the bytes finally go (the target with links resolved).

protected:
    void spill(const char* data, std::size_t size) override;
    char* roomAfterFlush(std::size_t size) override;

private:
    void openInPlace(bool isPipe);
    void openStandardOutput();
    void closeFile();
    // In place, a stop makes writes stop waiting (interruptWrites).
    void watchStop();
    // A file made without a name gets a hidden one beside the target.
    void nameAnonymous();
    void flushBuffer();
    void writeAll(const char* data, std::size_t size);
    [[noreturn]] void failWrite(int error) const;

    static constexpr std::size_t kWritebackChunk = 2 << 20;
    std::size_t synced_ = 0;    // bytes whose write-back has been started
    int fd_ = -1;
    bool inPlace_ = false;      // written directly: not a regular file
    bool anonymous_ = false;    // created without a name (O_TMPFILE)
    QByteArray final_;          // resolved target
    QByteArray tempName_;       // named temporary file, when not anonymous
    int held_ = -1;             // its slot in platform::TemporaryFiles
    QString shownPath_;         // the path as the user gave it
    std::stop_token stop_;
    std::optional<std::stop_callback<std::function<void()>>> stopWatch_;
    std::mutex descriptorMutex_;  // fd_ against interruptWrites() from another thread
    QStringList warnings_;
    bool finished_ = false;     // finishWriting() has run
    bool swapped_ = false;      // swapIn() has run
    bool hadOld_ = false;       // and the hidden name holds the old file
    dev_t folderDevice_ = 0;    // the target's folder when the file was made
    ino_t folderInode_ = 0;
    std::unique_ptr<OutputFilter> filter_;
};

}  // namespace exporter
