/*
 * Runs an exporter::Export on a job's thread, and Observer turns what the export reports into
 * ExportNews. exportJob builds the work: it sets a waker so that cancelling calls the exporter's
 * cancel, runs the export, then clears the waker. RunningExport pairs such a job with a
 * ProgressRelay on the showing thread. It collects the relayed warnings and flushes the relay
 * before it emits finished.
 */
#include "jobs/ExportJob.h"

namespace jobs {
namespace {

// What the export tells while it runs on the job's thread, passed on as news.
class Observer : public exporter::ExportObserver {
public:
    explicit Observer(ExportNews& news) : news_(news) {}

    void showBytes(long long b) override { news_.setBytes(b); }
    void showProgress(long long n, long long e) override { news_.setCounts(n, e); }
    void showFinishing() override { news_.setFinishing(); }
    void showItem(int index, int count, const QString& name) override { news_.setItem(index, count, name); }
    void warn(const QString& text) override { news_.warn(text); }
    void showWaiting(const QString& text) override { news_.waiting(text); }

private:
    ExportNews& news_;
};

}  // namespace

std::unique_ptr<ExportJob> exportJob(exporter::ExportRequest request, std::shared_ptr<ExportNews> news,
                                     std::shared_ptr<const exporter::TargetOpener> targets, QObject* parent) {
    return std::make_unique<ExportJob>(
        [request = std::move(request), news, targets](CancelToken& token) {
            exporter::Export exporter(request, targets);
            // The waker refers to the local exporter, so it is cleared below, before the exporter
            // goes out of scope.
            token.setWaker([&exporter] { exporter.cancel(); });
            ExportResult result;
            Observer observer(*news);
            // A cancel that came before the waker was set found nothing to call, so it is caught
            // here.
            if (token.cancelled()) exporter.cancel();
            result.outcome = exporter.run(observer);
            token.setWaker(nullptr);
            return result;
        },
        parent);
}

RunningExport::RunningExport(exporter::ExportRequest request, std::shared_ptr<const exporter::TargetOpener> targets,
                             QObject* parent)
    : QObject(parent), job_(exportJob(std::move(request), relay_.news(), std::move(targets))) {
    connect(&relay_, &ProgressRelay::warning, this, [this](const QString& w) { warnings_ << w; });
    job_->onFinished(this, [this](const ExportResult& result) {
        relay_.finish();  // the last counts and warnings first
        emit finished(result);
    });
}

RunningExport::~RunningExport() = default;

void RunningExport::start() {
    job_->start();
    relay_.start();
}

}  // namespace jobs
