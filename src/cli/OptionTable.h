#pragma once

#include "export/request/ExportRequest.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace cli {

// Every option of stavrix-export.
enum class Opt {
    Help, Version, Table, Column, Where, Output, Separator, NoHeader, Server, Port, User, Password, PasswordFile,
    Database, Quiet, Progress,
    Query, QueryFile, AllTables, IncludeViews, OutputDir, Name, Manifest, NoManifest, Verify, AgainstServer,
    Format, Quote, Null, Lf, Bom, Binary, FormulaGuard, LoadData, OutputCompression, Into, RowsPerStatement,
    ParquetEncoding,
    Compress, SslMode, SslCa, Socket, Protocol, ConnectTimeout, ReadTimeout,
    Jobs, SplitRows, SplitBytes, Shard, Incremental, State, Resume, PartitionBy,
    S3Endpoint, S3Region, S3PathStyle, S3Ca,
    NoDefaults, DefaultsFile, DefaultsExtraFile, PrintDefaults,
    ShellCompletion, CompleteTables,
};

// The groups --help shows the options in, in this order. Hidden: options
// for the shell's completion, shown nowhere.
enum class Group { Source, Output, Format, Spread, ObjectStore, Connection, Behaviour, Hidden };

class CopiedWords;

// One option: its names, what --help says of it, whether an option file
// may give it, and how a copied command line spells it. The table of them
// drives the parser, --help, option files and the copied command line, so
// an option is named in one place.
struct OptionSpec {
    Opt id;
    QStringList names;  // as QCommandLineOption takes them: a short name first, then the long one
    QString valueName;  // empty for a switch
    QString help;
    bool inOptionFiles = true;  // may stand in the [stavrix-export] group
    // Where the copied command line spells it, in rising order; 0: never.
    int copyRank = 0;
    // Adds the option's words for a request to the copied command line.
    void (*copy)(const exporter::ExportRequest& request, CopiedWords& words) = nullptr;
    // Given more than once, every value counts (else the last one).
    bool repeatable = false;
    // The words its value may be, for the shell's completion; nullptr: any.
    QStringList (*words)() = nullptr;
    // Set by the part of the table that holds it.
    Group group = Group::Hidden;

    QString longName() const { return names.back(); }
    bool isSwitch() const { return valueName.isEmpty(); }
    bool hidden() const { return group == Group::Hidden; }
};

// The table, in the order --help lists the options, group by group.
const std::vector<OptionSpec>& optionTable();
// A group's title in --help, as "Source".
QString groupTitle(Group group);
const OptionSpec& option(Opt id);
// The option a long or short name (without dashes) names, or nullptr.
const OptionSpec* optionNamed(const QString& name);
// What the parser reads: every option of the table.
QList<QCommandLineOption> commandLineOptions();

// The words of a copied command line as they are added, each option's
// value joined to it where it looks like an option itself.
class CopiedWords {
public:
    explicit CopiedWords(QStringList& words) : words_(words) {}
    void at(const OptionSpec& spec) { spec_ = &spec; }
    // "--name value", or "--name=value" for a value starting with "-".
    void value(const QString& value);
    // "--name" alone.
    void flag();
    // A word as it stands, for spellings of their own ("-p").
    void word(const QString& word);

private:
    QStringList& words_;
    const OptionSpec* spec_ = nullptr;
};

// A word as the shell reads it back unchanged: as it is when it holds only
// characters no shell treats specially, otherwise between single quotes
// (a quote inside as '\'').
QString shellQuote(const QString& word);

}  // namespace cli
