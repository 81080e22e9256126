#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <stop_token>

namespace exporter {

// The error of a write into a pipe whose reader went away.
inline std::error_code readerGoneError() { return core::fileError(EPIPE); }

// Where the bytes of one file go, and how they take the place of what was
// there before: a local file replaced in one step, a pipe or standard output
// written in place, a test's faulty stand-in, an object store. Formats never
// see a target: they write into a buffer (TargetBuffer) in front of it.
//
// The life of a target: write() the bytes in order, finish() once all are
// written, then either commitAlone() (the only file of an export) or, for
// several files all or none (export/output/Commit.h), checkCommit() on
// every one, commit() each, and release() each once all are in place, or
// rollBack() those committed when one fails. discard() drops what was
// written at any point before the commit and leaves the old file as it was.
// Failures are raised as core::Failure.
class OutputTarget {
public:
    virtual ~OutputTarget() = default;

    // Bytes in order; may wait (a pipe that is full). Once the stop given
    // at open is requested, a write that is woken fails as cancelled.
    virtual void write(const char* data, std::size_t size) = 0;
    // Every byte is written: what the target holds is made durable.
    virtual void finish() = 0;
    // After finish(): a target that waits for the others to commit gives up
    // what it need not hold meanwhile (a descriptor).
    virtual void park() {}

    // Puts the file in its place in one step.
    virtual void commitAlone() {
        checkCommit();
        commit();
        release();
    }
    // Whether anything known would stop commit() now.
    virtual void checkCommit() const {}
    // Puts the file in its place, keeping what it replaces until release()
    // or rollBack().
    virtual void commit() = 0;
    // Undoes commit(): the old file back in its place. Never throws.
    virtual void rollBack() noexcept {}
    // Every file of the export is in place: the old one goes for good.
    virtual void release() noexcept {}
    // Drops what was written; the old file stays as it was. Never throws.
    virtual void discard() noexcept = 0;

    // From any thread: no write waits from now on, and one that waits
    // already returns once its thread is woken (platform::ThreadWake).
    virtual void interruptWrites() noexcept {}
    // A path that opens the file being written, for a library that writes
    // by name; empty where there is none (the bytes must then be written).
    virtual QByteArray localPath() const { return {}; }
    // Bytes the file holds now, however they got there (for one a library
    // wrote by name); 0 where that cannot be known.
    virtual std::size_t sizeOnDisk() const { return 0; }
    // What the new file could not keep of the one it replaces, one short
    // sentence each. None of them stops the export.
    virtual QStringList warnings() const { return {}; }
};

// Opens the target a path names: the one place where a destination is
// chosen. Tests hand the export one of their own.
class TargetOpener {
public:
    virtual ~TargetOpener() = default;
    // Checks what the path names and readies it for the first byte:
    // everything that can be known before a row is read.
    virtual std::unique_ptr<OutputTarget> open(const QString& path, std::stop_token stop) const = 0;
    // In a folder of an object store (s3://bucket/prefix/): the objects under
    // it, and removing one, for what an earlier export left there. A
    // destination without such folders has none. Throw core::Failure.
    virtual QStringList objectsUnder(const QString& folder, std::stop_token stop) const {
        (void)folder;
        (void)stop;
        return {};
    }
    virtual void removeObject(const QString& path, std::stop_token stop) const {
        (void)path;
        (void)stop;
    }
    // Copies the object `path` names into the local file `file`: false when
    // there is none (or the destination keeps no objects).
    virtual bool fetchObject(const QString& path, const QString& file, std::stop_token stop) const {
        (void)path;
        (void)file;
        (void)stop;
        return false;
    }
};

}  // namespace exporter
