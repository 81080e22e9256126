#pragma once

#include "export/output/OutputTarget.h"

#include <QByteArray>

namespace exporter {

// A finished file that lies durable under a staging name in a folder
// beside its target (a journaled export's part), put in its target's
// place when the export commits: the old file, exchanged into the staging
// name, is kept until every file is in place. Discarding it leaves it
// staged, for the run that goes on.
class StagedFileTarget : public OutputTarget {
public:
    // `inPlace`: the file is in its target's place already (put there by a
    // run that ended while committing); the staging name may hold the old
    // one, which goes on release().
    StagedFileTarget(QByteArray staged, QByteArray target, bool inPlace = false);

    void write(const char* data, std::size_t size) override;
    void finish() override {}
    void checkCommit() const override;
    void commit() override;
    void rollBack() noexcept override;
    void release() noexcept override;
    void discard() noexcept override {}
    std::size_t sizeOnDisk() const override;

private:
    QByteArray staged_;
    QByteArray target_;
    bool committed_ = false;
    bool hadOld_ = false;  // the staging name holds the old file
    bool inPlace_ = false;
};

}  // namespace exporter
