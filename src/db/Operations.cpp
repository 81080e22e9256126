/*
 * Small database tasks built on Connection and RecordSet: a test login, table listings, and
 * catalogue queries split into a statement builder and a reader. Each reader picks up, through
 * openSent, the answer to its statement already sent on the same connection.
 */
#include "db/Operations.h"

#include "core/Failure.h"
#include "db/Connection.h"
#include "db/Identifier.h"
#include "db/RecordSet.h"

namespace db {

// The Connection is local and ends with the function; only core::Failure turns into false.
bool CanConnect(const ConnectionParams& params) {
    Connection connection;
    try {
        connection.open(params);
        return true;
    } catch (const core::Failure&) {
        return false;
    }
}

QStringList ListTables(Connection& connection) {
    const std::unique_ptr<RecordSet> rs = connection.Execute(QStringLiteral("SHOW TABLES;"));
    QStringList names;
    for (; !rs->Eof(); rs->MoveNext()) names << rs->value(0).toString();
    rs->Close();
    return names;
}

QStringList exportableTables(Connection& connection, bool views) {
    const std::unique_ptr<RecordSet> rs = connection.Execute(QStringLiteral("SHOW FULL TABLES"));
    QStringList names;
    for (; !rs->Eof(); rs->MoveNext()) {
        const QString type = rs->value(1).toString();
        // Column 1 of SHOW FULL TABLES is the table type; rows of any other type are dropped.
        if (type == QLatin1String("BASE TABLE") || (views && type == QLatin1String("VIEW")))
            names << rs->value(0).toString();
    }
    rs->Close();
    return names;
}

// Here the table name is compared as a value, so it goes in as a string literal, not a quoted
// identifier.
QString rowEstimateStatement(const QString& table) {
    return QStringLiteral("SELECT TABLE_ROWS FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                          "AND TABLE_NAME = ") +
           quoteString(table);
}

long long readRowEstimate(Connection& connection) {
    RecordSet rs;
    rs.openSent(connection, false);
    if (!rs.hasResult() || rs.Eof()) return -1;
    const auto v = rs.raw(0);
    bool ok = false;
    // A NULL estimate gives no bytes and so -1, as does text that is not a whole number.
    const long long n = v ? QByteArray(v->data(), qsizetype(v->size())).toLongLong(&ok) : -1;
    return ok ? n : -1;
}

QString tableColumnsStatement(const QString& table) {
    return QStringLiteral("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                          "AND TABLE_NAME = ") +
           quoteString(table) + QStringLiteral(" ORDER BY ORDINAL_POSITION");
}

QStringList readTableColumns(Connection& connection) {
    RecordSet rs;
    rs.openSent(connection, false);
    QStringList names;
    for (; rs.hasResult() && !rs.Eof(); rs.MoveNext()) names << rs.value(0).toString();
    return names;
}

}  // namespace db
