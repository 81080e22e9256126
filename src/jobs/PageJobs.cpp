#include "jobs/PageJobs.h"

#include "core/Values.h"
#include "db/Connection.h"
#include "db/Identifier.h"
#include "db/Operations.h"
#include "db/RecordSet.h"
#include "export/engine/Plan.h"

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

// Opens the connection: the connecting stage of a page's work.
bool connect(db::Connection& connection, const db::ConnectionParams& params, std::optional<core::Fault>& fault) {
    try {
        connection.open(params);
        return true;
    } catch (const core::Failure& f) {
        fault = core::Fault::of(core::Phase::Connect, f);
        return false;
    }
}

TableListing listTables(const db::ConnectionParams& params) {
    TableListing listing;
    db::Connection connection;
    if (!connect(connection, params, listing.fault)) return listing;
    try {
        listing.names = db::ListTables(connection);
    } catch (const core::Failure& f) {
        listing.fault = core::Fault::of(core::Phase::Query, f);
    }
    return listing;
}

Preview readPreview(const db::ConnectionParams& params, const QString& table) {
    Preview preview;
    db::Connection connection;
    if (!connect(connection, params, preview.fault)) return preview;
    try {
        // The session is pinned as the export's is, in the same round trip,
        // so the grid shows what the file will hold.
        connection.send(exporter::sessionStatement());
        connection.send(PreviewQuery(table));
        try {
            connection.skipSent();
        } catch (...) {
            connection.Close();  // the preview's rows would still come
            throw;
        }
        db::RecordSet rs;
        rs.openSent(connection, true);
        preview.snapshot = TakeSnapshot(rs);
    } catch (const core::Failure& f) {
        preview.fault = core::Fault::of(core::Phase::Query, f);
    }
    return preview;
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

std::unique_ptr<Job<bool>> loginTestJob(db::ConnectionParams params, QObject* parent) {
    return std::make_unique<Job<bool>>(
        [params](CancelToken& token) { return db::CanConnect(params) && !token.cancelled(); }, parent);
}

std::unique_ptr<Job<TableListing>> tableListJob(db::ConnectionParams params, QObject* parent) {
    return std::make_unique<Job<TableListing>>([params](CancelToken&) { return listTables(params); }, parent);
}

std::unique_ptr<Job<Preview>> previewJob(db::ConnectionParams params, QString table, QObject* parent) {
    return std::make_unique<Job<Preview>>([params, table](CancelToken&) { return readPreview(params, table); },
                                          parent);
}

}  // namespace jobs
