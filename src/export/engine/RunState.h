#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace exporter {

// What an incremental export remembers between runs, in a small JSON file
// a person can read: which table and column it follows, how many runs are
// done and where the last one ended, so the next starts there.
struct RunState {
    static constexpr int kFormat = 1;

    QString database;
    QString table;
    QString column;
    long long runs = 0;    // runs whose files are in place
    QByteArray from;       // where the next run starts (Watermark::from); empty before the first run
};

// The state in `path`: none, with `error` empty, when the file is missing
// or empty (no run yet); none with `error` saying why when it cannot be
// read, is not such a file, or was written by a newer version.
std::optional<RunState> readRunState(const QString& path, QString& error);
// Writes the state in one step: a reader sees the old file or the new one.
bool writeRunState(const QString& path, const RunState& state, QString& error);

// Whether `time` is a bound as the states hold it ("2026-12-10 21:00:00.000000").
bool isBoundText(const QByteArray& time);

}  // namespace exporter
