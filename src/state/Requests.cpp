/*
 * Turns the wizard's choices into the export that "Finish" runs, and lists the chosen field names
 * as the export's query needs them.
 */
#include "state/Requests.h"

#include "db/Identifier.h"
#include "export/formats/FileTypes.h"

namespace state {

QString WizardState::ColumnList() const { return db::quoteIdentifierList(Columns); }

exporter::ExportRequest exportRequest(const WizardState& s) {
    exporter::ExportRequest r;
    const db::ConnectionParams waits = exporter::exportConnection();
    r.connection = s.Login;
    // Only the two waits come from the export's connection; everything typed on the login page
    // stays as it was.
    r.connection.connectTimeout = waits.connectTimeout;
    r.connection.readTimeout = waits.readTimeout;
    r.items.push_back({exporter::TableSource{s.TableName, s.Columns, QString()}, s.OutputPath});
    r.separator = s.Separator;
    r.headerLine = s.HeaderLine;
    r.format.type = s.OutputType;
    r.format.compression = s.OutputCompression;
    // The format frame shapes delimited text only.
    if (s.OutputType->takes(exporter::FormatOption::Quote)) {
        // Unticked leaves quoting as the request's default.
        if (s.QuoteValues) r.format.quoting = exporter::Quoting::Needed;
        r.format.byteOrderMark = s.ByteOrderMark;
    }
    return r;
}

}  // namespace state
