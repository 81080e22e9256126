#pragma once

#include "export/Export.h"
#include "jobs/Job.h"
#include "report/StepFailure.h"

#include <QStringList>

#include <atomic>
#include <memory>

namespace jobs {

class ProgressSampler;

// An export (exporter::Export) as a job: progress a few times a second
// while it runs, and one outcome with every failure and warning it
// recorded, in order.
class ExportJob : public Job {
    Q_OBJECT
public:
    struct Result {
        exporter::ExportOutcome outcome;
        QList<report::StepFailure> failures;
        QStringList warnings;
    };

    explicit ExportJob(exporter::ExportRequest request, QObject* parent = nullptr);
    ~ExportJob() override;

signals:
    // Rows written to the current file against the server's estimate of
    // its rows (<= 0: none), and the bytes written to it.
    void progress(qint64 rows, qint64 estimate, qint64 bytes);
    // The file being written, when there are several.
    void item(int index, int count, const QString& name);
    void finished(const jobs::ExportJob::Result& result);

private:
    struct Running;
    ExportJob(std::shared_ptr<Running> running, QObject* parent);
    void starting() override;
    void deliver() override;
    void showItem();

    std::shared_ptr<Running> running_;
    std::unique_ptr<ProgressSampler> sampler_;
    int shownItem_ = -1;
};

}  // namespace jobs
