#include "db/Operations.h"

#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/RecordSet.h"
#include "core/Failure.h"

#include <mysql.h>
#include <memory>

namespace db {

bool CanConnect(const state::WizardState& state) {
    Connection connection;
    try {
        connection.Open(BuildConnectionString(state));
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

long long EstimateRowCount(Connection& connection, const QString& table) {
    try {
        const QByteArray name = table.toUtf8();
        QByteArray escaped(name.size() * 2 + 1, Qt::Uninitialized);
        escaped.resize(static_cast<qsizetype>(mysql_real_escape_string(
            connection.handle(), escaped.data(), name.constData(), static_cast<unsigned long>(name.size()))));
        auto rs = connection.Execute(QStringLiteral(
            "SELECT TABLE_ROWS FROM information_schema.TABLES "
            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = '%1'").arg(QString::fromUtf8(escaped)));
        if (rs->Eof()) return -1;
        const auto v = rs->raw(0);
        bool ok = false;
        const long long n = v ? QByteArray(v->data(), qsizetype(v->size())).toLongLong(&ok) : -1;
        return ok ? n : -1;
    } catch (const core::Failure&) {
        return -1;
    }
}

}  // namespace db
