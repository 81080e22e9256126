#include "jobs/PreviewJob.h"

#include "core/Values.h"
#include "db/Connection.h"
#include "db/Identifier.h"
#include "db/RecordSet.h"
#include "export/Export.h"
#include "report/Handler.h"

#include <algorithm>
#include <string_view>

namespace jobs {
namespace {

// A UTF-8 sequence is at most 4 bytes, so this many bytes hold more than
// kShownChars UTF-16 units of any text that is longer.
constexpr std::size_t kTextBytes = 4 * kShownChars;

QString shortText(std::string_view v) {
    QString text = QString::fromUtf8(v.data(), static_cast<qsizetype>(std::min(v.size(), kTextBytes)));
    if (text.size() <= kShownChars) return text;
    qsizetype keep = kShownChars;
    if (text.at(keep - 1).isHighSurrogate()) --keep;  // never half a character
    text.truncate(keep);
    text += QChar(0x2026);
    return text;
}

QVariant shortValue(const db::RecordSet& result, int column) {
    const auto v = result.raw(column);
    if (!v) return core::Null();
    if (result.isBinary(column))
        return QByteArray(v->data(), static_cast<qsizetype>(std::min<std::size_t>(v->size(), kShownBytes + 1)));
    return shortText(*v);
}

}  // namespace

QString PreviewQuery(const QString& table) {
    // Concatenated: a name such as "p%1" must reach the server as it is.
    return QStringLiteral("SELECT * FROM ") + db::quoteIdentifier(table) + QStringLiteral(" LIMIT ") +
           QString::number(kPreviewRows) + QLatin1Char(';');
}

PreviewSnapshot TakeSnapshot(db::RecordSet& result) {
    PreviewSnapshot snapshot;
    const int columns = result.fieldCount();
    for (int i = 0; i < columns; ++i) snapshot.names << result.fieldName(i);
    while (!result.Eof() && snapshot.rows.size() < kPreviewRows) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) row << shortValue(result, i);
        snapshot.rows.push_back(std::move(row));
        result.MoveNext();
    }
    return snapshot;
}

struct PreviewJob::Reading : Job::Work {
    Reading(db::ConnectionParams p, QString t) : params(std::move(p)), table(std::move(t)) {}

    void run() override {
        report::RecordingReporter recorder;
        report::Handler h(recorder, QString());
        db::Connection connection;
        h.step(112, [&] { connection.open(params); });
        // The session is pinned as the export's is, in the same round trip,
        // so the grid shows what the file will hold.
        h.step(124, [&] {
            connection.send(exporter::sessionStatement());
            connection.send(PreviewQuery(table));
            db::RecordSet rs;
            try {
                connection.skipSent();
            } catch (...) {
                connection.Close();  // the preview's rows would still come
                throw;
            }
            rs.openSent(connection, true);
            outcome.snapshot = TakeSnapshot(rs);
        });
        outcome.failures = recorder.failures;
    }

    const db::ConnectionParams params;
    const QString table;
    Outcome outcome;
};

PreviewJob::PreviewJob(db::ConnectionParams params, QString table, QObject* parent)
    : PreviewJob(std::make_shared<Reading>(std::move(params), std::move(table)), parent) {}

PreviewJob::PreviewJob(std::shared_ptr<Reading> reading, QObject* parent)
    : Job(reading, parent), reading_(std::move(reading)) {}

void PreviewJob::deliver() { emit finished(reading_->outcome); }

}  // namespace jobs
