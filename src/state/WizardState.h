#pragma once

#include "db/ConnectionParams.h"
#include "export/request/FormatOptions.h"

#include <QString>
#include <QStringList>

namespace state {

// The wizard's choices for one run, the pages' only carrier: each page
// writes its fields when it moves on and reads what it shows from here. The
// login fields mirror the login boxes; nothing here is validated (the port
// may be empty or not a number).
struct WizardState {
    // The five login boxes as typed (server, user, password, database,
    // port), with the short waits of the pages' own connections.
    db::ConnectionParams Login;
    QString TableName;   // exactly as the server lists it, unquoted
    QStringList Columns;  // the chosen names, unquoted, in the chosen list's order
    QString OutputPath;
    QString Separator;
    bool HeaderLine = true;
    // The output page's format frame.
    bool QuoteValues = false;    // quotes around values that need them (CSV)
    bool ByteOrderMark = false;  // the file begins with the UTF-8 byte-order mark
    // The kind of file and its compression, as the output name's end picks
    // them (.txt and .csv: delimited text by the choices above).
    exporter::FileType OutputType = exporter::textFileType();
    exporter::Compression OutputCompression = exporter::Compression::None;

    // The chosen names as the export's query lists them: each between grave
    // accents, joined by a comma and a blank.
    QString ColumnList() const;
};

// Ends the program at once. Behind an interface so tests can observe it.
class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;
    virtual void end() = 0;
};

}  // namespace state
