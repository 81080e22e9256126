#pragma once

#include "export/output/Descriptor.h"
#include "export/output/OutputTarget.h"

namespace exporter {

struct TargetPath;

// What is written where it is, as the bytes come, never replaced by
// another file under its name: standard output (whatever it is: a file, a
// pipe, a terminal; ">>" keeps appending) and a path that is no regular
// file (a pipe, opened without waiting for a reader; /dev/null). A failed
// export leaves what was written so far. Once the export's stop is
// requested no write waits any more.
class InPlaceTarget : public OutputTarget {
public:
    static std::unique_ptr<InPlaceTarget> standardOutput(const QString& path, std::stop_token stop);
    static std::unique_ptr<InPlaceTarget> open(const TargetPath& path, std::stop_token stop);

    void write(const char* data, std::size_t size) override { file_.write(data, size); }
    void finish() override {}
    void commit() override { file_.close(); }
    void discard() noexcept override { file_.closeQuietly(); }
    void interruptWrites() noexcept override { file_.interruptWrites(); }

private:
    InPlaceTarget() = default;

    Descriptor file_;
};

// "-", /dev/stdout, /dev/fd/1 and /proc/self/fd/1: whatever standard
// output is, which is never replaced by a file of the same name.
bool isStandardOutput(const QString& path);

}  // namespace exporter
