#include "export/engine/LoadData.h"

#include "core/Failure.h"
#include "db/Connection.h"
#include "db/Identifier.h"
#include "db/Operations.h"
#include "db/RecordSet.h"
#include "db/ServerErrors.h"
#include "export/engine/Plan.h"
#include "export/source/ResultColumns.h"
#include "export/source/ServerSession.h"
#include "export/formats/text/TextSink.h"

#include <QFileInfo>

#include <algorithm>

namespace exporter {
namespace {

// A string literal of the file's name. Quotes are doubled and backslashes
// escaped, as the server reads literals in its default SQL mode.
QString pathLiteral(const QString& text) {
    QString inner = text;
    inner.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    inner.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// A separator or line end as SQL: readable when it is plain printable
// ASCII, otherwise a hexadecimal literal, which means the same bytes in
// every SQL mode.
QString bytesLiteral(const QByteArray& bytes) {
    bool printable = true;
    for (const char c : bytes) printable = printable && c >= 0x20 && c < 0x7f && c != '\'' && c != '\\';
    if (printable) return QLatin1Char('\'') + QString::fromLatin1(bytes) + QLatin1Char('\'');
    return QStringLiteral("X'") + QString::fromLatin1(bytes.toHex().toUpper()) + QLatin1Char('\'');
}

}  // namespace

namespace {

ResultColumns describe(const std::vector<db::Column>& cols) {
    ResultColumns columns{columnNames(cols), columnKinds(cols), {}};
    for (const db::Column& c : cols)
        if (c.type == db::Column::Type::Float) columns.floatColumns << c.name;
    return columns;
}

}  // namespace

ResultColumns resultColumns(db::Connection& connection, const ExportRequest& request) {
    const ExportItem& item = request.items.front();
    if (const QuerySource* q = std::get_if<QuerySource>(&item.source)) {
        // Prepared, not run: a derived table would refuse a result whose
        // column names repeat.
        std::vector<db::Column> cols;
        try {
            if (!db::preparedColumns(connection, q->sql, cols)) raiseNoResultSet();
            return describe(cols);
        } catch (const core::Failure& f) {
            if (f.code() != core::serverError(db::server::kNotPreparable)) throw;
        }
    }
    QStringList allColumns;
    if (const TableSource* t = std::get_if<TableSource>(&item.source); t && t->columns.isEmpty())
        allColumns = askTableColumns(connection, t->table)();
    // The columns do not depend on which rows are chosen, so a table's
    // condition is left out: a condition text cannot turn this into a full
    // read. A query is wrapped so that it reads no row either.
    QString query;
    if (const TableSource* t = std::get_if<TableSource>(&item.source))
        query = sourceQuery(TableSource{t->table, t->columns, QString(), {}}, allColumns);
    else
        query = QStringLiteral("SELECT * FROM (") + sourceQuery(item.source) + QStringLiteral(") AS `columns_only`");
    return describe(columnsOf(connection, query, item.source));
}

QString loadDataStatement(const ExportRequest& r, const ResultColumns& columns) {
    QStringList targets;
    QStringList assignments;
    for (qsizetype i = 0; i < columns.names.size(); ++i) {
        const QString name = db::quoteIdentifier(columns.names[i]);
        const ColumnKind kind = i < qsizetype(columns.kinds.size()) ? columns.kinds[i] : ColumnKind{};
        // LOAD DATA stores a BIT's text as its bytes: the number goes
        // through a variable.
        const bool number = kind.bit && bitsAsNumbers(r.format);
        const bool encoded = !number && kind.binary && r.format.binary != BinaryEncoding::Raw;
        if (!number && !encoded) {
            targets << name;
            continue;
        }
        const QString var = QStringLiteral("@c%1").arg(i + 1);
        targets << var;
        if (number) {
            assignments << QStringLiteral("%1 = CAST(%2 AS UNSIGNED)").arg(name, var);
            continue;
        }
        const char* decode = r.format.binary == BinaryEncoding::Hex ? "UNHEX" : "FROM_BASE64";
        assignments << QStringLiteral("%1 = %2(%3)").arg(name, QLatin1String(decode), var);
    }
    QString sql = QStringLiteral("LOAD DATA LOCAL INFILE %1 INTO TABLE %2 CHARACTER SET utf8mb4\n")
                      .arg(pathLiteral(QFileInfo(r.items.front().outputPath).absoluteFilePath()),
                           db::quoteIdentifier(singleTable(r) ? singleTable(r)->table
                                                              : QLatin1String(kLoadDataTablePlaceholder)));
    sql += QStringLiteral("  FIELDS TERMINATED BY %1 OPTIONALLY ENCLOSED BY '\"' ESCAPED BY ''\n")
               .arg(bytesLiteral(r.separator.toUtf8()));
    sql += QStringLiteral("  LINES TERMINATED BY %1\n").arg(bytesLiteral(r.format.crlf ? "\r\n" : "\n"));
    if (r.headerLine) sql += QStringLiteral("  IGNORE 1 LINES\n");
    sql += QStringLiteral("  (") + targets.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (!assignments.isEmpty()) sql += QStringLiteral("\n  SET ") + assignments.join(QStringLiteral(", "));
    return sql + QLatin1Char(';');
}

}  // namespace exporter
