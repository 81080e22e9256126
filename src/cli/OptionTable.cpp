/*
 * Describes every option once, as OptionSpec entries split into eight parts by help group.
 * optionTable joins the parts in Group order, stamps each entry with its part's group and keeps
 * the result for the program's life. Lookup by id or name, the parser's option list and the
 * completion word lists all read that one table. CopiedWords writes a copied command line: the
 * caller picks a spec with at(), then adds a value, a flag or a raw word to its own list. Values
 * pass through shellQuote so that a shell reads them back unchanged.
 */
#include "cli/OptionTable.h"

#include "cli/CopiedCommandLine.h"
#include "cli/FormatCommandLine.h"
#include "cli/LinkCommandLine.h"

#include <algorithm>

namespace cli {
namespace {

// Help texts are UTF-8 literals turned into QString.
QString text(const char* s) { return QString::fromUtf8(s); }

using C = CopiedSpelling;
// Options nothing but the command line gives: the question itself, and
// which option files to read.
constexpr bool lineOnly = false;

// The words of the options that take one of a few.
QStringList formatWordList() { return formatWords(); }
// Each list is wrapped in a plain function, because OptionSpec::words holds a pointer to a
// function that takes nothing.
QStringList quoteWords() { return quotings().words(); }
QStringList binaryWords() { return binaryEncodings().words(); }
QStringList parquetEncodingWords() { return parquetEncodings().words(); }
// The whole file's compressors and the Parquet pages' codecs.
QStringList compressionWords() {
    // The whole-file compressors' words come first, then each column codec not already among them,
    // so a name both lists know is offered once.
    QStringList words = outputCompressions().words();
    for (const QString& w : columnCompressions().words())
        if (!words.contains(w)) words << w;
    return words;
}
// The protocol's compression words, apart from the file compressors above.
QStringList compressWords() { return compressions().words(); }
QStringList sslModeWords() { return sslModes().words(); }
QStringList protocolWords() { return protocols().words(); }

// Where the rows come from.
std::vector<OptionSpec> sourceOptions() {
    // Entries fill OptionSpec in its field order: id, names, value name, help, then whether option
    // files may give it, copy rank, copy function, repeatable and completion words. Fields left
    // out take their defaults, so an entry of four fields may stand in option files but is never
    // copied. --table and --column are the repeatable ones here.
    return {
        {Opt::Table, {"table"}, "NAME", text("The table to export; repeat for more, each to its own file."), true, 70,
         C::table, true},
        {Opt::Column, {"column"}, "NAME",
         text("A column to export; repeat for more, in the order wanted. Default: every column."),
         true, 80, C::column, true},
        {Opt::Where, {"where"}, "CONDITION",
         text("Only the rows for which CONDITION holds: SQL you write, added to the query as \" WHERE \" and the "
              "text."),
         true, 90, C::where},
        {Opt::Query, {"query"}, "SQL",
         text("Export the rows of this SQL statement instead, read-only; one that would change data or settings is "
              "refused unrun."),
         true, 60, C::query},
        {Opt::QueryFile, {"query-file"}, "FILE",
         text("Read the statement of --query from FILE, in UTF-8; \"-\" for standard input.")},
        {Opt::AllTables, {"all-tables"}, {}, text("Export every table of the database, each to its own file.")},
        {Opt::IncludeViews, {"include-views"}, {}, text("With --all-tables, the views too.")},
    };
}

// Where they go.
std::vector<OptionSpec> outputOptions() {
    // --verify and --against-server are for the command line alone and are never copied. --name,
    // --manifest and --no-manifest stay allowed in option files but have no copy rank.
    return {
        {Opt::Output, {"output"}, "FILE",
         text("The file to write; \"-\" for standard output; s3://bucket/key for an object. Default: output.txt on "
              "the desktop (or in the home folder)."),
         true, 100, C::output},
        {Opt::OutputDir, {"output-dir"}, "DIR",
         text("The folder for the files of several tables, made when missing; s3://bucket/prefix/ in a bucket. "
              "Default: the current folder."),
         true,
         110, C::outputDir},
        {Opt::Name, {"name"}, "TEMPLATE",
         text("Each table's file name: {table}, {database}, {part} and {shard} are replaced. Default: {table}.txt.")},
        {Opt::Manifest, {"manifest"}, {},
         text("Write manifest.json (each file's rows, bytes, SHA-256) and then an empty _SUCCESS beside the files. "
              "Default: on for --partition-by and for several files in a bucket.")},
        {Opt::NoManifest, {"no-manifest"}, {}, text("Write no manifest.json and _SUCCESS, where one is on by default.")},
        {Opt::Verify, {"verify"}, "PATH",
         text("Check the files a manifest.json (or its folder, local or s3://) lists against it, and export nothing."), lineOnly},
        {Opt::AgainstServer, {"against-server"}, {},
         text("With --verify: also check that each table's rows on the server are still those exported."),
         lineOnly},
    };
}

// The file's type and its shape.
std::vector<OptionSpec> formatOptions() {
    // Ranks 120 to 230 put the format after the source and the output. --into (190) and
    // --rows-per-statement (200) fall between --bom (180) and --binary (210) although they are
    // listed later, since the copy follows rank and not this order. --parquet-encoding (rank 0, no
    // copy function) and --load-data are left out of a copied line.
    return {
        {Opt::Format, {"format"}, "NAME",
         text("text, csv, excel (csv for spreadsheets), jsonl, sql, xlsx or parquet. Default: by the name's ending "
              "(.csv and .tsv: csv; .parquet...), else text."),
         true, 120, C::format, false, formatWordList},
        {Opt::Separator, {"separator"}, "TEXT",
         text("Text between fields; any length, may be empty. Default: \",\" (TAB for a .tsv name)."), true, 130,
         C::separator},
        {Opt::NoHeader, {"no-header"}, {}, text("Leave out the first line of column names."), true, 140, C::noHeader},
        {Opt::Quote, {"quote"}, "HOW",
         text("Quotes: none (text's default), needed (RFC 4180, where a value needs them: csv's) or all. Quoted BIT "
              "values are numbers."),
         true, 150, C::quote, false, quoteWords},
        {Opt::Null, {"null"}, "TEXT", text("The text written for NULL. Default: nothing."), true, 160, C::null},
        {Opt::Lf, {"lf"}, {}, text("End lines with LF alone instead of CR LF."), true, 170, C::lf},
        {Opt::Bom, {"bom"}, {}, text("Begin the file with the UTF-8 byte-order mark."), true, 180,
         C::bom},
        {Opt::Binary, {"binary"}, "HOW", text("Binary values as raw bytes (the default), hex or base64."), true, 210,
         C::binary, false, binaryWords},
        {Opt::FormulaGuard, {"formula-guard"}, {},
         text("Put ' before a text beginning with =, +, -, @, TAB or CR, so spreadsheets do not run it."),
         true, 220, C::formulaGuard},
        {Opt::OutputCompression, {"output-compression"}, "NAME",
         text("gzip or zstd (gzip:9, zstd:19 for a level) or none. Default: by the name's end, .gz or .zst. "
              "Parquet: its pages' codec (zstd, snappy, gzip, none)."),
         true, 230, C::outputCompression, false, compressionWords},
        {Opt::Into, {"into"}, "NAME",
         text("--format sql: the table the INSERTs name. Default: the exported one; required for a query."),
         true, 190, C::into},
        {Opt::RowsPerStatement, {"rows-per-statement"}, "N",
         text("--format sql: at most N rows per INSERT. Default: as many as fit in 1 MiB."), true, 200,
         C::rowsPerStatement},
        {Opt::ParquetEncoding, {"parquet-encoding"}, "HOW",
         text("--format parquet: auto (the default: the smallest encodings) or plain (for readers before 2020)."),
         true, 0, nullptr, false, parquetEncodingWords},
        {Opt::LoadData, {"load-data"}, {},
         text("Print the LOAD DATA that loads the file back, not the rows; exact with --quote needed, --null NULL.")},
    };
}

// One table over many connections, in parts or shards.
std::vector<OptionSpec> spreadOptions() {
    // Every spread option may come from an option file but has no copy rank, so none of them
    // appears in a copied command line.
    return {
        {Opt::Jobs, {"jobs"}, "N",
         text("Read each table over N connections (1 to 64) that see one snapshot; the same bytes as over one. "
              "Default: 1."),
         true},
        {Opt::SplitRows, {"split-rows"}, "N",
         text("Write at most N rows to each file: numbered parts, each complete and readable alone."), true},
        {Opt::SplitBytes, {"split-bytes"}, "SIZE",
         text("Start a new part once one holds SIZE bytes (K, M or G), counted before compression."), true},
        {Opt::Shard, {"shard"}, "K/N",
         text("Export only the K-th of N key ranges of about equal rows: 1/N to N/N, run apart, write every row "
              "once."),
         true},
        {Opt::Incremental, {"incremental"}, "COLUMN",
         text("Export the rows written since the last run, by a TIMESTAMP column the server sets or an "
              "AUTO_INCREMENT key; each run to a "
              "file of its own (FILE.run-000001...)."),
         true},
        {Opt::State, {"state"}, "FILE",
         text("Where --incremental keeps its place between runs. Default: the output file's name and .state."),
         true},
        {Opt::Resume, {"resume"}, {},
         text("Keep each finished part in a hidden folder beside the first (.NAME.resume; for s3://, in the current "
              "folder until all are uploaded), so that a run stopped "
              "or failed goes on after its last complete part when given again; with nothing kept, a journaled "
              "export."),
         true},
        {Opt::PartitionBy, {"partition-by"}, "COLUMNS",
         text("Write --output-dir as a dataset of folders by these columns' values (year=2024/part-0001.parquet), "
              "the columns left out of the files."),
         true},
    };
}

// The object store that s3:// names are in; the credentials come from the
// environment and the shared AWS files only, never from an option.
std::vector<OptionSpec> objectStoreOptions() {
    // As with the spread options: allowed in option files, never copied.
    return {
        {Opt::S3Endpoint, {"s3-endpoint"}, "URL",
         text("The S3 store's address for s3:// names, as http(s)://host:port. Default: AWS_ENDPOINT_URL, the "
              "profile's endpoint_url, else AWS's."),
         true},
        {Opt::S3Region, {"s3-region"}, "NAME",
         text("The store's region that requests are signed for. Default: AWS_REGION, the profile's region, else "
              "us-east-1."),
         true},
        {Opt::S3PathStyle, {"s3-path-style"}, {},
         text("Address buckets as host/bucket/key rather than bucket.host/key, as MinIO and most stores but AWS "
              "want."),
         true},
        {Opt::S3Ca, {"s3-ca"}, "FILE", text("The certificate authorities (PEM) of a private store's TLS certificate."),
         true},
    };
}

// How the server is reached, and as whom.
std::vector<OptionSpec> connectionOptions() {
    // Ranks 10 to 50 begin a copied command line with the login, before the source's 60 to 90; the
    // transport's 240 to 280 close it. "P" is the port and "p" the password, since optionNamed
    // matches case. --password-file may come from a file but is not copied.
    return {
        {Opt::Server, {"server"}, "HOST", text("Server host name or address. Default: localhost."), true, 10,
         C::server},
        {Opt::Port, {"P", "port"}, "N", text("Server port."), true, 20, C::port},
        {Opt::User, {"u", "user"}, "NAME", text("User name."), true, 30, C::user},
        // Read from the arguments before the parser sees them
        // (cli/ClientArguments.h); here for the help.
        {Opt::Password, {"p", "password"}, {},
         text("Ask for the password on the terminal; --password=VALUE (-pVALUE) gives it, for others to see."),
         lineOnly, 40, C::password},
        {Opt::PasswordFile, {"password-file"}, "FILE", text("Read the password from the first line of FILE.")},
        {Opt::Database, {"D", "database"}, "NAME", text("Database name."), true, 50, C::database},
        {Opt::Socket, {"socket"}, "PATH",
         text("A local server's Unix socket. Default: socket= of the option files, else /run/mysqld/mysqld.sock."),
         true, 262, C::socket},
        {Opt::Protocol, {"protocol"}, "tcp|socket",
         text("How localhost is reached. Default: the socket, then 127.0.0.1 over TCP."), true, 264, C::protocol,
         false, protocolWords},
        {Opt::Compress, {"compress"}, "auto|on|off", text("Compress the protocol: auto (the default), on or off."),
         true, 240, C::compress, false, compressWords},
        {Opt::SslMode, {"ssl-mode"}, "MODE",
         text("disabled, preferred (the default), required, verify-ca or verify-identity."), true,
         250, C::sslMode, false, sslModeWords},
        {Opt::SslCa, {"ssl-ca"}, "FILE", text("The certificate authorities (PEM) for verify-ca and verify-identity."),
         true, 260, C::sslCa},
        {Opt::ConnectTimeout, {"connect-timeout"}, "SECONDS",
         text("Seconds to wait for the server to answer when connecting. Default: 15."), true, 270, C::connectTimeout},
        {Opt::ReadTimeout, {"read-timeout"}, "SECONDS",
         text("Seconds to wait for any one read or write on the link. Default: 5000."), true, 280, C::readTimeout},
    };
}

// What the tool says, and which option files it reads.
std::vector<OptionSpec> behaviourOptions() {
    // All but --quiet and --progress are kept out of option files, and none has a copy rank.
    return {
        {Opt::Help, {"h", "help"}, {}, text("Show this help."), lineOnly},
        {Opt::Version, {"version"}, {}, text("Show the version."), lineOnly},
        {Opt::Quiet, {"quiet"}, {}, text("No progress line.")},
        {Opt::Progress, {"progress"}, {}, text("The progress line also when standard error is not a terminal.")},
        {Opt::NoDefaults, {"no-defaults"}, {}, text("Read no option file; must be the first option."), lineOnly},
        {Opt::DefaultsFile, {"defaults-file"}, "FILE",
         text("Read only this option file, not the usual ones (/etc/my.cnf, /etc/mysql/my.cnf, ~/.my.cnf)."),
         lineOnly},
        {Opt::DefaultsExtraFile, {"defaults-extra-file"}, "FILE", text("Read this option file after the usual ones."),
         lineOnly},
        {Opt::PrintDefaults, {"print-defaults"}, {},
         text("Print the options the option files give, as arguments, and do nothing else."), lineOnly},
    };
}

// For the shell's completion: its script, and the tables of the login the
// words typed so far name.
std::vector<OptionSpec> hiddenOptions() {
    // Both are for the command line alone, and groupTitle gives their group no title.
    return {
        {Opt::ShellCompletion, {"shell-completion"}, "SHELL", text("Print the completion script of bash or zsh."),
         lineOnly},
        {Opt::CompleteTables, {"complete-tables"}, {},
         text("Print the login's tables, one a line; nothing when the server cannot be reached."), lineOnly},
    };
}

}  // namespace

// Returns a reference to the one static table, so pointers into it, like optionNamed's result,
// stay valid.
const std::vector<OptionSpec>& optionTable() {
    // Built on first use and then kept. C++ runs a function-local static's initialiser once, even
    // with several threads.
    static const std::vector<OptionSpec> table = [] {
        // Parts run in the order of Group, which is also the order of --help. Each option gets its
        // part's group here rather than in its own entry.
        const std::pair<Group, std::vector<OptionSpec> (*)()> parts[] = {
            {Group::Source, sourceOptions},   {Group::Output, outputOptions},
            {Group::Format, formatOptions},   {Group::Spread, spreadOptions},
            {Group::ObjectStore, objectStoreOptions},
            {Group::Connection, connectionOptions}, {Group::Behaviour, behaviourOptions},
            {Group::Hidden, hiddenOptions},
        };
        std::vector<OptionSpec> all;
        for (const auto& [group, part] : parts) {
            // part() returns a fresh vector that the range loop keeps alive until the loop ends,
            // so its entries can be moved out.
            for (OptionSpec& o : part()) {
                o.group = group;
                all.push_back(std::move(o));
            }
        }
        return all;
    }();
    return table;
}

QString groupTitle(Group group) {
    switch (group) {
        case Group::Source: return QStringLiteral("Source");
        case Group::Output: return QStringLiteral("Output");
        case Group::Format: return QStringLiteral("File type and format");
        case Group::Spread: return QStringLiteral("Parallel and split");
        case Group::ObjectStore: return QStringLiteral("Object storage (s3://bucket/key)");
        case Group::Connection: return QStringLiteral("Connection and login");
        case Group::Behaviour: return QStringLiteral("Behaviour");
        // Hidden, like any value outside the enum, falls through to an empty title.
        case Group::Hidden: break;
    }
    return QString();
}

const OptionSpec& option(Opt id) {
    // A linear search by id. The id must be one that the table holds, because the search's result
    // is dereferenced as found.
    const auto& table = optionTable();
    return *std::find_if(table.begin(), table.end(), [id](const OptionSpec& o) { return o.id == id; });
}

const OptionSpec* optionNamed(const QString& name) {
    // Short and long names both match, with case: "P" finds --port and "p" finds --password. Names
    // are compared without their dashes.
    for (const OptionSpec& o : optionTable())
        if (o.names.contains(name)) return &o;
    return nullptr;
}

QList<QCommandLineOption> commandLineOptions() {
    QList<QCommandLineOption> options;
    // Every option goes to the parser, hidden ones too. An empty value name makes the
    // QCommandLineOption a switch.
    for (const OptionSpec& o : optionTable()) options << QCommandLineOption(o.names, o.help, o.valueName);
    return options;
}

void CopiedWords::value(const QString& value) {
    // at() must have picked the spec first. The name goes unquoted, being the table's long name.
    // For --null with an empty value the words are "--null" and "''". For --separator with "-x"
    // the single word is "--separator=-x".
    const QString name = QStringLiteral("--") + spec_->longName();
    // A value that looks like an option is joined to its own.
    if (value.startsWith(QLatin1Char('-')))
        words_ << shellQuote(name + QLatin1Char('=') + value);
    else
        words_ << name << shellQuote(value);
}

// Needs at() first, like value.
void CopiedWords::flag() { words_ << QStringLiteral("--") + spec_->longName(); }

// Added unquoted, so the caller quotes where needed.
void CopiedWords::word(const QString& word) { words_ << word; }

QString shellQuote(const QString& word) {
    // These are the characters the usual shells leave alone. Any other character, non-ASCII
    // included, causes quoting.
    static const QString plain = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-");
    // An empty word is never plain, so it comes back as '' and the shell still reads it as a word.
    bool safe = !word.isEmpty();
    for (const QChar c : word) safe = safe && plain.contains(c);
    // A plain word comes back as it is: "out.csv" needs no quotes.
    if (safe) return word;
    QString quoted = word;
    // Inside single quotes nothing is special but the quote itself. So each ' closes the quoting,
    // adds an escaped quote and reopens it: it's gives 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace cli
