#pragma once

#include "export/request/ExportRequest.h"

#include <QString>

#include <optional>
#include <vector>

namespace exporter {

// What a journaled export (--resume) keeps in its staging folder, in a
// small JSON file a person can read: the options that shaped its bytes,
// the key range of a shard as the first run found it, and each complete
// part in order.
struct Journal {
    static constexpr int kFormat = 1;
    static constexpr const char* kName = "journal.json";

    QString options;  // journalOptions(), as compact JSON
    std::optional<KeyRange> range;  // a shard's (after, upTo, empty); none for a whole table
    std::vector<JournaledPart> parts;
};

// The staging folder of a request's one item: hidden, beside its first
// part (".orders.0001.csv.resume").
QString stagingFolder(const ExportRequest& request);
// The options that shape the files' bytes (not --jobs, nor the login), as
// compact JSON: a run that goes on must give the same.
QString journalOptions(const ExportRequest& request);

// The journal in `folder`: none, with `error` empty, when there is none
// yet; none with `error` saying why when it cannot be read.
std::optional<Journal> readJournal(const QString& folder, QString& error);
// Writes it in one step, made durable before it returns: a reader sees the
// old journal or the new one, whenever the program ends.
bool writeJournal(const QString& folder, const Journal& journal, QString& error);

// How many of the parts, from the first, are staged in `folder` as the
// journal lists them (their size and SHA-256); the others go.
std::size_t intactParts(const QString& folder, const std::vector<JournaledPart>& parts);

}  // namespace exporter
