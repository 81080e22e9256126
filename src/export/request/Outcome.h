#pragma once

#include "core/Fault.h"

#include <QStringList>

#include <optional>

namespace exporter {

// How an export ended: done, failed (with the stage and the error) or
// cancelled, and what it wrote.
struct Outcome {
    std::optional<core::Fault> fault;  // the failure that ended it; none when done or cancelled
    bool cancelled = false;            // stopped by cancel(): not a failure
    long long rows = 0;                // data lines written (header not counted), every file
    long long bytes = 0;               // bytes written, every file, as on disk (compressed where they are)
    QStringList files;                 // the files written, in order; once they are in place
    bool replaced = false;             // every target now holds its new file
    // Values that hold the separator, a quotation mark or a line break in a
    // file written without quotes, so a reader cannot tell where they end.
    long long ambiguousValues = 0;
    // The output was a pipe whose reader went away (as "| head" does).
    bool readerGone = false;
    // An incremental run's bound (Watermark::below): where the next run starts.
    std::optional<QByteArray> watermark;

    bool failed() const { return fault.has_value(); }
};

}  // namespace exporter
