#pragma once

#include "core/Failure.h"

#include <atomic>
#include <functional>
#include <optional>

namespace db {
class RecordSet;
}

namespace exporter {

class Sink;

struct StreamOutcome {
    long long rows = 0;  // rows written
    std::optional<core::Failure> readFailure;   // the server or the link
    std::optional<core::Failure> writeFailure;  // the output
    bool cancelled = false;
    bool complete = false;  // the result was read to its end
};

// Writes every remaining row of an open result into the sink, from the
// current record to the end. The hot loop: each byte goes from the
// library's row buffer to the output buffer once. Every 1024 rows it calls
// `progress` with the rows so far and looks at `cancel`.
StreamOutcome streamRows(db::RecordSet& rs, Sink& sink, const std::function<void(long long rows)>& progress,
                         const std::atomic<bool>& cancel);

}  // namespace exporter
