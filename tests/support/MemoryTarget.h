#pragma once

#include "core/Failure.h"
#include "export/output/OutputTarget.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cerrno>
#include <condition_variable>
#include <mutex>

// A destination in memory, for the tests of what writes through targets:
// `store` holds each path's committed content, as a folder holds files.
// It fails, or waits, where a test asks.
struct MemoryStore {
    QMap<QString, QByteArray> files;
};

// Where a MemoryTarget fails, or waits.
struct MemoryFaults {
    long long failWriteAt = -1;  // the write that takes the file past this many bytes fails
    bool failCheck = false;      // checkCommit finds a reason not to
    bool failCommit = false;
    bool waitForStop = false;    // every write waits until the stop is requested, then is cancelled
};

class MemoryTarget : public exporter::OutputTarget {
public:
    using Faults = MemoryFaults;

    MemoryTarget(MemoryStore& store, QString path, Faults faults = {}, std::stop_token stop = {})
        : store_(store), path_(std::move(path)), faults_(faults), stop_(std::move(stop)) {}

    void write(const char* data, std::size_t size) override {
        if (faults_.waitForStop) {
            std::mutex m;
            std::condition_variable_any stopped;
            std::unique_lock lock(m);
            stopped.wait(lock, stop_, [] { return false; });
            core::raiseCancelled();
        }
        if (faults_.failWriteAt >= 0 && bytes_.size() + qsizetype(size) > faults_.failWriteAt)
            throw core::Failure(core::fileError(ENOSPC), QStringLiteral("No space left on ") + path_);
        bytes_.append(data, qsizetype(size));
    }
    void finish() override { finished_ = true; }
    void checkCommit() const override {
        if (faults_.failCheck) throw core::Failure(core::fileError(EPERM), path_ + QStringLiteral(" is immutable"));
    }
    void commit() override {
        if (faults_.failCommit) throw core::Failure(core::fileError(EIO), path_ + QStringLiteral(" cannot be replaced"));
        hadOld_ = store_.files.contains(path_);
        old_ = store_.files.value(path_);
        store_.files[path_] = bytes_;
        committed_ = true;
    }
    void rollBack() noexcept override {
        if (!committed_) return;
        committed_ = false;
        if (hadOld_)
            store_.files[path_] = old_;
        else
            store_.files.remove(path_);
    }
    void release() noexcept override { committed_ = false; }
    void discard() noexcept override { bytes_.clear(); }

    const QByteArray& bytes() const { return bytes_; }
    bool finished() const { return finished_; }

private:
    MemoryStore& store_;
    QString path_;
    Faults faults_;
    std::stop_token stop_;
    QByteArray bytes_;
    QByteArray old_;
    bool hadOld_ = false;
    bool committed_ = false;
    bool finished_ = false;
};
