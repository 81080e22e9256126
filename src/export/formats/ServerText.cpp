/*
 * Parses the server's text of DATE, DATETIME and TIME into the integers a typed file stores, and
 * rejects any text that does not match the fixed layout exactly. Dates go through the calendar
 * helpers to days since 1970-01-01. Date-times add a clock and an optional fraction to those days.
 * Times allow a sign, two or three hour digits and a fraction. Every helper returns nullopt rather
 * than throwing, so the caller decides how to report a bad value.
 */
#include "export/formats/ServerText.h"

#include "export/formats/Calendar.h"

namespace exporter {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

// ".123" after the seconds: microseconds (up to six digits); 0 without.
std::optional<std::int64_t> fractionMicros(std::string_view t) {
    if (t.empty()) return 0;
    if (t.size() < 2 || t.size() > 7 || t[0] != '.') return std::nullopt;
    std::int64_t micros = 0;
    // The first fraction digit is worth 100000 microseconds and each later one a tenth of the one
    // before: ".5" gives 500000, ".000123" gives 123.
    std::int64_t scale = 100000;
    for (std::size_t i = 1; i < t.size(); ++i, scale /= 10) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        micros += (t[i] - '0') * scale;
    }
    return micros;
}

// "HH:MM:SS" at the start of `t`, hours of `hourDigits` digits.
std::optional<std::int64_t> secondsOfClock(std::string_view t, std::size_t hourDigits, int maxHours) {
    int h = 0, m = 0, s = 0;
    if (!digitsAt(t, 0, hourDigits, h) || t.size() < hourDigits + 6 || t[hourDigits] != ':' ||
        !digitsAt(t, hourDigits + 1, 2, m) || t[hourDigits + 3] != ':' || !digitsAt(t, hourDigits + 4, 2, s) ||
        h > maxHours || m > 59 || s > 59)
        return std::nullopt;
    // For "12:34:56" this is (12*60+34)*60+56 = 45296 seconds.
    return (h * 60LL + m) * 60 + s;
}

}  // namespace

std::optional<std::int32_t> daysOfDate(std::string_view t) {
    int y = 0, m = 0, d = 0;
    if (t.size() != 10 || !digitsAt(t, 0, 4, y) || t[4] != '-' || !digitsAt(t, 5, 2, m) || t[7] != '-' ||
        !digitsAt(t, 8, 2, d))
        return std::nullopt;
    // Zero dates, zero months and days, and days the month lacks (as
    // ALLOW_INVALID_DATES keeps them) are on no calendar.
    if (m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return std::nullopt;
    return static_cast<std::int32_t>(daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)));
}

std::optional<std::int64_t> microsOfDateTime(std::string_view t) {
    // Index 10 must be the space between a ten-character date and the clock. Whatever follows the
    // eight clock characters must parse as a fraction, or the whole value fails.
    if (t.size() < 19 || t[10] != ' ') return std::nullopt;
    const auto days = daysOfDate(t.substr(0, 10));
    const std::string_view clock = t.substr(11);
    const auto seconds = secondsOfClock(clock.substr(0, 8), 2, 23);
    const auto fraction = fractionMicros(clock.substr(8));
    if (!days || !seconds || !fraction) return std::nullopt;
    return (*days * 86400LL + *seconds) * kMicrosPerSecond + *fraction;
}

std::optional<std::int64_t> microsOfTime(std::string_view t) {
    const bool negative = !t.empty() && t[0] == '-';
    if (negative) t.remove_prefix(1);
    const std::size_t colon = t.find(':');
    // The colon must come after two or three hour digits, since TIME reaches 838 hours, and at
    // least ":MM:SS" must follow it. For "838:59:59" the colon is at 3, so the hours are three
    // digits.
    if (colon == std::string_view::npos || colon < 2 || colon > 3 || t.size() < colon + 6) return std::nullopt;
    const auto seconds = secondsOfClock(t.substr(0, colon + 6), colon, 838);
    const auto fraction = fractionMicros(t.substr(colon + 6));
    if (!seconds || !fraction) return std::nullopt;
    const std::int64_t micros = *seconds * kMicrosPerSecond + *fraction;
    // The sign is applied after the sum, so the fraction shares it: "-00:00:01.5" gives -1500000.
    return negative ? -micros : micros;
}

}  // namespace exporter
