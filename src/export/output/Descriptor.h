#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

namespace exporter {

// The descriptor a target writes its bytes through: every byte written,
// calls a signal interrupted tried again unless a stop was requested, and
// a failure raised as core::Failure naming the output as the user gave it.
class Descriptor {
public:
    Descriptor() = default;
    ~Descriptor() { closeQuietly(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // Takes `fd` over; `shown` names the output in messages.
    void adopt(int fd, QString shown, std::stop_token stop);
    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    const QString& shown() const { return shown_; }
    const std::stop_token& stop() const { return stop_; }

    void write(const char* data, std::size_t size);
    // Closes it; a failure to (a late write error) is raised.
    void close();
    void closeQuietly() noexcept;
    // Once the stop is requested, interruptWrites() follows by itself: for
    // what is written in place, where a write may wait on a reader.
    void interruptOnStop();
    // From any thread: whatever writes next writes into /dev/null and
    // returns; a write that waits already ends with the wake its thread is
    // sent (platform::ThreadWake).
    void interruptWrites() noexcept;

    // The failure of a write (or of what finishes one) with errno `error`.
    [[noreturn]] void failWrite(int error) const;

private:
    int fd_ = -1;
    QString shown_;
    std::stop_token stop_;
    std::optional<std::stop_callback<std::function<void()>>> stopWatch_;
    std::mutex mutex_;  // fd_ against interruptWrites() from another thread
};

// The system's words for an errno value.
QString systemText(int error);
// A failure of the output, by the system's error number.
[[noreturn]] void failOutput(int error, const QString& text);
// The failure of a call that just set errno: `text` says what failed, %1
// the path and %2 the system's words for why.
[[noreturn]] void failOutputNow(const QString& text, const QString& path);

}  // namespace exporter
