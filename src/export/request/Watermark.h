#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace exporter {

// Rows by a column that only grows, a TIMESTAMP the server sets as rows are
// written: those at or after `from` (the last run's bound; every row on
// the first run) and before `below`, which the export settles as it
// starts, no later than any transaction then open could still write. So a
// row is in exactly one run: rows sharing the bound's value all go to the
// next, and a transaction that commits after the export still comes in a
// later run. Both bounds are UTC times ("2026-12-10 21:00:00.000000").
struct Watermark {
    QString column;
    std::optional<QByteArray> from;
    std::optional<QByteArray> below;  // settled by the export
};

}  // namespace exporter
