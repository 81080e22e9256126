#pragma once

#include <QStringList>

#include <vector>

namespace exporter {

class OutputTarget;

// The files one item of an export wrote, as the commit and the outcome
// see them: a file or its parts (PartWriter), or a partitioned dataset
// (DatasetWriter).
class ItemFiles {
public:
    virtual ~ItemFiles() = default;

    // Every file written, in order.
    virtual std::vector<OutputTarget*> targets() const = 0;
    // Bytes the finished files hold, as they lie on disk.
    virtual long long bytes() const = 0;
    // The files' paths, in order.
    virtual QStringList paths() const = 0;
    // What the finished files hold differently from the values read.
    virtual long long ambiguousValues() const = 0;
    // What the files' sinks and targets had to say, once they are in place.
    virtual QStringList warnings() const = 0;
    // After the commit: what an earlier export left that this one replaces.
    virtual void removeOlderParts() = 0;
    // Drops every file written; the targets keep their old ones. Never throws.
    virtual void discard() noexcept = 0;
};

}  // namespace exporter
