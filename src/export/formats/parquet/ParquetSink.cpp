/*
 * Writes result rows into a Parquet file through parquet::Writer, which hands its bytes to the
 * output buffer via OutputBytes. The constructor builds the column specs and the writer. row
 * converts each value's server text by its ParquetValue tag, appends it and then ends the row, and
 * finish closes the file. Chunks formatted on reading threads arrive as raw rows and are replayed
 * through row in order. A value that cannot be stored throws a Failure naming the column and the
 * row, and writer errors become file failures. Text bytes that are not UTF-8 are replaced and
 * counted for warnings.
 */
#include "export/formats/parquet/ParquetSink.h"

#include "core/Failure.h"
#include "export/formats/Encoding.h"
#include "export/output/OutputBuffer.h"
#include "export/formats/RawRowSink.h"
#include "export/formats/ServerText.h"
#include "parquet/Decimal.h"
#include "parquet/WriteError.h"
#include "parquet/Writer.h"

#include <QLocale>

#include <cstring>

namespace exporter {
namespace {

parquet::Compression codecOf(ColumnCompression c) {
    switch (c) {
        case ColumnCompression::None: return parquet::Compression::Uncompressed;
        case ColumnCompression::Snappy: return parquet::Compression::Snappy;
        case ColumnCompression::Gzip: return parquet::Compression::Gzip;
        // Zstd leaves the switch and reaches the return below, which also catches any value the
        // switch does not list.
        case ColumnCompression::Zstd: break;
    }
    return parquet::Compression::Zstd;
}

// The writer's own failures (a codec that fails) are the file's.
core::Failure writerFailure(const parquet::WriteError& e) {
    // The writer's message is reported as an I/O error (EIO) of the file.
    return core::Failure(core::fileError(EIO),
                         QStringLiteral("Writing the Parquet file failed: ") + QString::fromUtf8(e.what()) +
                             QLatin1Char('.'));
}

// The length of the text's first stretch of plain ASCII, eight bytes at a time.
std::size_t asciiPrefix(const char* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        // A byte with its top bit set stops the eight-byte steps, and the byte loop then finds the
        // exact position: "abcdefgé" gives 7.
        if ((word & 0x8080808080808080ULL) != 0) break;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    return i;
}

// A value's text in a message: the server's digits and signs.
QString latin1(std::string_view v) { return QString::fromLatin1(v.data(), static_cast<qsizetype>(v.size())); }

// Both %1 markers are replaced with the column name when the message is built.
const QString kAsText = QStringLiteral("export the column as text through a query of your own (CAST(`%1` AS CHAR) AS "
                                       "`%1`), or leave such rows out with a condition");

}  // namespace

void OutputBytes::write(const void* data, std::size_t size) { out_.append(static_cast<const char*>(data), size); }

parquet::WriterOptions parquetOptions(const FormatOptions& format) {
    parquet::WriterOptions options;
    options.compression = codecOf(format.columnCompression);
    options.compressionLevel = format.columnCompressionLevel;
    options.createdBy = "stavrix-export";
    options.encodings = format.parquetEncoding == ParquetEncoding::Plain ? parquet::ValueEncodings::Plain
                                                                          : parquet::ValueEncodings::Auto;
    // Zero or negative sizes leave the writer's own defaults in place.
    if (format.tuning.rowGroupRows > 0) options.rowGroupRows = format.tuning.rowGroupRows;
    if (format.rowGroupBytes > 0) options.rowGroupBytes = format.rowGroupBytes;
    if (format.pageBytes > 0) options.pageBytes = format.pageBytes;
    // Inline by default: the server and the reading keep a second core busy,
    // and a compression thread beside them measured slower (bench/run --parquet).
    options.backgroundCompression = format.tuning.pagesOnThread;
    return options;
}

ParquetSink::ParquetSink(OutputBuffer& out, const std::vector<db::Column>& columns, const FormatOptions& format)
    : bytes_(out) {
    requireDistinctNames(columns, QStringLiteral("the columns of a Parquet file must differ"));
    std::vector<parquet::ColumnSpec> specs;
    for (const db::Column& c : columns) {
        columns_.push_back(parquetColumn(c));
        // The spec is copied for the writer, while columns_ keeps its own copy for row, put and
        // refuse.
        specs.push_back(columns_.back().spec);
    }
    try {
        writer_ = std::make_unique<parquet::Writer>(bytes_, std::move(specs), parquetOptions(format));
    } catch (const parquet::WriteError& e) {
        // A result the format cannot describe: no columns, a column without a name.
        throw core::Failure(core::ValueError::NotWritable,
                            QStringLiteral("These rows cannot be a Parquet file: ") + QString::fromUtf8(e.what()) +
                                QLatin1Char('.'));
    }
}

ParquetSink::~ParquetSink() = default;

// The chunk formatter for this type is RawRowSink, so a chunk holds raw rows. replayRawRows turns
// them back into calls to row on this sink.
void ParquetSink::formatted(const FormattedRows& rows, std::size_t first, std::size_t last) {
    replayRawRows(rows, first, last, columns_.size(), *this);
}

void ParquetSink::row(const char* const* values, const unsigned long* lengths) {
    try {
        // column_ is a member so that refuse can name the column being written when it throws.
        for (column_ = 0; column_ < columns_.size(); ++column_) {
            if (values[column_] == nullptr) {
                if (!columns_[column_].spec.optional)
                    refuse({}, QStringLiteral("is NULL, in a column the server says holds no NULL"));
                writer_->appendNull();
            } else {
                put(columns_[column_], std::string_view(values[column_], lengths[column_]));
                // valueBytes_ adds up the server's bytes of non-NULL values only.
                valueBytes_ += static_cast<long long>(lengths[column_]);
            }
        }
        writer_->endRow();
    } catch (const parquet::WriteError& e) {
        throw writerFailure(e);
    }
    // rows_ grows only after a complete row, so refuse reports rows_ + 1, the one-based row being
    // written.
    ++rows_;
}

void ParquetSink::put(const ParquetColumn& c, std::string_view v) {
    switch (c.value) {
        case ParquetValue::Boolean: return writer_->appendBool(bitValue(v) != 0);
        case ParquetValue::Integer:
        case ParquetValue::Integer64: return integer(c, v);
        case ParquetValue::Bits:
            if (c.spec.type == parquet::PhysicalType::Int64)
                return writer_->appendInt64(static_cast<std::int64_t>(bitValue(v)));
            // A BIT of up to 32 bits is cast through unsigned, so its bit pattern is kept in the
            // INT32.
            return writer_->appendInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(bitValue(v))));
        case ParquetValue::Decimal:
        case ParquetValue::WideDecimal: return decimal(c, v);
        case ParquetValue::Float:
            // Text that numberOf rejects falls out of the switch to the general refusal at the
            // end.
            if (const auto f = numberOf<float>(v)) return writer_->appendFloat(*f);
            break;
        case ParquetValue::Double:
            if (const auto d = numberOf<double>(v)) return writer_->appendDouble(*d);
            break;
        case ParquetValue::Date:
            if (const auto days = daysOfDate(v)) return writer_->appendInt32(*days);
            // refuse always throws, so control never falls into the next case.
            refuse(latin1(v),
                   QStringLiteral("is no day of the calendar, which a Parquet DATE holds (a zero date, month or day)"));
        case ParquetValue::DateTime:
            if (const auto micros = microsOfDateTime(v)) return writer_->appendInt64(*micros);
            refuse(latin1(v),
                   QStringLiteral("is no instant of the calendar, which a Parquet TIMESTAMP holds (a zero date, "
                                  "month or day)"));
        case ParquetValue::Time:
            if (const auto micros = microsOfTime(v)) return writer_->appendInt64(*micros);
            // A time with a bad layout or more than 838 hours falls through to the general
            // refusal.
            break;
        case ParquetValue::Text: return text(v);
        case ParquetValue::Bytes: return writer_->appendBytes(v.data(), v.size());
        case ParquetValue::Geometry: return geometry(v);
    }
    refuse(latin1(v), QStringLiteral("is not a value of the column's type"));
}

void ParquetSink::decimal(const ParquetColumn& c, std::string_view v) {
    // Sixteen bytes hold the widest DECIMAL, 38 digits.
    std::uint8_t bytes[16];
    std::int64_t unscaled = 0;
    bool fits = true;
    try {
        if (c.value == ParquetValue::WideDecimal)
            parquet::unscaledDecimalBytes(v, c.scale, bytes, static_cast<std::size_t>(c.bytes));
        else
            unscaled = parquet::unscaledDecimal(v, c.scale);
    } catch (const parquet::WriteError&) {
        // A WriteError from the decimal parsers becomes the refusal below, so no writer error
        // escapes from here.
        fits = false;
    }
    const bool int32 = c.spec.type == parquet::PhysicalType::Int32;
    // INT32 columns get a second range check on the 64-bit unscaled result before it is narrowed.
    if (!fits || (int32 && (unscaled < INT32_MIN || unscaled > INT32_MAX)))
        refuse(latin1(v), QStringLiteral("does not fit the column's DECIMAL(%1,%2)")
                              .arg(c.spec.logical.precision)
                              .arg(c.spec.logical.scale));
    if (c.value == ParquetValue::WideDecimal) return writer_->appendBytes(bytes, static_cast<std::size_t>(c.bytes));
    if (int32) return writer_->appendInt32(static_cast<std::int32_t>(unscaled));
    writer_->appendInt64(unscaled);
}

void ParquetSink::integer(const ParquetColumn& c, std::string_view v) {
    if (c.value == ParquetValue::Integer64) {
        if (c.isUnsigned) {
            // Unsigned BIGINT is stored as its bit pattern: 18446744073709551615 goes in as -1,
            // which the unsigned logical type reads back.
            if (const auto u = numberOf<std::uint64_t>(v)) return writer_->appendInt64(static_cast<std::int64_t>(*u));
        } else if (const auto s = numberOf<std::int64_t>(v)) {
            return writer_->appendInt64(*s);
        }
    } else if (const auto n = numberOf<long long>(v); n && *n >= c.lowest && *n <= c.highest) {
        // An unsigned 32-bit value goes in as its bits; readers see the sign the logical type gives.
        return writer_->appendInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(*n)));
    }
    // This is reached by text that is not a number and by numbers outside the range or type.
    refuse(latin1(v),
           QStringLiteral("does not fit the column's %1-bit integer").arg(c.spec.logical.bitWidth));
}

// Text must be UTF-8: bytes that are not become U+FFFD, counted.
void ParquetSink::text(std::string_view v) {
    const char* p = v.data();
    const std::size_t n = v.size();
    // The first pass skips ASCII runs and valid sequences. If the whole value is valid it goes to
    // the writer without a copy.
    std::size_t i = asciiPrefix(p, n);
    while (i < n) {
        const std::size_t len = utf8SequenceLength(reinterpret_cast<const unsigned char*>(p + i), n - i);
        // The loop stops at the first invalid byte, and i marks it.
        if (len == 0) break;
        i += len;
        i += asciiPrefix(p + i, n - i);
    }
    if (i == n) return writer_->appendBytes(p, n);
    // The second pass copies the valid prefix into scratch_ and repairs from i onward, each bad
    // byte becoming one U+FFFD.
    scratch_.assign(p, i);
    while (i < n) {
        const std::size_t len = utf8SequenceLength(reinterpret_cast<const unsigned char*>(p + i), n - i);
        if (len == 0) {
            scratch_.append(kReplacement);
            ++replaced_;
            ++i;
        } else {
            scratch_.append(p + i, len);
            i += len;
        }
    }
    writer_->appendBytes(scratch_.data(), scratch_.size());
}

// The server keeps a geometry as its SRID (four bytes, little-endian) and
// then its WKB. WKB has no place for the SRID: only SRID 0, "none", goes
// without saying.
void ParquetSink::geometry(std::string_view v) {
    std::uint32_t srid = 0;
    if (v.size() >= 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(v.data());
        // The SRID is read byte by byte as little-endian whatever the host's order: bytes E6 10 00
        // 00 give 4326.
        srid = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    if (v.size() < 4 || srid != 0)
        refuse({}, QStringLiteral("has the SRID %1, which its WKB in a Parquet file does not hold").arg(srid),
               QStringLiteral("export ST_AsBinary(`%1`) and ST_SRID(`%1`) through a query of your own"));
    // Only SRID 0 reaches this line. The four SRID bytes are dropped and the rest is written as
    // WKB.
    writer_->appendBytes(v.data() + 4, v.size() - 4);
}

void ParquetSink::refuse(const QString& value, const QString& why, const QString& remedy) const {
    const QString name = QString::fromStdString(columns_[column_].spec.name);
    // The callers pass {} for a value they do not show, and a null QString leaves the quoted value
    // out of the message.
    const QString shown = value.isNull() ? QString() : QStringLiteral(" \"") + value + QLatin1Char('"');
    throw core::Failure(core::ValueError::NotWritable,
                        QStringLiteral("The value%1 of column \"%2\" in row %3 %4. Nothing was written: %5.")
                            .arg(shown, name, QLocale(QLocale::English).toString(rows_ + 1), why,
                                 (remedy.isEmpty() ? kAsText : remedy).arg(name)));
}

void ParquetSink::finish() {
    try {
        // Writer failures while closing become file failures, as they do in row.
        writer_->finish();
    } catch (const parquet::WriteError& e) {
        throw writerFailure(e);
    }
}

QStringList ParquetSink::warnings() const {
    QStringList w;
    // Only replaced bytes produce a warning here.
    if (replaced_ > 0)
        w << QString::number(replaced_) +
                 QStringLiteral(" bytes of text that were not UTF-8 were written as the replacement character U+FFFD.");
    return w;
}

}  // namespace exporter
