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

}  // namespace db
