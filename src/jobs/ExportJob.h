#pragma once

#include "export/engine/Export.h"
#include "jobs/Job.h"
#include "jobs/ProgressRelay.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace jobs {

// How an export ended.
struct ExportResult {
    exporter::Outcome outcome;
};

using ExportJob = Job<ExportResult>;

// An export (exporter::Export) as a job, telling `news` what it does as it
// does it; `targets` opens where its files go (none: the program's own
// destinations).
std::unique_ptr<ExportJob> exportJob(exporter::ExportRequest request, std::shared_ptr<ExportNews> news,
                                     std::shared_ptr<const exporter::TargetOpener> targets = nullptr,
                                     QObject* parent = nullptr);

// An export started from the showing thread, as the tool and the wizard
// start one: the job, and its news relayed to this thread as they come.
// `finished` comes once, after the last counts and every warning were shown.
class RunningExport : public QObject {
    Q_OBJECT
public:
    RunningExport(exporter::ExportRequest request, std::shared_ptr<const exporter::TargetOpener> targets,
                  QObject* parent = nullptr);
    ~RunningExport() override;

    ExportJob& job() { return *job_; }
    const ExportJob& job() const { return *job_; }
    ProgressRelay& relay() { return relay_; }
    // The warnings shown so far, in the order they came.
    const QStringList& warnings() const { return warnings_; }
    void start();

signals:
    void finished(const jobs::ExportResult& result);

private:
    ProgressRelay relay_;
    std::unique_ptr<ExportJob> job_;
    QStringList warnings_;
};

}  // namespace jobs
