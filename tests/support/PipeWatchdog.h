#pragma once

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace testsupport {

// Guards a test against an open that waits for a pipe's reader: if the
// guarded code is still running after a generous time, the pipe is opened
// for reading, which lets a blocked writer go on, and fired() tells the test.
class PipeWatchdog {
public:
    explicit PipeWatchdog(QByteArray pipePath) : path_(std::move(pipePath)), thread_([this] { watch(); }) {}
    ~PipeWatchdog() {
        stop();
        if (reader_ >= 0) ::close(reader_);
    }
    PipeWatchdog(const PipeWatchdog&) = delete;
    PipeWatchdog& operator=(const PipeWatchdog&) = delete;

    // The guarded code returned.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    bool fired() const { return fired_; }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) return;
        fired_ = true;
        reader_ = ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }

    QByteArray path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    int reader_ = -1;
    std::thread thread_;
};

}  // namespace testsupport
