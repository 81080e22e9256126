#include "jobs/ExportJob.h"

#include "jobs/ProgressSampler.h"

#include <mutex>

namespace jobs {

// The export, and what it tells while it runs on the job's thread: counts
// in atomics the window samples, everything else kept for the outcome.
struct ExportJob::Running : Job::Work, exporter::ExportObserver {
    explicit Running(exporter::ExportRequest request) : exporter(std::move(request)) {}

    void run() override { result.outcome = exporter.run(*this); }
    void stop() override { exporter.cancel(); }

    void report(const QString& description, const QString& location, int step) override {
        result.failures.append({step, description, location});
    }
    void showBytes(long long b) override { bytes.store(b, std::memory_order_relaxed); }
    void showProgress(long long n, long long e) override {
        estimate.store(e, std::memory_order_relaxed);
        rows.store(n, std::memory_order_relaxed);
    }
    void showItem(int index, int count, const QString& name) override {
        std::lock_guard lock(mutex);
        itemIndex = index;
        itemCount = count;
        itemName = name;
    }
    void warn(const QString& text) override {
        std::lock_guard lock(mutex);
        result.warnings << text;
    }

    exporter::Export exporter;
    Result result;
    std::atomic<long long> rows{0};
    std::atomic<long long> estimate{-1};
    std::atomic<long long> bytes{0};
    std::mutex mutex;
    int itemIndex = -1;
    int itemCount = 0;
    QString itemName;
};

ExportJob::ExportJob(exporter::ExportRequest request, QObject* parent)
    : ExportJob(std::make_shared<Running>(std::move(request)), parent) {}

ExportJob::ExportJob(std::shared_ptr<Running> running, QObject* parent)
    : Job(running, parent), running_(std::move(running)) {}

void ExportJob::starting() {
    // Sampled from the start: the bar shows work at once.
    sampler_ = std::make_unique<ProgressSampler>(running_->rows, running_->estimate,
                                                 [this](long long rows, long long estimate) {
                                                     showItem();
                                                     emit progress(rows, estimate,
                                                                   running_->bytes.load(std::memory_order_relaxed));
                                                 });
}

ExportJob::~ExportJob() = default;

void ExportJob::showItem() {
    int index, count;
    QString name;
    {
        std::lock_guard lock(running_->mutex);
        index = running_->itemIndex;
        count = running_->itemCount;
        name = running_->itemName;
    }
    if (index < 0 || index == shownItem_) return;
    shownItem_ = index;
    emit item(index, count, name);
}

void ExportJob::deliver() {
    if (sampler_) sampler_->finish();
    sampler_.reset();
    emit finished(running_->result);
}

}  // namespace jobs
