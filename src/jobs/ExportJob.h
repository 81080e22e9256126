#pragma once

#include "export/engine/Export.h"
#include "jobs/Job.h"

#include <QObject>
#include <QTimer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

namespace jobs {

class ProgressSampler;

// What a running export has done so far, written by its work and read by
// whoever shows it (ExportMonitor).
struct ExportProgress {
    std::atomic<long long> rows{0};
    std::atomic<long long> estimate{-1};
    std::atomic<long long> bytes{0};
    std::atomic<bool> finishing{false};  // the current file's rows are all written

    // Which file is being written, when there are several.
    void setItem(int index, int count, const QString& name);
    int item(int& count, QString& name) const;  // -1 before the first

private:
    mutable std::mutex mutex_;
    int index_ = -1;
    int count_ = 0;
    QString name_;
};

// How an export ended, and what it told on the way.
struct ExportResult {
    exporter::Outcome outcome;
    QStringList warnings;  // in the order they came
};

using ExportJob = Job<ExportResult>;

// An export (exporter::Export) as a job, telling `progress` how far it is;
// `targets` opens where its files go (none: the program's own destinations).
std::unique_ptr<ExportJob> exportJob(exporter::ExportRequest request, std::shared_ptr<ExportProgress> progress,
                                     std::shared_ptr<const exporter::TargetOpener> targets = nullptr,
                                     QObject* parent = nullptr);

// Shows an export's progress on the thread that made it: the rows a few
// times a second, each new file as it starts, the closing of a file.
class ExportMonitor : public QObject {
    Q_OBJECT
public:
    explicit ExportMonitor(std::shared_ptr<const ExportProgress> progress, QObject* parent = nullptr);
    ~ExportMonitor() override;

    // Samples from now on; the first progress comes at once.
    void start();
    // Stops sampling and shows the final count.
    void stop();

signals:
    // Rows written to the current file against the server's estimate of its
    // rows (<= 0: none), and the bytes written to it.
    void progress(qint64 rows, qint64 estimate, qint64 bytes);
    // The file being written, when there are several.
    void item(int index, int count, const QString& name);
    // The current file's rows are all written; its content is being closed.
    void finishing();

private:
    // A new file or a file being closed, told when seen.
    void showStage();

    std::shared_ptr<const ExportProgress> progress_;
    std::unique_ptr<ProgressSampler> sampler_;
    QTimer stages_;
    int shownItem_ = -1;
    bool shownFinishing_ = false;
};

}  // namespace jobs
