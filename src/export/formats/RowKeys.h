#pragma once

#include "export/request/KeyRange.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace exporter {

// A row's key value kept beside its formatted bytes, for a file that must
// know the last key each of its parts holds: each key column's bytes after
// their length, one row's after another's.
void appendRowKey(std::string& to, const char* const* values, const unsigned long* lengths,
                  const std::vector<std::size_t>& positions);
// The key value one row's bytes of appendRowKey hold.
KeyValue rowKey(std::string_view kept);

}  // namespace exporter
