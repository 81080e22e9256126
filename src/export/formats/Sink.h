#pragma once

#include "db/Column.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace exporter {

struct FormattedRows;

// What a sink counted of the values it wrote, where a reader of the file
// would not find them as they were read; added up over the chunks of rows
// formatted apart.
struct ValueCounts {
    long long ambiguous = 0;       // written so that a reader could misread them
    long long replacedBytes = 0;   // bytes that were not UTF-8, written as U+FFFD
    long long nonFinite = 0;       // floating-point values that are no number, written as null

    ValueCounts& operator+=(const ValueCounts& other) {
        ambiguous += other.ambiguous;
        replacedBytes += other.replacedBytes;
        nonFinite += other.nonFinite;
        return *this;
    }
};

class RowsMerger;

// One file type: what the rows of a result become in the output. Made for
// the result's columns; called on the thread that reads the rows.
class Sink {
public:
    virtual ~Sink() = default;

    // Before anything else: what the file begins with (a byte-order mark).
    virtual void start() = 0;
    // The line or row of column names.
    virtual void header() = 0;
    // One row: per column a pointer to its bytes (null for NULL) and their
    // length, as the database library holds them.
    virtual void row(const char* const* values, const unsigned long* lengths) = 0;
    // After the last row: whatever closes the file's content.
    virtual void finish() = 0;

    // The bytes a part of a split file counts, where they are not the
    // file's own (a workbook, which its library writes): -1 for the file's.
    virtual long long partBytes() const { return -1; }
    virtual ValueCounts counts() const { return {}; }
    // What the finished file holds differently from the values read, one
    // sentence each.
    virtual QStringList warnings() const { return {}; }
    // The file's sink of a type that declares a chunk formatter
    // (FileTypeSpec::chunkFormatter) takes the chunks it formatted; none
    // for any other.
    virtual RowsMerger* merger() { return nullptr; }
};

// What a file's sink does with rows that its type's chunk formatter
// formatted on a reading thread: puts them in their place in the file.
class RowsMerger {
public:
    virtual ~RowsMerger() = default;
    // Rows [first, last) of a chunk.
    virtual void formatted(const FormattedRows& rows, std::size_t first, std::size_t last) = 0;
    // What the chunk's formatter counted of its rows.
    virtual void absorb(const ValueCounts& counts) { (void)counts; }
};

// The column names of a result, in result order.
QStringList columnNames(const std::vector<db::Column>& columns);
// Throws core::Failure when two columns share a name, naming it; `why`
// says what needs them to differ.
void requireDistinctNames(const std::vector<db::Column>& columns, const QString& why);

}  // namespace exporter
