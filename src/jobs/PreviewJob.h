#pragma once

#include "db/ConnectionParams.h"
#include "jobs/Job.h"
#include "report/StepFailure.h"

#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

namespace db {
class RecordSet;
}

namespace jobs {

// What the grid shows of a result: its field names, exact, and its first
// rows with every value cut short. Plain values, made off the window's
// thread.
struct PreviewSnapshot {
    QStringList names;
    std::vector<QVariantList> rows;
};

inline constexpr int kPreviewRows = 100;
// A text keeps this many characters in the grid.
inline constexpr int kShownChars = 300;
// Bytes keep this many in the grid; one more tells that more follow.
inline constexpr int kShownBytes = 32;

// The preview statement for a table: its first kPreviewRows rows.
QString PreviewQuery(const QString& table);

// The field names and up to kPreviewRows rows from the current record on.
// A text keeps its first kShownChars characters, followed by an ellipsis
// where it was cut; bytes keep kShownBytes and one more. The whole value is
// never copied.
PreviewSnapshot TakeSnapshot(db::RecordSet& result);

// The preview of a table: the steps of the table page's "Next >" that open
// the connection (112) and read the preview (124). Each failed step is
// recorded with its number for the page to report.
class PreviewJob : public Job {
    Q_OBJECT
public:
    struct Outcome {
        std::optional<PreviewSnapshot> snapshot;  // none when the preview failed
        QList<report::StepFailure> failures;
    };

    PreviewJob(db::ConnectionParams params, QString table, QObject* parent = nullptr);

signals:
    void finished(const jobs::PreviewJob::Outcome& outcome);

private:
    struct Reading;
    PreviewJob(std::shared_ptr<Reading> reading, QObject* parent);
    void deliver() override;

    std::shared_ptr<Reading> reading_;
};

}  // namespace jobs
