#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace exporter {

// Rows by a column that only grows: a TIMESTAMP the server sets as rows are
// written, or an integer the server hands out in rising order (an
// AUTO_INCREMENT key). The rows at or after `from` (the last run's bound;
// every row on the first run) and before `below`, which the export settles
// in its snapshot below anything a transaction then open could still
// commit (ServerSession::watermarkBound). So a row is
// in exactly one run: rows sharing the bound's value all go to the next,
// and a transaction that commits after the export still comes in a later
// run. The bounds are UTC times ("2026-12-10 21:00:00.000000") or integers.
struct Watermark {
    QString column;
    std::optional<QByteArray> from;
    std::optional<QByteArray> below;  // settled by the export
    bool integer = false;             // the column's kind, as the export finds it
};

}  // namespace exporter
