#pragma once

#include "db/Column.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace exporter {

struct FormattedRows;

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
    // Rows [first, last) of a chunk that the type's chunk sink formatted on
    // another thread (FileTypeSpec::makeChunkSink), in their place in the
    // file.
    virtual void formatted(const FormattedRows& rows, std::size_t first, std::size_t last) = 0;
    // Takes over what a chunk sink of the same type counted of the rows it
    // formatted (values a reader could misread, values changed).
    virtual void absorb(const Sink& chunk) { (void)chunk; }
    // The bytes a part of a split file counts, where they are not the
    // file's own (a workbook, which its library writes): -1 for the file's.
    virtual long long partBytes() const { return -1; }

    // Values written so that a reader of the file could misread them.
    virtual long long ambiguousValues() const { return 0; }
    // What the finished file holds differently from the values read, one
    // sentence each.
    virtual QStringList warnings() const { return {}; }
};

// The column names of a result, in result order.
QStringList columnNames(const std::vector<db::Column>& columns);

}  // namespace exporter
