#pragma once

#include "export/output/LocalFileTarget.h"
#include "export/output/OutputTarget.h"
#include "export/output/S3Settings.h"

#include <memory>

namespace exporter {

// The destinations the program writes to, chosen by what a path names:
// standard output, a pipe or device written in place, a local file
// replaced in one step, or an object of an S3 protocol store. A new destination is a target of its own and one
// line in open().
class Targets : public TargetOpener {
public:
    explicit Targets(LocalFileTarget::Options local = {}, S3Options store = {},
                     std::shared_ptr<const S3Environment> environment = std::make_shared<ProcessEnvironment>())
        : local_(local), store_(std::move(store)), environment_(std::move(environment)) {}

    std::unique_ptr<OutputTarget> open(const QString& path, std::stop_token stop) const override;
    QStringList objectsUnder(const QString& folder, std::stop_token stop) const override;
    void removeObject(const QString& path, std::stop_token stop) const override;
    bool fetchObject(const QString& path, const QString& file, std::stop_token stop) const override;

private:
    LocalFileTarget::Options local_;
    S3Options store_;
    std::shared_ptr<const S3Environment> environment_;
};

}  // namespace exporter
