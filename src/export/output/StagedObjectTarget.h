#pragma once

#include "export/output/OutputTarget.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace exporter {

// A finished part that lies durable in a local staging folder (a journaled
// export's, for an object store), uploaded as its object when the export
// commits: the object appears whole when its upload completes. Discarding
// it aborts an upload begun and leaves the staged file, for the run that
// goes on; only once every object is in place does the staged file go.
class StagedObjectTarget : public OutputTarget {
public:
    StagedObjectTarget(QByteArray staged, QString object, const TargetOpener& opener, std::stop_token stop);

    void write(const char* data, std::size_t size) override;
    void finish() override {}
    void checkCommit() const override;
    void commit() override;
    void rollBack() noexcept override;
    void release() noexcept override;
    void discard() noexcept override;
    std::size_t sizeOnDisk() const override;

private:
    QByteArray staged_;
    QString object_;
    const TargetOpener& opener_;
    std::stop_token stop_;
    std::unique_ptr<OutputTarget> upload_;
};

}  // namespace exporter
