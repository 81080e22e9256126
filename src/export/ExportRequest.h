#pragma once

#include "core/Defaults.h"
#include "db/LinkOptions.h"
#include "export/FormatOptions.h"
#include "platform/Settings.h"

#include <QString>
#include <QStringList>

namespace state {
struct WizardState;
}

namespace exporter {

// Everything one export needs, as a value: copied when the export starts,
// so nothing the running export reads can change under it.
struct ExportRequest {
    // The five login fields, as the login boxes hold them.
    QString server;
    QString user;
    QString password;
    QString database;
    QString port;

    QString table;        // as the server lists it, unquoted
    QStringList columns;  // unquoted names in file order; empty: every column in table order
    QString where;        // a condition in SQL, written by the user; empty: every row

    QString outputPath;   // "-": standard output
    QString separator = QLatin1String(core::defaults::Separator);
    bool headerLine = true;
    FormatOptions format;

    db::LinkOptions link;
    int connectTimeout = 5000;  // seconds
    int commandTimeout = 5000;  // seconds per read or write of the link
};

// The wizard state's login, table, file, separator and header flag into a
// request; its column list stays the request's own.
void takeWizardState(ExportRequest& request, const state::WizardState& state);

}  // namespace exporter
