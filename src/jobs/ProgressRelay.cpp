/*
 * Passes an export's news from its work thread to the showing thread. ExportNews keeps counts,
 * warnings and waits under one mutex and calls its listener once per batch of changes. pending_
 * holds off further calls until the showing side takes the warnings or waits. ProgressRelay's
 * listener posts deliver() to its own thread, which shows at once or schedules one show for when
 * the interval ends. show() takes everything and emits only what differs from the counts shown
 * last.
 */
#include "jobs/ProgressRelay.h"

#include <QTimer>

namespace jobs {

void ExportNews::changed(std::unique_lock<std::mutex>&) {
    if (pending_ || !notify_) return;
    pending_ = true;
    // Under the lock: listen(nullptr) returns only once no notify runs, so
    // a listener that is gone is never told.
    notify_();
}

void ExportNews::setCounts(long long rows, long long estimate) {
    std::unique_lock lock(mutex_);
    if (counts_.rows == rows && counts_.estimate == estimate) return;
    counts_.rows = rows;
    counts_.estimate = estimate;
    changed(lock);
}

void ExportNews::setBytes(long long bytes) {
    std::lock_guard lock(mutex_);
    counts_.bytes = bytes;  // told with the rows that follow
}

void ExportNews::setItem(int index, int count, const QString& name) {
    std::unique_lock lock(mutex_);
    counts_.item = index;
    counts_.items = count;
    counts_.name = name;
    // A new file is not finishing yet; clearing the flag lets show() emit finishing again for this
    // file.
    counts_.finishing = false;
    changed(lock);
}

void ExportNews::setFinishing() {
    std::unique_lock lock(mutex_);
    counts_.finishing = true;
    changed(lock);
}

void ExportNews::warn(const QString& text) {
    std::unique_lock lock(mutex_);
    warnings_ << text;
    changed(lock);
}

void ExportNews::waiting(const QString& text) {
    std::unique_lock lock(mutex_);
    waits_ << text;
    changed(lock);
}

ExportNews::Counts ExportNews::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

QStringList ExportNews::takeWarnings() {
    std::lock_guard lock(mutex_);
    pending_ = false;
    return std::exchange(warnings_, {});
}

QStringList ExportNews::takeWaits() {
    std::lock_guard lock(mutex_);
    pending_ = false;
    return std::exchange(waits_, {});
}

void ExportNews::listen(std::function<void()> notify) {
    std::lock_guard lock(mutex_);
    notify_ = std::move(notify);
    pending_ = false;
}

ProgressRelay::ProgressRelay(int intervalMs, QObject* parent) : QObject(parent), intervalMs_(intervalMs) {
    // Posted to this thread: the work never waits for the showing.
    news_->listen([this] { QMetaObject::invokeMethod(this, &ProgressRelay::deliver, Qt::QueuedConnection); });
}

// The work holds the news too and may outlive the relay; clearing the listener keeps it from
// posting to a relay that is gone.
ProgressRelay::~ProgressRelay() { news_->listen(nullptr); }

void ProgressRelay::start() { show(); }

void ProgressRelay::finish() {
    if (finished_) return;
    show();
    finished_ = true;
    news_->listen(nullptr);
}

void ProgressRelay::deliver() {
    // A pending timer will show whatever arrives in the meantime, so this delivery is dropped.
    if (finished_ || waiting_) return;
    // Never shown counts as a full interval ago, so the first delivery shows at once. Example:
    // with an interval of 100 and the last show 30 ms ago, the timer fires in 70 ms.
    const qint64 since = shownAt_.isValid() ? shownAt_.elapsed() : intervalMs_;
    if (since >= intervalMs_) {
        show();
        return;
    }
    // Shown a moment ago: once more when the interval is up, with whatever
    // has come by then.
    waiting_ = true;
    QTimer::singleShot(int(intervalMs_ - since), this, [this] {
        waiting_ = false;
        if (!finished_) show();
    });
}

void ProgressRelay::show() {
    const QStringList warnings = news_->takeWarnings();
    const QStringList waits = news_->takeWaits();
    const ExportNews::Counts now = news_->counts();
    shownAt_.start();
    if (now.item >= 0 && (!shown_ || shown_->item != now.item)) emit item(now.item, now.items, now.name);
    if (!shown_ || shown_->rows != now.rows || shown_->estimate != now.estimate || shown_->item != now.item)
        emit progress(now.rows, now.estimate, now.bytes);
    // Compares the item as well, so a new file that is already finishing still gets its own
    // finishing even when the last shown file was finishing too.
    if (now.finishing && (!shown_ || !shown_->finishing || shown_->item != now.item)) emit finishing();
    for (const QString& w : waits) emit waiting(w);
    for (const QString& w : warnings) emit warning(w);
    shown_ = now;
}

}  // namespace jobs
