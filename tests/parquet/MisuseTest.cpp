/*
 * Checks that the Parquet writer refuses misuse with exact messages: column specs and options it
 * cannot work with at construction, values appended out of place, and calls made after finishing
 * or after a failed sink write. errorOf catches each refusal as text so the tests can compare it.
 * The misplaced-value test then reads the file back with the external readers to show that only
 * the accepted values reached it. FullSink throws once its byte budget is used up, so a write
 * failure can be caused whenever a test needs one.
 */
#include "ReadBack.h"

#include "parquet/ByteSink.h"
#include "parquet/WriteError.h"

#include <functional>

namespace {

using parquet::ColumnSpec;
using parquet::Compression;
using parquet::LogicalType;
using parquet::PhysicalType;
using parquet::TimeUnit;
using parquet::Writer;
using parquet::WriterOptions;
using parquettest::column;

// The message of what `call` throws, or "no error".
std::string errorOf(const std::function<void()>& call) {
    // Only std::exception and its subclasses are caught; anything else thrown leaves the test.
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    // Tests compare against this text, and the failed-write loop also uses it to decide whether to
    // go on.
    return "no error";
}

TEST(ParquetMisuse, ColumnsTheFormatCannotHoldAreRefused) {
    using L = LogicalType;
    using P = PhysicalType;
    const std::string noFit = "its logical type cannot be stored in its physical type";
    struct Case {
        ColumnSpec spec;
        std::string message;
    };
    // Each spec follows a valid column "ok", so the messages show that the error names the faulty
    // column and not just the first one. For example, DECIMAL(10,2) in INT32 is refused because
    // INT32 holds at most 9 digits, and a one-byte fixed array holds at most 2.
    const std::vector<Case> cases = {
        {column("", P::Int32), "A column needs a name"},
        {column("f", P::FixedLenByteArray), "Column \"f\": a fixed-length byte array needs a length above 0"},
        {column("i", P::Int32, {}, true, 4), "Column \"i\": only a fixed-length byte array has a length"},
        {column("s", P::Int32, L::string()), "Column \"s\": " + noFit},
        {column("j", P::FixedLenByteArray, L::json(), true, 4), "Column \"j\": " + noFit},
        {column("d", P::Int64, L::date()), "Column \"d\": " + noFit},
        {column("t", P::Int64, L::time(TimeUnit::Millis, true)), "Column \"t\": " + noFit},
        {column("t", P::Int32, L::time(TimeUnit::Micros, false)), "Column \"t\": " + noFit},
        {column("ts", P::Int32, L::timestamp(TimeUnit::Micros, false)), "Column \"ts\": " + noFit},
        {column("n", P::Int32, L::integer(64, true)), "Column \"n\": " + noFit},
        {column("n", P::Int64, L::integer(32, false)), "Column \"n\": " + noFit},
        {column("n", P::Int32, L::integer(12, true)), "Column \"n\": an INTEGER has 8, 16, 32 or 64 bits, not 12"},
        {column("d", P::Int32, L::decimal(10, 2)),
         "Column \"d\": DECIMAL precision 10 does not fit its physical type (at most 9)"},
        {column("d", P::Int64, L::decimal(19, 0)),
         "Column \"d\": DECIMAL precision 19 does not fit its physical type (at most 18)"},
        {column("d", P::FixedLenByteArray, L::decimal(39, 0), true, 16),
         "Column \"d\": DECIMAL precision 39 does not fit its physical type (at most 38)"},
        {column("d", P::FixedLenByteArray, L::decimal(3, 0), true, 1),
         "Column \"d\": DECIMAL precision 3 does not fit its physical type (at most 2)"},
        {column("d", P::Int32, L::decimal(5, 6)), "Column \"d\": DECIMAL scale 6 is not between 0 and the precision"},
        {column("d", P::Double, L::decimal(5, 2)), "Column \"d\": a DECIMAL is stored as INT32, INT64 or a byte array"},
    };
    for (const Case& c : cases) {
        parquet::StringSink sink;
        // The Writer is a temporary built and dropped inside the lambda; only its constructor's
        // checks are under test.
        EXPECT_EQ(errorOf([&] { Writer(sink, {column("ok", P::Int32), c.spec}); }), c.message);
        // An empty sink shows the spec is checked before any byte is written.
        EXPECT_TRUE(sink.bytes.empty()) << c.message;
    }
}

TEST(ParquetMisuse, OptionsAWriterCannotWorkWithAreRefused) {
    struct Case {
        std::function<void(WriterOptions&)> change;
        std::string message;
    };
    // The message of the third case names zstd for the default options, so that case changes only
    // the level; the fourth switches to gzip, where level 10 is refused the same way.
    const std::vector<Case> cases = {
        {[](WriterOptions& o) { o.rowGroupRows = 0; }, "Row group and page limits must be above 0"},
        {[](WriterOptions& o) { o.pageBytes = 0; }, "Row group and page limits must be above 0"},
        {[](WriterOptions& o) { o.compressionLevel = 99; }, "zstd has no compression level 99"},
        {[](WriterOptions& o) {
             o.compression = Compression::Gzip;
             o.compressionLevel = 10;
         },
         "gzip has no compression level 10"},
    };
    for (const Case& c : cases) {
        WriterOptions options;
        c.change(options);
        parquet::StringSink sink;
        EXPECT_EQ(errorOf([&] { Writer(sink, {column("id", PhysicalType::Int32)}, options); }), c.message);
    }
    parquet::StringSink sink;
    // An empty column list is refused even with default options.
    EXPECT_EQ(errorOf([&] { Writer(sink, {}); }), "A file needs at least one column");
}

// Each mistake throws before it changes anything: the writer goes on and
// the file holds only what was right.
TEST(ParquetMisuse, MisplacedValuesThrowAndChangeNothing) {
    parquet::StringSink sink;
    // id is a required INT64, name an optional string and code an optional two-byte fixed array;
    // values are taken in this column order.
    Writer w(sink, {column("id", PhysicalType::Int64, {}, false), column("name", PhysicalType::ByteArray, LogicalType::string()),
                    column("code", PhysicalType::FixedLenByteArray, {}, true, 2)});
    // Both refusals leave the row empty, so the next appendInt64 still lands in id.
    EXPECT_EQ(errorOf([&] { w.appendNull(); }), "appendNull: column \"id\" (INT64) is required");
    EXPECT_EQ(errorOf([&] { w.appendInt32(1); }), "appendInt32 does not fit column \"id\" (INT64)");
    w.appendInt64(1);
    EXPECT_EQ(errorOf([&] { w.appendBool(true); }), "appendBool does not fit column \"name\" (BYTE_ARRAY)");
    // The row holds only id here: the refused appendBool did not move on to the next column.
    EXPECT_EQ(errorOf([&] { w.endRow(); }), "endRow: the row has 1 of its 3 values");
    w.appendBytes("x", 1);
    // A wrong length is refused without taking the value, so the row keeps 2 of its 3 values, as
    // finish then reports.
    EXPECT_EQ(errorOf([&] { w.appendBytes("abc", 3); }),
              "appendBytes: column \"code\" (FIXED_LEN_BYTE_ARRAY) takes 2 bytes, not 3");
    EXPECT_EQ(errorOf([&] { w.appendDouble(1); }), "appendDouble does not fit column \"code\" (FIXED_LEN_BYTE_ARRAY)");
    EXPECT_EQ(errorOf([&] { w.finish(); }), "finish: the last row has 2 of its 3 values and no endRow()");
    w.appendBytes("ab", 2);
    // With all three values present, only endRow is accepted.
    EXPECT_EQ(errorOf([&] { w.appendInt64(5); }), "appendInt64: the row already has its 3 values");
    w.endRow();
    w.finish();
    // Only the one complete row counts; none of the refused calls added a row.
    EXPECT_EQ(w.rows(), 1);
    // After finish, every call that would change the file is refused, finish included.
    EXPECT_EQ(errorOf([&] { w.appendInt64(1); }), "appendInt64: the file is already finished");
    EXPECT_EQ(errorOf([&] { w.endRow(); }), "endRow: the file is already finished");
    EXPECT_EQ(errorOf([&] { w.finish(); }), "finish: the file is already finished");

    // The writer checks above run even without the readers; only the read-back part is skipped.
    if (!parquettest::readersMissing().empty()) GTEST_SKIP() << parquettest::readersMissing();
    const auto reading = parquettest::readBack(sink.bytes);
    EXPECT_READ(reading);
    // The single row, with the fixed-length bytes "ab" shown by DuckDB as "x6162", shows that no
    // refused value reached the file.
    EXPECT_EQ(reading.duckdbRows(), (std::vector<std::vector<parquettest::Text>>{{"1", "x", "x6162"}}));
}

// A sink that refuses to take more than it has room for.
class FullSink : public parquet::ByteSink {
public:
    // room is the total number of bytes the sink will take over its whole life.
    explicit FullSink(std::size_t room) : room_(room) {}
    void write(const void*, std::size_t size) override {
        // A write that does not fit takes nothing and throws the device-full text, which the test
        // expects the writer to pass on unchanged.
        if (size > room_) throw std::runtime_error("No space left on device");
        room_ -= size;
    }

private:
    std::size_t room_;
};

// Inline, the row that fills the first row group meets the failure; with
// compression beside, the call after the row group was handed over does.
TEST(ParquetMisuse, FailedWriteStopsTheWriter) {
    // Both compression modes must end in the same stopped state, though the failure comes out of a
    // different call in each.
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "compressing beside" : "compressing inline");
        // The sink takes 200 bytes in all, and rowGroupRows of 10 closes a row group every ten
        // rows.
        FullSink sink(200);
        WriterOptions options;
        options.rowGroupRows = 10;
        options.backgroundCompression = background;
        Writer w(sink, {column("id", PhysicalType::Int64), column("text", PhysicalType::ByteArray)}, options);
        std::string failure = "no error";
        // The loop stops at the first call that throws; the cap of 100 rows ends it if none does.
        for (int i = 0; i < 100 && failure == "no error"; ++i) {
            failure = errorOf([&] {
                w.appendInt64(i);
                w.appendBytes("a longer text that fills the sink", 33);
                w.endRow();
            });
        }
        // If no row failed, the failure is expected to come out of finish.
        if (failure == "no error") failure = errorOf([&] { w.finish(); });
        EXPECT_EQ(failure, "No space left on device");
        // Inline, rows() is expected to be 10: the row that completed the first group is counted
        // even though writing the group failed.
        if (!background) {
            EXPECT_EQ(w.rows(), 10);
        }
        // Once a sink write has failed, later calls are refused with this message instead of
        // writing again.
        EXPECT_EQ(errorOf([&] { w.appendInt64(1); }), "appendInt64: the writer stopped at an earlier failure");
        EXPECT_EQ(errorOf([&] { w.finish(); }), "finish: the writer stopped at an earlier failure");
    }
}

}  // namespace
