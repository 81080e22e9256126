// Writes the rows of bench/run's table (id, qty, price, ratio, created,
// code, note, flag; the same values it fills the server with) to a Parquet
// file with our writer, and prints the time taken, the file's size and
// the peak resident memory. Without a file name, it only makes the values,
// so that their cost can be taken off.
// With --copies K the table has its eight columns K times over, to see the
// memory a wide table takes.
// The encodings are the export's default (auto) unless --encoding plain.
// Usage: stavrix-parquet-bench [FILE] [--rows N] [--codec zstd|snappy|gzip|none] [--level N] [--background]
//                              [--page-rows N] [--page-bytes N] [--group-rows N] [--copies K]
//                              [--encoding auto|plain]
#include "parquet/Writer.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using parquet::ColumnSpec;
using parquet::LogicalType;
using parquet::PhysicalType;

// The file through a 1 MiB buffer, as the program's output file does.
class FileSink : public parquet::ByteSink {
public:
    explicit FileSink(const char* path) : file_(std::fopen(path, "wb")) {
        if (file_ == nullptr) throw std::runtime_error(std::string("cannot open ") + path);
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~FileSink() override { std::fclose(file_); }
    void write(const void* data, std::size_t size) override {
        if (std::fwrite(data, 1, size, file_) != size) throw std::runtime_error("write failed");
    }

private:
    std::FILE* file_;
};

std::vector<ColumnSpec> columns(int copies) {
    std::vector<ColumnSpec> all;
    for (int copy = 0; copy < copies; ++copy) {
        const std::string suffix = copy == 0 ? "" : "_" + std::to_string(copy);
        auto spec = [&](const char* name, PhysicalType type, LogicalType logical, bool optional) {
        ColumnSpec c;
        c.name = name;
        c.name += suffix;
        c.type = type;
        c.logical = logical;
        c.optional = optional;
        return c;
    };
    using P = PhysicalType;
    const std::vector<ColumnSpec> eight = {spec("id", P::Int32, LogicalType::integer(32, true), false),
            spec("qty", P::Int32, LogicalType::integer(32, true), true),
            spec("price", P::Int64, LogicalType::decimal(12, 2), true),
            spec("ratio", P::Double, {}, true),
            spec("created", P::Int64, LogicalType::timestamp(parquet::TimeUnit::Micros, false), true),
            spec("code", P::ByteArray, LogicalType::string(), true),
            spec("note", P::ByteArray, LogicalType::string(), true),
            spec("flag", P::Int64, LogicalType::integer(64, true), true)};
    all.insert(all.end(), eight.begin(), eight.end());
    }
    return all;
}

// One row of the table, as bench/run's INSERT makes it.
struct Row {
    std::int32_t id;
    bool qtyNull;
    std::int32_t qty;
    std::int64_t price;
    double ratio;
    bool createdNull;
    std::int64_t created;
    char code[24];
    std::size_t codeSize;
    char note[100];
    std::int64_t flag;
};

void makeRow(std::int64_t seq, Row& r) {
    r.id = static_cast<std::int32_t>(seq);
    r.qtyNull = seq % 7 == 0;
    r.qty = static_cast<std::int32_t>(seq % 1000);
    r.price = seq % 100000 + 5;
    r.ratio = std::round(static_cast<double>(seq) / 7 * 10000) / 10000;
    r.createdNull = seq % 11 == 0;
    r.created = (1577836800 + seq) * 1000000;
    r.codeSize = static_cast<std::size_t>(std::snprintf(r.code, sizeof r.code, "C%llX", static_cast<unsigned long long>(seq)));
    int n = std::snprintf(r.note, sizeof r.note, "note %lld%s", static_cast<long long>(seq),
                          seq % 5 == 0 ? ", with \"quotes\", and commas" : "");
    for (int i = n; i < 100; ++i) r.note[i] = (i - n) % 2 == 0 ? ' ' : '.';
    r.flag = seq * 1000003;
}

void append(parquet::Writer& w, const Row& r, int copies) {
    for (int copy = 0; copy < copies; ++copy) {
    w.appendInt32(r.id);
    if (r.qtyNull) w.appendNull(); else w.appendInt32(r.qty);
    w.appendInt64(r.price);
    w.appendDouble(r.ratio);
    if (r.createdNull) w.appendNull(); else w.appendInt64(r.created);
    w.appendBytes(r.code, r.codeSize);
    w.appendBytes(r.note, sizeof r.note);
    w.appendInt64(r.flag);
    }
    w.endRow();
}

parquet::Compression codecNamed(const std::string& name) {
    if (name == "snappy") return parquet::Compression::Snappy;
    if (name == "gzip") return parquet::Compression::Gzip;
    if (name == "none") return parquet::Compression::Uncompressed;
    return parquet::Compression::Zstd;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    std::int64_t rows = 1000000;
    int copies = 1;
    parquet::WriterOptions options;
    options.encodings = parquet::ValueEncodings::Auto;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rows" && i + 1 < argc) rows = std::stoll(argv[++i]);
        else if (a == "--codec" && i + 1 < argc) options.compression = codecNamed(argv[++i]);
        else if (a == "--level" && i + 1 < argc) options.compressionLevel = std::stoi(argv[++i]);
        else if (a == "--background") options.backgroundCompression = true;
        else if (a == "--page-rows" && i + 1 < argc) options.pageRows = std::stoul(argv[++i]);
        else if (a == "--page-bytes" && i + 1 < argc) options.pageBytes = std::stoul(argv[++i]);
        else if (a == "--group-rows" && i + 1 < argc) options.rowGroupRows = std::stoul(argv[++i]);
        else if (a == "--copies" && i + 1 < argc) copies = std::stoi(argv[++i]);
        else if (a == "--encoding" && i + 1 < argc)
            options.encodings = std::string(argv[++i]) == "plain" ? parquet::ValueEncodings::Plain
                                                                  : parquet::ValueEncodings::Auto;
        else path = argv[i];
    }
    const auto start = std::chrono::steady_clock::now();
    Row row{};
    long long checksum = 0;
    if (path == nullptr) {
        for (std::int64_t seq = 1; seq <= rows; ++seq) {
            makeRow(seq, row);
            checksum += row.note[7] + static_cast<long long>(row.codeSize);
        }
    } else {
        FileSink sink(path);
        parquet::Writer writer(sink, columns(copies), options);
        for (std::int64_t seq = 1; seq <= rows; ++seq) {
            makeRow(seq, row);
            append(writer, row, copies);
        }
        writer.finish();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    long long bytes = 0;
    if (path != nullptr) {
        if (std::FILE* f = std::fopen(path, "rb")) {
            std::fseek(f, 0, SEEK_END);
            bytes = std::ftell(f);
            std::fclose(f);
        }
    }
    std::printf("rows %lld seconds %.3f bytes %lld cpu %.3f maxrss_kib %ld%s\n", static_cast<long long>(rows), seconds,
                bytes, usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
                usage.ru_maxrss, checksum == 1 ? " " : "");
    return 0;
}
