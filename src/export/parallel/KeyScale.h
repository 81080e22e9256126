#pragma once

#include "export/request/KeyNumber.h"
#include "export/request/KeyRange.h"

#include <QByteArray>

#include <optional>

namespace exporter {

// A key's first column laid out as numbers between two of its values, the
// key's first and last there, so that the planner can cut between them by
// arithmetic: integers and DECIMAL by their value, dates and times by days
// or seconds, strings by the code points that follow the two values'
// common prefix, read as digits. Positions grow in the key's order (a
// descending column's are turned round). Under a collation that orders
// characters otherwise than their code points a position only guesses
// where a value stands: the planner asks the server for the key at or past
// each value it makes, so the guess sizes chunks but never decides which
// rows they hold.
class KeyScale {
public:
    // None when the column's values cannot be counted (a character set
    // whose bytes are not code points, a DECIMAL too long, a zero date, two
    // strings whose code points come the other way round).
    static std::optional<KeyScale> between(const KeyColumn& column, const QByteArray& first, const QByteArray& last);

    KeyNumber position(const QByteArray& value) const;
    // A value of the column about `position`, as the server would send it.
    QByteArray valueAt(KeyNumber position) const;

private:
    enum class Shape { Integer, Decimal, Date, DateTime, Time, Characters };
    KeyScale(const KeyColumn& column, Shape shape) : column_(column), shape_(shape) {}
    bool fitStrings(const QByteArray& first, const QByteArray& last);
    KeyNumber count(const QByteArray& value) const;
    QByteArray text(KeyNumber count) const;
    std::vector<char32_t> codePoints(const QByteArray& value) const;
    QByteArray bytesOf(const std::vector<char32_t>& points) const;

    KeyColumn column_;
    Shape shape_;
    int scale_ = 0;                  // Decimal: digits after the point
    std::vector<char32_t> prefix_;   // Characters: the two ends' common prefix
    char32_t lowest_ = 0;            // the least and greatest code point counted
    char32_t highest_ = 0;
    int digits_ = 0;                 // code points counted after the prefix
    bool folded_ = false;            // Characters: counted without case and accents
};

}  // namespace exporter
