#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace jobs {

// What a running export has told so far, shared by its work and whoever
// shows it: the work stores and says that something changed; the showing
// side takes what is there. Safe from any thread.
class ExportNews {
public:
    struct Counts {
        long long rows = 0;
        long long estimate = -1;  // <= 0: unknown
        long long bytes = 0;
        int item = -1;            // the file being written, when there are several
        int items = 0;
        QString name;
        bool finishing = false;   // the current file's rows are all written
    };

    void setCounts(long long rows, long long estimate);
    void setBytes(long long bytes);
    void setItem(int index, int count, const QString& name);
    void setFinishing();
    void warn(const QString& text);
    // What the work waits for, to show at once.
    void waiting(const QString& text);

    // The showing side: what is there now, and the warnings (and waits)
    // told since the last take. The next change calls `notify` again.
    Counts counts() const;
    QStringList takeWarnings();
    QStringList takeWaits();
    // Called once after a change, from the changing thread, until the
    // next take; none: nobody listens any more.
    void listen(std::function<void()> notify);

private:
    void changed(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    Counts counts_;
    QStringList warnings_;
    QStringList waits_;
    std::function<void()> notify_;
    bool pending_ = false;
};

// Shows an export's news on the thread that made it: each change pushed by
// the work, the counts at most every `intervalMs` (often enough for a bar to
// move smoothly, seldom enough that painting it takes no noticeable share of
// the cores the export and the server need), a new file, its closing and
// each warning as they come. Nothing wakes it while nothing changes.
class ProgressRelay : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 100;

    explicit ProgressRelay(int intervalMs = kIntervalMs, QObject* parent = nullptr);
    ~ProgressRelay() override;

    const std::shared_ptr<ExportNews>& news() const { return news_; }
    // Shows the first counts at once.
    void start();
    // Shows what is there now, and nothing after.
    void finish();

signals:
    // Rows written to the current file against the server's estimate of its
    // rows (<= 0: none), and the bytes written to it.
    void progress(qint64 rows, qint64 estimate, qint64 bytes);
    // The file being written, when there are several.
    void item(int index, int count, const QString& name);
    // The current file's rows are all written; its content is being closed.
    void finishing();
    // Something the user should know that is not a failure.
    void warning(const QString& text);
    // What the export waits for, while it waits.
    void waiting(const QString& text);

private:
    void deliver();
    void show();

    std::shared_ptr<ExportNews> news_ = std::make_shared<ExportNews>();
    int intervalMs_;
    QElapsedTimer shownAt_;
    bool waiting_ = false;  // a later show is due
    bool finished_ = false;
    std::optional<ExportNews::Counts> shown_;
};

}  // namespace jobs
