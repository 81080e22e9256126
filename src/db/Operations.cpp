#include "db/Operations.h"

#include "db/Connection.h"
#include "db/ConnectionString.h"
#include "db/Errors.h"
#include "db/RecordSet.h"
#include "shell/Blocking.h"
#include "shell/ErrorReport.h"
#include "shell/Failure.h"
#include "shell/Handler.h"

#include <QCoreApplication>
#include <mysql.h>
#include <memory>

namespace db {

bool CanConnect(const shell::WizardState& state) {
    Connection connection;
    try {
        connection.Open(BuildConnectionString(state));
        return true;
    } catch (const shell::Failure&) {
        return false;
    }
}

void TestConnection(const shell::WizardState& state, shell::MessageBoxes& boxes,
                    const std::function<void(shell::Pointer)>& setPointer) {
    shell::Handler h(boxes, shell::handlerLocation(QStringLiteral("Form1"), QStringLiteral("PushButton5_Click")));
    std::unique_ptr<Connection> connection;
    h.step(100, [&] { connection = std::make_unique<Connection>(); });
    const QString title = QLatin1String(shell::kProgramTitle);
    try {
        setPointer(shell::Pointer::Busy);                 // 102
        QCoreApplication::processEvents();                // 104
        if (!connection) throw shell::Failure(0, QString());
        const QString cs = BuildConnectionString(state);  // 106
        shell::runBlocking([&] { connection->Open(cs); });
        boxes.plain(title, QLatin1String(kConnectionSuccessful));  // 108
        setPointer(shell::Pointer::Default);              // 110
    } catch (...) {
        boxes.plain(title, QLatin1String(kCouldNotConnect));  // 114
        setPointer(shell::Pointer::Default);                  // 116
    }
}

void ListTables(shell::Handler& h, Connection& connection, TableList& list) {
    std::unique_ptr<RecordSet> rs;
    h.step(110, [&] { rs = shell::runBlocking([&] { return connection.Execute(QStringLiteral("SHOW TABLES;")); }); });
    h.loop(
        112,
        [&] {
            if (!rs) throw shell::Failure(kErrNotOpen, QStringLiteral("Object required"));
            const long long n = rs->RecordCount();
            list.clear();
            return n;
        },
        [&](long long) {
            h.step(114, [] { QCoreApplication::processEvents(); });
            h.step(116, [&] { list.add(rs->value(0).toString()); });
            h.step(118, [&] { rs->MoveNext(); });
        });
    h.step(122, [&] {
        if (!rs) throw shell::Failure(kErrNotOpen, QStringLiteral("Object required"));
        rs->Close();
    });
    h.step(124, [&] { connection.Close(); });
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
    } catch (const shell::Failure&) {
        return -1;
    }
}

}  // namespace db
