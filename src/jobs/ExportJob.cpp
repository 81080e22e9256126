#include "jobs/ExportJob.h"

#include "jobs/ProgressSampler.h"

namespace jobs {
namespace {

// What the export tells while it runs on the job's thread: counts into the
// shared progress, warnings kept for the result.
class Observer : public exporter::ExportObserver {
public:
    Observer(ExportProgress& progress, QStringList& warnings) : progress_(progress), warnings_(warnings) {}

    void showBytes(long long b) override { progress_.bytes.store(b, std::memory_order_relaxed); }
    void showProgress(long long n, long long e) override {
        progress_.estimate.store(e, std::memory_order_relaxed);
        progress_.rows.store(n, std::memory_order_relaxed);
    }
    void showFinishing() override { progress_.finishing.store(true, std::memory_order_relaxed); }
    void showItem(int index, int count, const QString& name) override {
        progress_.finishing.store(false, std::memory_order_relaxed);
        progress_.setItem(index, count, name);
    }
    void warn(const QString& text) override { warnings_ << text; }

private:
    ExportProgress& progress_;
    QStringList& warnings_;
};

}  // namespace

void ExportProgress::setItem(int index, int count, const QString& name) {
    std::lock_guard lock(mutex_);
    index_ = index;
    count_ = count;
    name_ = name;
}

int ExportProgress::item(int& count, QString& name) const {
    std::lock_guard lock(mutex_);
    count = count_;
    name = name_;
    return index_;
}

std::unique_ptr<ExportJob> exportJob(exporter::ExportRequest request, std::shared_ptr<ExportProgress> progress,
                                     std::shared_ptr<const exporter::TargetOpener> targets, QObject* parent) {
    return std::make_unique<ExportJob>(
        [request = std::move(request), progress, targets](CancelToken& token) {
            exporter::Export exporter(request, targets);
            token.setWaker([&exporter] { exporter.cancel(); });
            ExportResult result;
            Observer observer(*progress, result.warnings);
            if (token.cancelled()) exporter.cancel();
            result.outcome = exporter.run(observer);
            token.setWaker(nullptr);
            return result;
        },
        parent);
}

ExportMonitor::ExportMonitor(std::shared_ptr<const ExportProgress> progress, QObject* parent)
    : QObject(parent), progress_(std::move(progress)) {
    connect(&stages_, &QTimer::timeout, this, &ExportMonitor::showStage);
}

ExportMonitor::~ExportMonitor() = default;

void ExportMonitor::start() {
    // Sampled from the start: the bar shows work at once.
    sampler_ = std::make_unique<ProgressSampler>(progress_->rows, progress_->estimate,
                                                 [this](long long rows, long long estimate) {
                                                     showStage();
                                                     emit progress(rows, estimate,
                                                                   progress_->bytes.load(std::memory_order_relaxed));
                                                 });
    stages_.start(ProgressSampler::kIntervalMs);
}

void ExportMonitor::stop() {
    stages_.stop();
    if (sampler_) sampler_->finish();
    sampler_.reset();
}

void ExportMonitor::showStage() {
    int count = 0;
    QString name;
    const int index = progress_->item(count, name);
    if (index >= 0 && index != shownItem_) {
        shownItem_ = index;
        shownFinishing_ = false;
        emit item(index, count, name);
    }
    if (progress_->finishing.load(std::memory_order_relaxed) && !shownFinishing_) {
        shownFinishing_ = true;
        emit finishing();
    }
}

}  // namespace jobs
