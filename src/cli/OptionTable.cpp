#include "cli/OptionTable.h"

#include "cli/CopiedCommandLine.h"

#include <algorithm>

namespace cli {
namespace {

QString text(const char* s) { return QString::fromUtf8(s); }

using C = CopiedSpelling;
// Options nothing but the command line gives: the question itself, and
// which option files to read.
constexpr bool lineOnly = false;

// The table, where the rows come from and where they go, the login.
std::vector<OptionSpec> firstOptions() {
    return {
        {Opt::Help, {"h", "help"}, {}, text("Show this help."), lineOnly},
        {Opt::Version, {"version"}, {}, text("Show the version."), lineOnly},
        {Opt::Table, {"table"}, "NAME",
         text("The table to export; repeat for more, each to its own file (--output-dir, --name)."), true, 70,
         C::table, true},
        {Opt::Column, {"column"}, "NAME",
         text("A column to export; repeat for more, in the order wanted. Default: every column in table order."),
         true, 80, C::column, true},
        {Opt::Where, {"where"}, "CONDITION",
         text("Only the rows for which CONDITION holds: SQL you write, added to the query as \" WHERE \" and the "
              "text."),
         true, 90, C::where},
        {Opt::Output, {"output"}, "FILE",
         text("The file to write; \"-\" for standard output. Default: output.txt on the desktop (or in the home "
              "folder)."),
         true, 100, C::output},
        {Opt::Separator, {"separator"}, "TEXT", text("Text between fields; any length, may be empty. Default: \",\"."),
         true, 130, C::separator},
        {Opt::NoHeader, {"no-header"}, {}, text("Leave out the first line of column names."), true, 140, C::noHeader},
        {Opt::Server, {"server"}, "HOST", text("Server host name or address."), true, 10, C::server},
        {Opt::Port, {"P", "port"}, "N", text("Server port."), true, 20, C::port},
        {Opt::User, {"u", "user"}, "NAME", text("User name."), true, 30, C::user},
        // Read from the arguments before the parser sees them
        // (cli/ClientArguments.h); here for the help.
        {Opt::Password, {"p", "password"}, {},
         text("Ask for the password on the terminal. --password=VALUE (-pVALUE) gives it, where other users of the "
              "machine may see it."),
         lineOnly, 40, C::password},
        {Opt::PasswordFile, {"password-file"}, "FILE", text("Read the password from the first line of FILE.")},
        {Opt::Database, {"D", "database"}, "NAME", text("Database name."), true, 50, C::database},
        {Opt::Quiet, {"quiet"}, {}, text("No progress line.")},
        {Opt::Progress, {"progress"}, {}, text("The progress line on standard error also when it is not a terminal.")},
    };
}

// A query, several tables.
std::vector<OptionSpec> sourceOptions() {
    return {
        {Opt::Query, {"query"}, "SQL",
         text("Export the rows of this one SQL statement instead of a table. It runs only when the server, "
              "preparing it, says it returns rows (a statement that would change data or settings is refused "
              "unrun), then in a read-only transaction."),
         true, 60, C::query},
        {Opt::QueryFile, {"query-file"}, "FILE",
         text("Read the statement of --query from FILE, in UTF-8; \"-\" for standard input.")},
        {Opt::AllTables, {"all-tables"}, {},
         text("Export every table of the database, each to its own file (--output-dir, --name).")},
        {Opt::IncludeViews, {"include-views"}, {}, text("With --all-tables, the views too.")},
        {Opt::OutputDir, {"output-dir"}, "DIR",
         text("The folder for the files of several tables, made when missing. Default: the current folder."), true,
         110, C::outputDir},
        {Opt::Name, {"name"}, "TEMPLATE",
         text("The file name of each table, {table} and {database} replaced by the names, {part} and {shard} by "
              "the numbers of --split-rows, --split-bytes and --shard. Default: {table}.txt.")},
    };
}

// The file's type and its shape.
std::vector<OptionSpec> formatOptions() {
    return {
        {Opt::Format, {"format"}, "NAME",
         text("The kind of file. Delimited text: \"text\" (the default), or a preset that the options below may "
              "override: \"csv\" (--quote needed) or \"excel\" (csv with --bom and --formula-guard, for "
              "spreadsheets). Typed files: \"jsonl\" (JSON Lines, an object per row), \"sql\" (INSERT statements), "
              "\"xlsx\" (an Excel workbook), \"parquet\" (a Parquet file of typed columns). Default: the type the "
              "name's ending names (--output, or --name), else text; a name that says another type than --format is "
              "a warning."),
         true, 120, C::format},
        {Opt::Quote, {"quote"}, "HOW",
         text("none: values as they are (the default); needed: between double quotes when a value holds the "
              "separator, a double quote, CR or LF, or equals the NULL text, inner quotes doubled (RFC 4180); all: "
              "every value that is not NULL between double quotes."),
         true, 150, C::quote},
        {Opt::Null, {"null"}, "TEXT",
         text("The text written for NULL. Default: nothing. With --quote needed or all an empty value is written "
              "as \"\", so NULL and empty text differ."),
         true, 160, C::null},
        {Opt::Lf, {"lf"}, {}, text("End lines with LF alone instead of CR LF."), true, 170, C::lf},
        {Opt::Bom, {"bom"}, {}, text("Begin the file with the UTF-8 byte-order mark, for spreadsheets."), true, 180,
         C::bom},
        {Opt::Binary, {"binary"}, "HOW",
         text("How binary, varbinary and blob values are written: raw bytes (the default), hex or base64."), true,
         210, C::binary},
        {Opt::FormulaGuard, {"formula-guard"}, {},
         text("Put ' before a text value that begins with =, +, -, @, TAB or CR, so a spreadsheet does not run it "
              "as a formula; numbers and binary values are never changed. The file then no longer holds those "
              "values exactly."),
         true, 220, C::formulaGuard},
        {Opt::LoadData, {"load-data"}, {},
         text("Export nothing; print the LOAD DATA LOCAL INFILE statement that loads the file these options write "
              "back into a table of the same columns. Every value comes back exactly with --quote needed or all "
              "and --null NULL, binary values raw, hex or base64 alike, except FLOAT values that need more than six "
              "digits; not with --formula-guard, nor with --bom and --no-header. What the chosen options would "
              "lose is printed on standard error.")},
        {Opt::OutputCompression, {"output-compression"}, "NAME",
         text("Compress the file: gzip or zstd, with an optional level (gzip:9, zstd:19; gzip 1 to 9, default 6; "
              "zstd 1 to 22, default 3), or none. Default: by the --output name's end, .gz or .zst, else none. Not "
              "with xlsx. With parquet, the codec of its pages: zstd (the default; zstd:LEVEL), snappy, gzip "
              "(gzip:LEVEL) or none; its name does not end in .gz or .zst."),
         true, 230, C::outputCompression},
        {Opt::Into, {"into"}, "NAME",
         text("--format sql: the table the INSERT statements name. Default: the exported table; required for a "
              "query."),
         true, 190, C::into},
        {Opt::RowsPerStatement, {"rows-per-statement"}, "N",
         text("--format sql: at most N rows per INSERT statement. Default: as many as fit in 1 MiB."), true, 200,
         C::rowsPerStatement},
        {Opt::ParquetEncoding, {"parquet-encoding"}, "HOW",
         text("--format parquet: auto (the default) encodes each column chunk the way that makes it smallest, "
              "delta encodings for integers, dates and timestamps, split bytes for FLOAT and DOUBLE, packed "
              "lengths for texts, or a dictionary, which readers from about 2020 on take (DuckDB, Spark 3.2, "
              "Arrow 3, pandas, polars); plain writes only dictionaries and PLAIN values, for older readers."),
         true},
    };
}

// How the server is reached.
std::vector<OptionSpec> linkOptions() {
    return {
        {Opt::Compress, {"compress"}, "auto|on|off",
         text("Compress the protocol: auto (the default, see below), on or off."), true, 240, C::compress},
        {Opt::SslMode, {"ssl-mode"}, "MODE",
         text("Encryption: disabled; preferred (the default: TLS when the server offers it); required (fail "
              "unless encrypted); verify-ca (also check the certificate against --ssl-ca); verify-identity (also "
              "check that it names the server)."),
         true, 250, C::sslMode},
        {Opt::SslCa, {"ssl-ca"}, "FILE",
         text("The certificate authorities (PEM) for verify-ca and verify-identity, for example "
              "/etc/ssl/certs/ca-certificates.crt."),
         true, 260, C::sslCa},
        {Opt::Socket, {"socket"}, "PATH",
         text("The Unix socket of a server on this machine, for --server localhost (the default). Default: the "
              "option files' socket=, else /run/mysqld/mysqld.sock."),
         true, 262, C::socket},
        {Opt::Protocol, {"protocol"}, "tcp|socket",
         text("How --server localhost is reached: socket (the Unix socket only) or tcp (over TCP). Default: the "
              "socket, then 127.0.0.1 over TCP."),
         true, 264, C::protocol},
        {Opt::ConnectTimeout, {"connect-timeout"}, "SECONDS",
         text("Seconds to wait for the server to answer when connecting. Default: 15."), true, 270, C::connectTimeout},
        {Opt::ReadTimeout, {"read-timeout"}, "SECONDS",
         text("Seconds to wait for any one read or write on the link. Default: 5000."), true, 280, C::readTimeout},
    };
}

// One table over many connections, in parts or shards.
std::vector<OptionSpec> spreadOptions() {
    return {
        {Opt::Jobs, {"jobs"}, "N",
         text("Read each table over N connections (1 to 64) that see one snapshot, in chunks of its primary key "
              "(or another unique key of NOT NULL columns), formatted and compressed in parallel; the file is the "
              "same bytes as one connection reading in key order (compressed: members or frames one after another, "
              "one valid file). Default: 1. A query, a view or a table without such a key is read over one "
              "connection, with a line saying why."),
         true},
        {Opt::SplitRows, {"split-rows"}, "N",
         text("Write at most N rows to each file: numbered parts, each complete (header, compression) and "
              "readable alone, named by {part} in --output or --name, or else with .0001, .0002 ... before the "
              "name's ending. Parts left over from an earlier, longer export are removed."),
         true},
        {Opt::SplitBytes, {"split-bytes"}, "SIZE",
         text("Start a new part once one holds SIZE bytes (K, M or G: 1024, 1024^2, 1024^3), before compression; "
              "a part goes over by at most one row."),
         true},
        {Opt::Shard, {"shard"}, "K/N",
         text("Export only the K-th of N ranges of each table's key, of about equal rows, to its own file ({shard} "
              "in the name, or .K-of-N before its ending): N processes started with 1/N to N/N on an unchanged "
              "table write every row once. Each shard reads its own snapshot."),
         true},
    };
}

// Which option files are read.
std::vector<OptionSpec> fileOptions() {
    return {
        {Opt::NoDefaults, {"no-defaults"}, {}, text("Read no option file; must be the first option."), lineOnly},
        {Opt::DefaultsFile, {"defaults-file"}, "FILE",
         text("Read the options from this option file only, instead of the usual ones (/etc/my.cnf, "
              "/etc/mysql/my.cnf, my.cnf in $MARIADB_HOME or $MYSQL_HOME, ~/.my.cnf)."),
         lineOnly},
        {Opt::DefaultsExtraFile, {"defaults-extra-file"}, "FILE", text("Read this option file after the usual ones."),
         lineOnly},
        {Opt::PrintDefaults, {"print-defaults"}, {},
         text("Print the options the option files give, as arguments, and do nothing else."), lineOnly},
    };
}

}  // namespace

const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table = [] {
        std::vector<OptionSpec> all;
        for (auto part : {firstOptions, sourceOptions, formatOptions, linkOptions, spreadOptions, fileOptions})
            for (OptionSpec& o : part()) all.push_back(std::move(o));
        return all;
    }();
    return table;
}

const OptionSpec& option(Opt id) {
    const auto& table = optionTable();
    return *std::find_if(table.begin(), table.end(), [id](const OptionSpec& o) { return o.id == id; });
}

const OptionSpec* optionNamed(const QString& name) {
    for (const OptionSpec& o : optionTable())
        if (o.names.contains(name)) return &o;
    return nullptr;
}

QList<QCommandLineOption> commandLineOptions() {
    QList<QCommandLineOption> options;
    for (const OptionSpec& o : optionTable()) options << QCommandLineOption(o.names, o.help, o.valueName);
    return options;
}

void CopiedWords::value(const QString& value) {
    const QString name = QStringLiteral("--") + spec_->longName();
    // A value that looks like an option is joined to its own.
    if (value.startsWith(QLatin1Char('-')))
        words_ << shellQuote(name + QLatin1Char('=') + value);
    else
        words_ << name << shellQuote(value);
}

void CopiedWords::flag() { words_ << QStringLiteral("--") + spec_->longName(); }

void CopiedWords::word(const QString& word) { words_ << word; }

QString shellQuote(const QString& word) {
    static const QString plain = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-");
    bool safe = !word.isEmpty();
    for (const QChar c : word) safe = safe && plain.contains(c);
    if (safe) return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace cli
