/*
 * Maps the values of a key's first column onto integers and back, so that a range can be split by
 * arithmetic. between picks a shape from the column's kind and its two end values, and for strings
 * fits an alphabet and a digit count to them. count turns a value into a number and text turns a
 * number back into a value; position and valueAt wrap these with the sign turn of a descending
 * column. Strings go in through codePoints and out through bytesOf, both chosen by the column's
 * kind and character set.
 */
#include "export/parallel/KeyScale.h"

#include <QDate>
#include <QString>

#include <algorithm>

namespace exporter {
namespace {

constexpr int kMostDigits = 36;                       // of a DECIMAL counted whole
constexpr KeyNumber kMostCount = KeyNumber(1) << 96;  // of a string's code points read as digits
constexpr int kSecondsPerDay = 86400;

KeyNumber tenTo(int power) {
    KeyNumber n = 1;
    while (power-- > 0) n *= 10;
    return n;
}

// "-12.50": the digits as one number and how many follow the point.
std::optional<std::pair<KeyNumber, int>> decimalOf(const QByteArray& text) {
    const qsizetype point = text.indexOf('.');
    QByteArray digits = text;
    if (point >= 0) digits.remove(point, 1);
    // The limit leaves room for a sign beside the digits. "-12.50" gives (-1250, 2).
    if (digits.size() > kMostDigits + 1) return std::nullopt;
    const bool negative = digits.startsWith('-');
    KeyNumber n = 0;
    for (qsizetype i = negative ? 1 : 0; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
        n = n * 10 + (digits[i] - '0');
    }
    return std::make_pair(negative ? -n : n, point >= 0 ? int(text.size() - point - 1) : 0);
}

// "hh:mm:ss" as seconds: the hours read, the minutes' two digits at `at`.
int clockSeconds(const QByteArray& text, qsizetype at, int hours) {
    return hours * 3600 + text.mid(at, 2).toInt() * 60 + text.mid(at + 3, 2).toInt();
}

QByteArray clockText(KeyNumber seconds, int hourDigits) {
    const int s = int(seconds);
    return QByteArray::number(s / 3600).rightJustified(hourDigits, '0') + ':' +
           QByteArray::number(s / 60 % 60).rightJustified(2, '0') + ':' + QByteArray::number(s % 60).rightJustified(2, '0');
}

// A time ("-838:59:59"): its seconds, negative before midnight.
std::optional<KeyNumber> timeSeconds(const QByteArray& text) {
    const bool negative = text.startsWith('-');
    const qsizetype colon = text.indexOf(':');
    // After the hours' colon there must be two minute digits, a colon and two second digits. For
    // "-838:59:59" the colon is at 4 and the hours are 838, giving 3,020,399 seconds, negated.
    if (colon < 1 || text.size() < colon + 6) return std::nullopt;
    const int hours = text.mid(negative ? 1 : 0, colon - (negative ? 1 : 0)).toInt();
    const KeyNumber s = clockSeconds(text, colon + 1, hours);
    return negative ? -s : s;
}

std::optional<KeyNumber> julianDay(const QByteArray& text) {
    const QDate d = QDate::fromString(QString::fromLatin1(text.left(10)), QStringLiteral("yyyy-MM-dd"));
    // A zero or impossible date fails here, and between then returns none.
    if (!d.isValid()) return std::nullopt;
    return KeyNumber(d.toJulianDay());
}

QByteArray dateText(KeyNumber day) { return QDate::fromJulianDay(qint64(day)).toString(QStringLiteral("yyyy-MM-dd")).toLatin1(); }

// Any character set name that begins with utf8 matches, utf8mb4 as well.
bool isUtf8(const QString& charset) { return charset.startsWith(QLatin1String("utf8")); }

}  // namespace

std::optional<KeyScale> KeyScale::between(const KeyColumn& column, const QByteArray& first, const QByteArray& last) {
    std::optional<KeyScale> scale;
    switch (column.kind) {
        case KeyColumn::Kind::Number:
            scale = KeyScale(column, column.integer ? Shape::Integer : Shape::Decimal);
            // Both ends must parse. A DECIMAL keeps the larger count of fraction digits, so that
            // every value counts in the same unit.
            if (column.integer ? !keyNumber(first) || !keyNumber(last) : !decimalOf(first) || !decimalOf(last))
                return std::nullopt;
            if (!column.integer) scale->scale_ = std::max(decimalOf(first)->second, decimalOf(last)->second);
            break;
        case KeyColumn::Kind::Temporal: {
            const bool clock = first.contains(':');
            // Only `first` chooses the shape, and `last` must then parse the same way. No colon
            // means a date; a space at index 10 in 19 or more characters means a date and time;
            // anything else is a time.
            const Shape shape = !clock ? Shape::Date : first.size() >= 19 && first[10] == ' ' ? Shape::DateTime : Shape::Time;
            scale = KeyScale(column, shape);
            const auto valid = [shape](const QByteArray& v) { return shape == Shape::Time ? bool(timeSeconds(v)) : bool(julianDay(v)); };
            if (!valid(first) || !valid(last)) return std::nullopt;
            break;
        }
        case KeyColumn::Kind::Text:
        case KeyColumn::Kind::Binary:
            // Without case and accents first; by the code points alone
            // where that puts the ends the wrong way round (a collation
            // that sorts an accented letter apart, as Swedish sorts Ö).
            for (const bool folded : {true, false}) {
                scale = KeyScale(column, Shape::Characters);
                scale->folded_ = folded && column.kind == KeyColumn::Kind::Text;
                if (!scale->fitStrings(first, last)) return std::nullopt;
                // Equal ends are accepted as they are. Otherwise the folded try is kept only if it
                // puts first before last, else the code points alone are tried, and if both fail
                // there is no scale.
                if (first == last || scale->position(first) < scale->position(last)) return scale;
            }
            return std::nullopt;
    }
    return scale;
}

KeyNumber KeyScale::position(const QByteArray& value) const { return column_.descending ? -count(value) : count(value); }

QByteArray KeyScale::valueAt(KeyNumber position) const { return text(column_.descending ? -position : position); }

KeyNumber KeyScale::count(const QByteArray& value) const {
    switch (shape_) {
        case Shape::Integer:
            return keyNumber(value).value_or(0);
        case Shape::Decimal: {
            const auto d = decimalOf(value);
            // Values with fewer fraction digits are scaled up: at scale 2, "3.5" counts as 350 and
            // "12.50" as 1250.
            return d ? d->first * tenTo(scale_ - std::min(scale_, d->second)) : 0;
        }
        case Shape::Date:
            return julianDay(value).value_or(0);
        case Shape::DateTime:
            // The Julian day times 86400, plus the clock's seconds, with the hours at index 11 and
            // the minutes at 14.
            return julianDay(value).value_or(0) * kSecondsPerDay + clockSeconds(value, 14, value.mid(11, 2).toInt());
        case Shape::Time:
            return timeSeconds(value).value_or(0);
        case Shape::Characters:
            break;
    }
    const std::vector<char32_t> points = codePoints(value);
    // Digit 0 means the string has ended, and digits 1 to base-1 stand for the code points lowest_
    // to highest_. A code point outside that range is clamped to the nearer end. With lowest 'c'
    // and highest 't' the base is 19, and 'p' is digit 14.
    const KeyNumber base = KeyNumber(highest_ - lowest_) + 2;
    KeyNumber n = 0;
    for (int i = 0; i < digits_; ++i) {
        const std::size_t at = prefix_.size() + std::size_t(i);
        // 0: the value ends, before any character.
        const KeyNumber digit = at < points.size() ? std::clamp<KeyNumber>(KeyNumber(points[at]) - lowest_ + 1, 1, base - 1) : 0;
        n = n * base + digit;
    }
    return n;
}

QByteArray KeyScale::text(KeyNumber n) const {
    switch (shape_) {
        case Shape::Integer:
            return keyText(n);
        case Shape::Decimal: {
            // Padded to scale+1 digits so that one digit stays before the point: -5 at scale 2
            // gives "-0.05".
            QByteArray digits = keyText(n < 0 ? -n : n).rightJustified(scale_ + 1, '0');
            if (scale_ > 0) digits.insert(digits.size() - scale_, '.');
            return n < 0 ? '-' + digits : digits;
        }
        case Shape::Date:
            return dateText(n);
        case Shape::DateTime: {
            const KeyNumber day = n / kSecondsPerDay;
            return dateText(day) + ' ' + clockText(n - day * kSecondsPerDay, 2);
        }
        case Shape::Time:
            return (n < 0 ? QByteArray("-") : QByteArray()) + clockText(n < 0 ? -n : n, 2);
        case Shape::Characters:
            break;
    }
    const KeyNumber base = KeyNumber(highest_ - lowest_) + 2;
    std::vector<char32_t> digits;
    // The digits come out least significant first and are read back from the most significant. The
    // first 0 ends the string, and every digit after it is dropped.
    for (int i = 0; i < digits_; ++i, n /= base) digits.push_back(char32_t(n % base));
    std::vector<char32_t> points = prefix_;
    for (auto d = digits.rbegin(); d != digits.rend() && *d != 0; ++d) {
        const char32_t point = lowest_ + *d - 1;
        // No surrogate is a character of UTF-8.
        points.push_back(point >= 0xD800 && point < 0xE000 ? char32_t(0xE000) : point);
    }
    return bytesOf(points);
}

bool KeyScale::fitStrings(const QByteArray& first, const QByteArray& last) {
    // Text in any other character set is refused, because its bytes are not read as code points
    // here.
    if (column_.kind == KeyColumn::Kind::Text && !isUtf8(column_.charset) && column_.charset != QLatin1String("latin1") &&
        column_.charset != QLatin1String("ascii"))
        return false;
    const std::vector<char32_t> a = codePoints(first), b = codePoints(last);
    std::size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
    prefix_.assign(a.begin(), a.begin() + qsizetype(common));
    // The alphabet: the code points either end has past the prefix.
    std::vector<char32_t> seen(a.begin() + qsizetype(common), a.end());
    seen.insert(seen.end(), b.begin() + qsizetype(common), b.end());
    const auto [least, most] = std::minmax_element(seen.begin(), seen.end());
    // Two equal strings leave nothing past the prefix. The alphabet is then empty and the base is
    // 2.
    lowest_ = seen.empty() ? 0 : *least;
    highest_ = seen.empty() ? 0 : *most;
    const KeyNumber base = KeyNumber(highest_ - lowest_) + 2;
    // digits_ counts the powers of base that stay within kMostCount, and is at least 1: base 19
    // gives 22 digits.
    for (KeyNumber reach = base; reach <= kMostCount; reach *= base) ++digits_;
    digits_ = std::max(digits_, 1);
    return true;
}

std::vector<char32_t> KeyScale::codePoints(const QByteArray& value) const {
    std::vector<char32_t> points;
    if (column_.kind == KeyColumn::Kind::Binary) {
        for (const char c : value) points.push_back(char32_t(static_cast<unsigned char>(c)));
        return points;
    }
    // Text that is not UTF-8 is read as Latin-1, one code point per byte, which also covers ascii.
    const QString s = isUtf8(column_.charset) ? QString::fromUtf8(value) : QString::fromLatin1(value);
    // In the folded form, case folding and then decomposition split an accented letter into its
    // base letter and a combining mark. Dropping the non-spacing marks leaves the base letter, so
    // "É" counts as "e".
    if (!folded_) {
        for (const char32_t c : s.toUcs4()) points.push_back(c);
        return points;
    }
    // Collations mostly ignore case and accents: counted without them, a
    // string's place is closer to where the server sorts it.
    for (const char32_t c : s.toCaseFolded().normalized(QString::NormalizationForm_D).toUcs4())
        if (QChar::category(c) != QChar::Mark_NonSpacing) points.push_back(c);
    return points;
}

QByteArray KeyScale::bytesOf(const std::vector<char32_t>& points) const {
    if (column_.kind == KeyColumn::Kind::Binary) {
        QByteArray bytes;
        for (const char32_t c : points) bytes.push_back(char(c & 0xFF));
        return bytes;
    }
    const QString s = QString::fromUcs4(points.data(), qsizetype(points.size()));
    return isUtf8(column_.charset) ? s.toUtf8() : s.toLatin1();
}

}  // namespace exporter
