#pragma once

#include "export/request/FormatOptions.h"
#include "export/output/OutputBuffer.h"

#include <QByteArray>
#include <QStringList>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace exporter {

// What the format needs to know of a column.
struct ColumnKind {
    bool binary = false;   // bytes, not text: encoded by FormatOptions::binary
    bool numeric = false;  // a number: the formula guard leaves it alone
    bool bit = false;      // BIT: its number where bitsAsNumbers()
};

// Whether BIT values are written as their number ("255") rather than the
// server's bytes: in quoted text, which is read as CSV (where a NUL or a
// byte that is no UTF-8 has no place), as JSON Lines writes them. Text
// without quotes keeps the server's bytes, as it always has.
inline bool bitsAsNumbers(const FormatOptions& format) { return format.quoting != Quoting::None; }

// Turns values into the file's bytes by the format options: quoting, the
// NULL text, the line end, the byte-order mark, binary encoding and the
// formula guard. With the plain options a value is copied as it is, which
// keeps the plain format's speed; the copy also notes, in the same pass,
// whether the value could be misread (ambiguousValues()).
//
// Rules, for quoting `Needed` (RFC 4180): a value goes between double quotes
// when it contains any byte of the separator, a double quote, CR or LF, or
// equals the NULL text; an inner double quote is doubled. Any byte of the
// separator, not only the whole of it: with a separator such as "||" a value
// "a|" would otherwise run into the separator after it ("a|||b"), and a
// reader could not tell where the value ends. With `Needed` or `All` a NULL
// is the NULL text without quotes and an empty value is "", so the two
// differ even when the NULL text is empty. Binary values are encoded first;
// the encoded text is what is quoted or not. With quoting on, a BIT value
// is its number (bitsAsNumbers()).
class FieldEncoder {
public:
    FieldEncoder(const FormatOptions& format, QByteArray separator, std::vector<ColumnKind> columns);

    // The byte-order mark, when chosen.
    void start(OutputBuffer& out) const;
    // The line of column names, by the same quoting rule and formula guard,
    // with its line end.
    void header(OutputBuffer& out, const QStringList& names);

    // One value; nullopt is NULL. Writes the separator before every column
    // but the first.
    void field(OutputBuffer& out, int column, std::optional<std::string_view> value) {
        if (column > 0) out.append(separator());
        if (plain_) {
            if (value) copyPlain(out, *value);
            return;
        }
        formatted(out, static_cast<std::size_t>(column), value);
    }
    void endLine(OutputBuffer& out) const { out.append(lineEnd_); }

    // Values written without quotes that hold the whole separator, a double
    // quote, CR or LF (as written: binary values encoded, a guard included),
    // so that no reader can tell where they end. Header names and NULL are
    // not counted; with quoting on, nothing is.
    long long ambiguousValues() const { return ambiguous_; }
    void countAmbiguous(long long values) { ambiguous_ += values; }

private:
    void copyPlain(OutputBuffer& out, std::string_view value);
    void copyLarge(OutputBuffer& out, std::string_view value);
    void countIfMisleading(std::string_view value);
    bool misleads(std::string_view written, bool guard) const;
    void formatted(OutputBuffer& out, std::size_t column, std::optional<std::string_view> value);
    void text(OutputBuffer& out, std::string_view value, bool guard);
    bool needsQuotes(std::string_view value) const;
    template <int N>
    bool holdsSpecial(std::string_view value) const;
    std::string_view encode(std::string_view bytes);
    std::string_view separator() const {
        return {separatorBytes_.constData(), static_cast<std::size_t>(separatorBytes_.size())};
    }
    std::string_view nullText() const {
        return {format_.nullText.constData(), static_cast<std::size_t>(format_.nullText.size())};
    }

    FormatOptions format_;
    QByteArray separatorBytes_;
    std::string_view lineEnd_;  // a literal
    std::vector<ColumnKind> columns_;
    bool plain_;
    // Bytes that make a value need quotes: '"', CR, LF and every byte of the
    // separator.
    std::array<bool, 256> special_{};
    // Those bytes, each sixteen times, for block scans: as many blocks as
    // the first of 4, 8 or 16 that holds them all, the rest repeating the
    // first. A separator of more distinct bytes is looked for byte by byte.
    // The first four blocks are '"', CR, LF and the separator's first byte
    // (or another of its bytes when that one is among the three).
    static constexpr int kMaxScanBytes = 16;
    alignas(16) std::array<std::array<char, 16>, kMaxScanBytes> specialBlocks_{};
    int scanBytes_ = 0;  // 4, 8, 16, or 0: byte by byte
    std::string encoded_;  // reused for every binary value
    long long ambiguous_ = 0;
};

}  // namespace exporter
