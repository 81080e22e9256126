#pragma once

#include <stdexcept>

namespace parquet {

// Misuse of the writer (a value the column cannot take, a row that is short
// or long, a column that cannot be described) and failures of a codec. The
// message names the column where there is one.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace parquet
