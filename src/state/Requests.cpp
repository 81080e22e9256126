#include "state/Requests.h"

#include "db/Identifier.h"

namespace state {

db::ConnectionParams pageLogin(const WizardState& s) {
    db::ConnectionParams p;
    p.server = s.Server;
    p.port = s.Port;
    p.user = s.User;
    p.password = s.Password;
    p.database = s.Database;
    return p;
}

exporter::ExportRequest exportRequest(const WizardState& s) {
    exporter::ExportRequest r;
    const db::ConnectionParams login = pageLogin(s);
    r.connection.server = login.server;
    r.connection.port = login.port;
    r.connection.user = login.user;
    r.connection.password = login.password;
    r.connection.database = login.database;
    r.items.push_back({exporter::TableSource{s.TableName, db::unquoteIdentifierList(s.ColumnList), QString()},
                       s.OutputPath});
    r.separator = s.Separator;
    r.headerLine = s.HeaderLine;
    r.format.type = s.OutputType;
    r.format.compression = s.OutputCompression;
    // The format frame shapes delimited text only.
    if (s.OutputType == exporter::FileType::Text) {
        if (s.QuoteValues) r.format.quoting = exporter::Quoting::Needed;
        r.format.byteOrderMark = s.ByteOrderMark;
    }
    return r;
}

}  // namespace state
