#pragma once

#include "db/ConnectionParams.h"
#include "core/Failure.h"

#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace db {
class Connection;
class Interrupt;
}  // namespace db

namespace exporter {

// Threads with a connection each, for the work one export spreads over
// several connections. Each runs the tasks it is given in order, on its
// own connection; a stop request ends every wait of every connection at
// once, as a cancel does on the export's own thread.
class SessionThreads {
public:
    using Task = std::function<void(db::Connection&)>;

    SessionThreads(int count, std::stop_token stop);
    // Stops what runs, closes the connections and waits for the threads.
    ~SessionThreads();
    SessionThreads(const SessionThreads&) = delete;
    SessionThreads& operator=(const SessionThreads&) = delete;

    int count() const { return static_cast<int>(threads_.size()); }
    // Opens every connection with `params`, at once, and runs `statements`
    // on each; throws the first failure.
    void open(const db::ConnectionParams& params, const QStringList& statements);
    // Runs `task` on thread i after what it was given before.
    void post(int i, Task task);
    // Waits until every thread has run what it was given; throws the first
    // failure a task met (others after it are not run).
    void wait();
    // Ends every wait of every connection now, for good: the export has
    // failed.
    void interrupt();
    // The server's ids of the connections, for stopping their statements.
    std::vector<unsigned long> serverThreads() const;

private:
    struct Worker;
    void run(Worker& w);

    std::stop_token stop_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<core::Failure> failure_;
    bool ending_ = false;
};

}  // namespace exporter
