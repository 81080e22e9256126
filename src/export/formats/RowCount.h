#pragma once

#include <QString>

#include <optional>

namespace exporter {

// How a file's rows can be counted back from its bytes alone.
enum class RowCounting {
    None,     // they cannot: compressed, or a type whose rows are no lines
    Lines,    // one line each: no value holds a line break
    Quoted,   // one line each, where a line break between double quotes is part of a value
    Parquet,  // the footer says
};

// The words a manifest spells a counting with ("lines", "quoted lines",
// "parquet footer"), and back; None is empty.
QString countingWord(RowCounting counting);
RowCounting countingOfWord(const QString& word);

// The rows the file at `path` holds, less `headerLines` line of names at
// its start; none when it cannot be read or is no file of that kind.
std::optional<long long> countRows(const QString& path, RowCounting counting, int headerLines);

}  // namespace exporter
