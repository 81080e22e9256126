#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace exporter {

// The server's text of dates, times and numbers read as the numbers a
// typed file stores; nullopt for text that is none, or for a value the
// stored type cannot hold (a zero date, a day the month does not have).

// "2024-02-29": days since 1970-01-01.
std::optional<std::int32_t> daysOfDate(std::string_view text);
// "2024-02-29 23:59:58.123456": microseconds since 1970-01-01 00:00:00.
std::optional<std::int64_t> microsOfDateTime(std::string_view text);
// "-838:59:59.999999": signed microseconds.
std::optional<std::int64_t> microsOfTime(std::string_view text);

// A whole number or floating-point text, all of it ("00042" too, as
// zero-filled columns write them).
template <typename Number>
std::optional<Number> numberOf(std::string_view text) {
    Number n{};
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, n);
    if (error != std::errc() || at != end) return std::nullopt;
    return n;
}

}  // namespace exporter
