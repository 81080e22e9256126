/*
 * Builds test files with the writer and reads them back by running the readers' node script, which
 * prints one JSON object holding a duckdb, a hyparquet and a polars object. column and decimal
 * make specs and decimal bytes, and append and writeRows drive the writer cell by cell. The
 * Reading accessors pick rows, metadata, schema and statistics out of that JSON. readersMissing is
 * meant to be checked before readBack, because readBack fails the test when node cannot run the
 * script.
 */
#include "ReadBack.h"

#include "parquet/ByteSink.h"
#include "parquet/Decimal.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace parquettest {
namespace {

// The readers' directory, fixed at build time; it holds read.mjs and node_modules.
const QString kReaders = QStringLiteral(STAVRIX_PARQUET_READERS);

// Empty when node is not on the search path; it is looked up again at each call.
QString node() { return QStandardPaths::findExecutable(QStringLiteral("node")); }

// A visitor that sends each Cell alternative to the matching append, with std::monostate as a
// null.
struct Appender {
    parquet::Writer& writer;
    void operator()(std::monostate) const { writer.appendNull(); }
    void operator()(bool v) const { writer.appendBool(v); }
    void operator()(std::int32_t v) const { writer.appendInt32(v); }
    void operator()(std::int64_t v) const { writer.appendInt64(v); }
    void operator()(float v) const { writer.appendFloat(v); }
    void operator()(double v) const { writer.appendDouble(v); }
    void operator()(const std::string& v) const { writer.appendBytes(v.data(), v.size()); }
};

// read.mjs prints values as text; what else there is (objects of
// hyparquet's schema) compares as compact JSON.
std::string textOf(const QJsonValue& value) {
    if (value.isString()) return value.toString().toStdString();
    if (value.isBool()) return value.toBool() ? "true" : "false";
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString();
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString();
    // Any other value is printed as a number with 17 significant digits so a double keeps its
    // exact value: 0.1 gives 0.10000000000000001 and 5 gives 5. A JSON null would print 0 here, so
    // callers turn nulls into nullopt first.
    return QString::number(value.toDouble(), 'g', 17).toStdString();
}

}  // namespace

void append(parquet::Writer& writer, const Cell& cell) { std::visit(Appender{writer}, cell); }

parquet::ColumnSpec column(std::string name, parquet::PhysicalType type, parquet::LogicalType logical, bool optional,
                           int length) {
    parquet::ColumnSpec spec;
    spec.name = std::move(name);
    spec.type = type;
    spec.logical = logical;
    spec.optional = optional;
    spec.typeLength = length;
    return spec;
}

std::string decimal(std::string_view text, int scale, std::size_t width) {
    // A width of 0 means working in 16 bytes and trimming afterwards.
    std::string bytes(width == 0 ? 16 : width, '\0');
    parquet::unscaledDecimalBytes(text, scale, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    // A leading byte is trimmed only while the next byte's top bit carries the same sign. 123 is
    // 15 zero bytes then 0x7B and trims to one byte; 128 ends 0x00 0x80 and keeps both; -1, all
    // 0xFF, trims to a single 0xFF.
    while (width == 0 && bytes.size() > 1 &&
           ((bytes[0] == '\0' && (bytes[1] & 0x80) == 0) || (bytes[0] == '\xff' && (bytes[1] & 0x80) != 0)))
        bytes.erase(0, 1);
    return bytes;
}

std::string writeRows(const std::vector<parquet::ColumnSpec>& columns, const std::vector<Row>& rows,
                      const parquet::WriterOptions& options) {
    parquet::StringSink sink;
    parquet::Writer writer(sink, columns, options);
    // Cells go in column order and each row ends with endRow; any refusal by the writer throws out
    // of here.
    for (const Row& row : rows) {
        for (const Cell& cell : row) append(writer, cell);
        writer.endRow();
    }
    writer.finish();
    return sink.bytes;
}

Text field(const QJsonObject& object, const char* name) {
    const QJsonValue v = object.value(QLatin1String(name));
    // A missing field and a JSON null both give nullopt.
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    return textOf(v);
}

std::vector<std::vector<Text>> Reading::rows(const QJsonObject& reader) const {
    std::vector<std::vector<Text>> out;
    for (const QJsonValue& row : reader.value(QLatin1String("rows")).toArray()) {
        std::vector<Text> values;
        // A JSON null becomes nullopt; a reader object without "rows" gives no rows.
        for (const QJsonValue& v : row.toArray()) values.push_back(v.isNull() ? Text{} : Text{textOf(v)});
        out.push_back(std::move(values));
    }
    return out;
}

std::vector<QJsonObject> Reading::chunks(const std::string& column) const {
    std::vector<QJsonObject> out;
    for (const QJsonValue& v : duckdb.value(QLatin1String("metadata")).toArray())
        if (field(v.toObject(), "path_in_schema") == column) out.push_back(v.toObject());
    return out;
}

QJsonObject Reading::schema(const std::string& column) const {
    for (const QJsonValue& v : duckdb.value(QLatin1String("schema")).toArray())
        if (field(v.toObject(), "name") == column) return v.toObject();
    return {};
}

QJsonObject Reading::hyparquetStatistics(std::size_t rowGroup, const std::string& column) const {
    const QJsonArray groups = hyparquet.value(QLatin1String("rowGroups")).toArray();
    for (const QJsonValue& v : groups.at(static_cast<qsizetype>(rowGroup)).toObject().value(QLatin1String("columns")).toArray()) {
        const QJsonObject meta = v.toObject().value(QLatin1String("meta_data")).toObject();
        // Only the first element of the path is compared with the column name.
        if (meta.value(QLatin1String("path_in_schema")).toArray().first().toString().toStdString() == column)
            return meta.value(QLatin1String("statistics")).toObject();
    }
    return {};
}

QJsonObject Reading::hyparquetSchema(const std::string& column) const {
    for (const QJsonValue& v : hyparquet.value(QLatin1String("schema")).toArray())
        if (field(v.toObject(), "name") == column) return v.toObject();
    return {};
}

std::string readersMissing() {
    if (node().isEmpty()) return "node is not installed (scripts/test installs it)";
    // The first problem found is returned, node before the modules, so the skip message names one
    // cause.
    for (const char* module : {"@duckdb/node-api", "hyparquet", "hyparquet-compressors", "nodejs-polars"})
        if (!QDir(kReaders + QStringLiteral("/node_modules/") + QLatin1String(module)).exists())
            return std::string("the reader ") + module + " is not installed (scripts/install-test-readers installs it)";
    return {};
}

Reading readBack(const std::string& bytes) {
    // The temporary directory and its file are removed when dir goes out of scope, after node has
    // finished.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.parquet"));
    QFile file(path);
    // A failed write is recorded, but the reader still runs.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                                                static_cast<qint64>(bytes.size()))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    file.close();
    QProcess reader;
    reader.start(node(), {kReaders + QStringLiteral("/read.mjs"), path});
    // Waits up to 90 seconds; a timeout or a nonzero exit fails the test and returns an empty
    // Reading with no rows.
    if (!reader.waitForFinished(90000) || reader.exitCode() != 0) {
        ADD_FAILURE() << "read.mjs failed: " << reader.readAllStandardError().toStdString();
        return {};
    }
    const QJsonObject both = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    // A key missing from the output gives an empty object for that reader.
    return {both.value(QLatin1String("duckdb")).toObject(), both.value(QLatin1String("hyparquet")).toObject(),
            both.value(QLatin1String("polars")).toObject()};
}

}  // namespace parquettest
