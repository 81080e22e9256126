#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <QStringList>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace exporter {

// The failure number of a write into a pipe whose reader went away.
inline constexpr int kErrReaderGone = 32;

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
class OutputFile {
public:
    static constexpr std::size_t kBufferSize = 1 << 20;

    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks the target and creates the temporary file: everything that can
    // be known before the first byte is written. Standard output is written
    // in place.
    void open(const QString& path);
    // A write that waits (a pipe no one reads) and is woken while `stop` is
    // set fails as cancelled instead of waiting on.
    void setStop(const std::atomic<bool>* stop) { stop_ = stop; }
    // "-", /dev/stdout, /dev/fd/1 and /proc/self/fd/1: whatever standard
    // output is, which is never replaced by a file of the same name.
    static bool isStandardOutput(const QString& path);
    bool isOpen() const { return fd_ >= 0; }

    void append(const char* data, std::size_t size) {
        if (size > kBufferSize - used_) {
            spill(data, size);
            return;
        }
        std::memcpy(buffer_.get() + used_, data, size);
        used_ += size;
    }
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }

    // Room for size more bytes in the buffer, for a writer that copies into
    // it itself, then calls wrote(size); what the buffer held is written out
    // first when they do not fit. nullptr when size is more than the whole
    // buffer: append() them instead.
    char* room(std::size_t size) {
        if (size > kBufferSize - used_) return roomAfterFlush(size);
        return buffer_.get() + used_;
    }
    void wrote(std::size_t size) { used_ += size; }

    // The last byte has been appended: what is buffered is written and made
    // durable, and the buffer is freed, so an export that keeps many
    // finished files open until they all replace their targets holds no
    // buffer for them. Only commit() or discard() may follow.
    void finishWriting();
    // Writes what is buffered, makes it durable and puts it in the target's place.
    void commit();
    // Drops the temporary file; the target stays as it was. Never throws.
    void discard() noexcept;

    // Bytes appended since open().
    std::size_t size() const { return written_ + used_; }

    // What open() could not carry over from the file it replaces (an
    // extended attribute, the access control list), one short sentence
    // each naming the file. None of them stops the export.
    const QStringList& warnings() const { return warnings_; }
    // Full buffers go through `filter` from now until commit() or discard().
    void setFilter(std::unique_ptr<OutputFilter> filter) { filter_ = std::move(filter); }
    // The filter's own bytes into the file, from one thread at a time.
    void writeThrough(const char* data, std::size_t size) { writeAll(data, size); }
    const std::atomic<bool>* stopFlag() const { return stop_; }
    // A path that opens the file being written, for a library that writes
    // by name: the temporary file (for one without a name, its descriptor
    // under /proc). Empty where the target is written in place.
    QByteArray writablePath() const;

    // Where the bytes finally go (the target with links resolved).

private:
    void spill(const char* data, std::size_t size);
    char* roomAfterFlush(std::size_t size);
    void openInPlace(bool isPipe);
    void openStandardOutput();
    void closeFile();
    void flushBuffer();
    void writeAll(const char* data, std::size_t size);
    [[noreturn]] void failWrite(int error) const;

    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    static constexpr std::size_t kWritebackChunk = 2 << 20;
    std::size_t written_ = 0;   // bytes handed to the file so far
    std::size_t synced_ = 0;    // bytes whose write-back has been started
    int fd_ = -1;
    bool inPlace_ = false;      // written directly: not a regular file
    bool anonymous_ = false;    // created without a name (O_TMPFILE)
    QByteArray final_;          // resolved target
    QByteArray tempName_;       // named temporary file, when not anonymous
    int held_ = -1;             // its slot in platform::TemporaryFiles
    QString shownPath_;         // the path as the user gave it
    const std::atomic<bool>* stop_ = nullptr;
    QStringList warnings_;
    bool finished_ = false;     // finishWriting() has run
    std::unique_ptr<OutputFilter> filter_;
};

}  // namespace exporter
