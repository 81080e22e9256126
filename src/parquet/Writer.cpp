/*
 * Routes each appended value to the column at cursor_ and checks its type, length or nullability
 * before anything changes. It also adds the value's unencoded size to groupBytes_. endRow resets
 * the cursor and closes the row group once the row or byte limit is reached. Closing asks every
 * ColumnWriter to finish its chunk, then hands the pipeline a task that writes the pages and
 * records the group's metadata. finish closes the last group, drains the pipeline and writes the
 * footer. Any exception from column work passes through guarded, which marks the writer Failed so
 * every later call throws.
 */
#include "parquet/Writer.h"

#include "parquet/ColumnWriter.h"
#include "parquet/LittleEndian.h"
#include "parquet/Metadata.h"
#include "parquet/Output.h"
#include "parquet/PagePipeline.h"
#include "parquet/WriteError.h"

#include <bit>
#include <limits>
#include <string>

namespace parquet {
namespace {

static_assert(std::endian::native == std::endian::little, "values are copied as the file stores them: little-endian");

// These four bytes open the file, written by the constructor, and close it, after the footer
// length.
constexpr char kMagic[4] = {'P', 'A', 'R', '1'};

const char* typeName(PhysicalType type) {
    switch (type) {
    case PhysicalType::Boolean: return "BOOLEAN";
    case PhysicalType::Int32: return "INT32";
    case PhysicalType::Int64: return "INT64";
    case PhysicalType::Float: return "FLOAT";
    case PhysicalType::Double: return "DOUBLE";
    case PhysicalType::ByteArray: return "BYTE_ARRAY";
    case PhysicalType::FixedLenByteArray: return "FIXED_LEN_BYTE_ARRAY";
    }
    // Reached only for a value outside the enum's named cases.
    return "?";
}

std::string columnText(const ColumnSpec& spec) { return "column \"" + spec.name + "\" (" + typeName(spec.type) + ")"; }

}  // namespace

Writer::Writer(ByteSink& sink, std::vector<ColumnSpec> columns, WriterOptions options)
    : options_(std::move(options)), specs_(std::move(columns)), out_(std::make_unique<Output>(sink)) {
    if (specs_.empty()) throw WriteError("A file needs at least one column");
    for (const ColumnSpec& spec : specs_) validate(spec);
    if (options_.rowGroupRows == 0 || options_.rowGroupBytes == 0 || options_.pageRows == 0 || options_.pageBytes == 0)
        throw WriteError("Row group and page limits must be above 0");
    pipeline_ = std::make_unique<PagePipeline>(options_.compression, options_.compressionLevel,
                                               options_.backgroundCompression);
    // Page buffers kept for every column must not outweigh a row group.
    const bool keepMemory = specs_.size() * options_.pageBytes <= options_.rowGroupBytes;
    columns_.reserve(specs_.size());
    for (const ColumnSpec& spec : specs_)
        columns_.push_back(std::make_unique<ColumnWriter>(spec, options_, *pipeline_, keepMemory));
    // The magic goes out first, so the first row group's pages start at offset 4.
    out_->write(kMagic, sizeof kMagic);
    // open_ equals the column count, so nextColumn accepts cursor_ from 0 to n-1.
    open_ = columns_.size();
}

Writer::~Writer() {
    // The compression thread stops before the chunks it fills go away.
    pipeline_.reset();
}

void Writer::requireOpen(const char* call) const {
    if (state_ == State::Finished) throw WriteError(std::string(call) + ": the file is already finished");
    if (state_ == State::Failed) throw WriteError(std::string(call) + ": the writer stopped at an earlier failure");
}

ColumnWriter& Writer::nextColumn(const char* call) {
    // cursor_ reaches open_ either when the row is full or when open_ is 0 after finish or a
    // failure. requireOpen reports the closed state first; otherwise, with 3 columns and cursor_
    // at 3, the message says the row already has its 3 values.
    if (cursor_ >= open_) {
        requireOpen(call);
        throw WriteError(std::string(call) + ": the row already has its " + std::to_string(columns_.size()) + " values");
    }
    return *columns_[cursor_];
}

ColumnWriter& Writer::next(PhysicalType type, const char* call) {
    ColumnWriter& column = nextColumn(call);
    // A type mismatch throws before the column is touched, so the writer stays usable.
    if (column.spec().type != type) throw WriteError(std::string(call) + " does not fit " + columnText(column.spec()));
    return column;
}

// A failure inside a column (the pipeline's, the sink's) leaves its pages
// half made: nothing more may be written.
template <typename Add>
void Writer::guarded(Add add) {
    try {
        add();
    } catch (...) {
        state_ = State::Failed;
        // With open_ at 0, every later append reaches requireOpen in nextColumn and throws the
        // failure message.
        open_ = 0;
        throw;
    }
}

void Writer::appendNull() {
    ColumnWriter& column = nextColumn("appendNull");
    if (!column.spec().optional) throw WriteError("appendNull: " + columnText(column.spec()) + " is required");
    guarded([&] { column.addNull(); });
    // The cursor moves only after the column accepted the value; a throw leaves it where it was.
    ++cursor_;
}

void Writer::appendBool(bool value) {
    ColumnWriter& column = next(PhysicalType::Boolean, "appendBool");
    guarded([&] { column.addBool(value); });
    // Nulls add nothing to groupBytes_; each boolean counts as one byte.
    groupBytes_ += 1;
    ++cursor_;
}

void Writer::appendInt32(std::int32_t value) {
    ColumnWriter& column = next(PhysicalType::Int32, "appendInt32");
    guarded([&] { column.addInt32(value); });
    groupBytes_ += sizeof value;
    ++cursor_;
}

void Writer::appendInt64(std::int64_t value) {
    ColumnWriter& column = next(PhysicalType::Int64, "appendInt64");
    guarded([&] { column.addInt64(value); });
    groupBytes_ += sizeof value;
    ++cursor_;
}

void Writer::appendFloat(float value) {
    ColumnWriter& column = next(PhysicalType::Float, "appendFloat");
    guarded([&] { column.addFloat(value); });
    groupBytes_ += sizeof value;
    ++cursor_;
}

void Writer::appendDouble(double value) {
    ColumnWriter& column = next(PhysicalType::Double, "appendDouble");
    guarded([&] { column.addDouble(value); });
    groupBytes_ += sizeof value;
    ++cursor_;
}

void Writer::appendBytes(const void* data, std::size_t size) {
    ColumnWriter& column = nextColumn("appendBytes");
    const ColumnSpec& spec = column.spec();
    if (spec.type == PhysicalType::FixedLenByteArray) {
        // A fixed-length column takes exactly typeLength bytes, no fewer and no more.
        if (size != static_cast<std::size_t>(spec.typeLength))
            throw WriteError("appendBytes: " + columnText(spec) + " takes " + std::to_string(spec.typeLength) +
                        " bytes, not " + std::to_string(size));
    } else if (spec.type == PhysicalType::ByteArray) {
        // The limit is 2^31-1 bytes, the largest int32.
        if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw WriteError("appendBytes: a value of " + columnText(spec) + " is over 2 GiB");
    } else {
        throw WriteError("appendBytes does not fit " + columnText(spec));
    }
    // An empty value may come without a buffer; the encoders compare and
    // copy from wherever it points.
    static const std::uint8_t empty = 0;
    const auto* bytes = size == 0 ? &empty : static_cast<const std::uint8_t*>(data);
    guarded([&] { column.addBytes(bytes, size); });
    // Each value counts 4 bytes beyond its size, so a 10-byte value adds 14, fixed-length or not.
    groupBytes_ += size + 4;
    ++cursor_;
}

void Writer::endRow() {
    // The check covers both a short row and a writer that is no longer Open; requireOpen throws
    // for the latter, and the count message covers the former.
    if (cursor_ != columns_.size() || state_ != State::Open) {
        requireOpen("endRow");
        throw WriteError("endRow: the row has " + std::to_string(cursor_) + " of its " + std::to_string(columns_.size()) +
                    " values");
    }
    cursor_ = 0;
    ++rows_;
    // groupRows_ grows before the test, so with rowGroupRows at 1000 the 1000th row closes the
    // group; the byte limit can close it sooner.
    if (++groupRows_ >= options_.rowGroupRows || groupBytes_ >= options_.rowGroupBytes)
        guarded([&] { closeRowGroup(); });
}

void Writer::finish() {
    requireOpen("finish");
    if (cursor_ != 0)
        throw WriteError("finish: the last row has " + std::to_string(cursor_) + " of its " +
                    std::to_string(columns_.size()) + " values and no endRow()");
    guarded([&] {
        // Skipped when no row came since the last close, so no empty row group is written. A file
        // with no rows gets a footer with no groups.
        if (groupRows_ > 0) closeRowGroup();
        // Every submitted task must have run and appended to rowGroups_ before the footer lists
        // them.
        pipeline_->drain();
        writeFooter();
    });
    // Reached only when guarded did not throw.
    state_ = State::Finished;
    open_ = 0;
}

// The row group is written once its last pages are in: at once, or by the
// pipeline's thread while the next rows are encoded.
void Writer::closeRowGroup() {
    RowGroupMeta group;
    group.numRows = static_cast<std::int64_t>(groupRows_);
    group.columns.reserve(columns_.size());
    // group.columns[i] is the chunk of columns_[i]; the task pairs them by that index.
    for (auto& column : columns_) group.columns.push_back(column->finishChunk());
    // group is captured by copy, so the task keeps its metadata after groupRows_ and groupBytes_
    // are reset below.
    pipeline_->submitTask([this, group]() mutable {
        // The offset is read inside the task, where the pages are actually written.
        group.fileOffset = out_->offset();
        for (std::size_t i = 0; i < columns_.size(); ++i) columns_[i]->pages().writeTo(*out_, group.columns[i]);
        rowGroups_.push_back(std::move(group));
    });
    groupRows_ = 0;
    groupBytes_ = 0;
}

void Writer::writeFooter() {
    const std::string footer =
        serializeFooter({specs_, options_.compression, rowGroups_, rows_, options_.createdBy, options_.keyValues});
    out_->write(footer.data(), footer.size());
    std::uint8_t length[4];
    // The footer length as four little-endian bytes, followed by the magic, ends the file; a
    // reader finds the footer from these last 8 bytes.
    putU32(length, static_cast<std::uint32_t>(footer.size()));
    out_->write(length, sizeof length);
    out_->write(kMagic, sizeof kMagic);
}

}  // namespace parquet
