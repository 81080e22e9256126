#pragma once

#include "parquet/Format.h"
#include "parquet/Options.h"
#include "parquet/Schema.h"

namespace parquet {

// What a column chunk's values may be encoded with, by the writer's
// options and the column's type; fixed for the writer's life.
struct EncodingChoice {
    bool tryDictionary = false;    // begin each chunk with the dictionary, kept while it pays
    bool keepDictionary = false;   // forced: kept whatever it weighs, until it is full
    // INT32 and INT64 under Auto: DELTA_BINARY_PACKED for the chunk when its
    // first values take fewer bytes so than PLAIN.
    bool weighDelta = false;
    // The pages that do not use the dictionary (until weighDelta decides).
    format::Encoding values = format::Encoding::Plain;
};

EncodingChoice encodingChoice(const ColumnSpec& spec, const WriterOptions& options);

}  // namespace parquet
