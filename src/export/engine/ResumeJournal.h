#pragma once

#include "export/request/ExportRequest.h"

#include <QString>

#include <optional>
#include <vector>

namespace exporter {

// What a journaled export (--resume) keeps in its staging folder, in small
// files a person can read: a head written once (the options that shaped
// its bytes, the key range of a shard as the first run found it), and a
// file it appends a line to for each run that writes a part and for each
// complete part, so that a part costs one short write however many came
// before it.
struct Journal {
    static constexpr int kFormat = 2;
    static constexpr const char* kName = "journal.json";  // the head
    static constexpr const char* kLines = "parts.jsonl";  // a line per run and per part, in order

    QString options;  // journalOptions(), as compact JSON
    std::optional<KeyRange> range;  // a shard's (after, upTo, empty); none for a whole table
    std::vector<JournalRun> runs;
    std::vector<JournaledPart> parts;
    std::vector<long long> partEnds;  // where each part's line ends in kLines
};

// The staging folder of a request's one item: hidden, beside its first
// part (".orders.0001.csv.resume").
QString stagingFolder(const ExportRequest& request);
// The options that shape the files' bytes (not --jobs, nor the login), as
// compact JSON: a run that goes on must give the same.
QString journalOptions(const ExportRequest& request);

// The journal in `folder`: none, with `error` empty, when there is none
// yet; none with `error` saying why when it cannot be read. Its lines are
// read up to the first that is not whole (the program ended as it
// appended it): that one and any after it are no part of the journal.
std::optional<Journal> readJournal(const QString& folder, QString& error);
// Writes the head in one step, and an empty file of lines, made durable
// before it returns: the start of an export that keeps no part.
bool writeJournalHead(const QString& folder, const Journal& journal, QString& error);
// Appends the part's line, after its run's when it is the run's first
// part, and makes it durable before it returns: only then the part counts.
bool appendToJournal(const QString& folder, const JournalRun* run, const JournaledPart& part, QString& error);
// Cuts the journal after its first `intact` parts, those lines after them
// (a torn one too) dropped from the file, so the next line appended
// follows a whole one.
bool keepJournalParts(const QString& folder, Journal& journal, std::size_t intact, QString& error);

// How many of the parts, from the first, are staged in `folder` as the
// journal lists them (their size and SHA-256); the others go.
// A part whose staged file is not as listed but whose file in its place
// (in `request`'s names) is, was put there by a run that ended while
// committing: it counts, marked JournaledPart::inPlace.
std::size_t intactParts(const QString& folder, const ExportRequest& request, std::vector<JournaledPart>& parts);

}  // namespace exporter
