#pragma once

#include <cstddef>
#include <cstdint>

namespace parquet {

// The rows a Parquet file says it holds (FileMetaData's num_rows), read
// from its footer: `metadata` is the file's metadata, the bytes before its
// last eight (the metadata's length and "PAR1"). -1 when they are no
// metadata this reader understands.
long long footerRows(const std::uint8_t* metadata, std::size_t size);

}  // namespace parquet
