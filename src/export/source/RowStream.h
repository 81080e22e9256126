#pragma once

#include "core/Failure.h"

#include <functional>
#include <optional>
#include <stop_token>

namespace db {
class RecordSet;
}

namespace exporter {

class Sink;

struct StreamOutcome {
    long long rows = 0;  // rows written
    std::optional<core::Failure> readFailure;   // the server or the link
    std::optional<core::Failure> writeFailure;  // the output, or a value it cannot hold
    bool cancelled = false;
    bool complete = false;  // the result was read to its end
};

// Writes every remaining row of an open result into the sink, from the
// current record to the end. The hot loop: each byte goes from the
// library's row buffer to the output buffer once. Every 1024 rows it calls
// `progress` with the rows so far and looks at `stop`.
StreamOutcome streamRows(db::RecordSet& rs, Sink& sink, const std::function<void(long long rows)>& progress,
                         const std::stop_token& stop);

}  // namespace exporter
