#pragma once

#include "export/output/LocalFileTarget.h"
#include "export/output/OutputTarget.h"

namespace exporter {

// The destinations the program writes to, chosen by what a path names:
// standard output, a pipe or device written in place, or a local file
// replaced in one step. A new destination is a target of its own and one
// line in open().
class Targets : public TargetOpener {
public:
    explicit Targets(LocalFileTarget::Options local = {}) : local_(local) {}

    std::unique_ptr<OutputTarget> open(const QString& path, std::stop_token stop) const override;

private:
    LocalFileTarget::Options local_;
};

}  // namespace exporter
