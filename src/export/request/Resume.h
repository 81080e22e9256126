#pragma once

#include "export/request/KeyRange.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace exporter {

// Where the server's binary log stood when a snapshot began, where it says.
struct SnapshotMark {
    QString binlogFile;
    long long binlogPosition = 0;
};

// One run of a journaled export, as its journal lists it: its number
// (the first is 1) and the snapshot its parts were read in.
struct JournalRun {
    int number = 1;
    QDateTime started;  // UTC, when its snapshot began
    std::optional<SnapshotMark> snapshot;
};

// One complete part of a journaled export, as its journal lists it: the
// file it becomes, what it holds, the last key value in it and the run
// (and so the snapshot) it was read in.
struct JournaledPart {
    QString file;  // the final file name, without its folder
    long long rows = 0;
    long long bytes = 0;
    QByteArray sha256;  // lower-case hex
    KeyValue lastKey;   // empty for a part without rows
    int run = 1;        // JournalRun::number
    // Found in its place already, not staged: a run that ended while its
    // parts were being put in place moved it there.
    bool inPlace = false;
};

// A journaled export (--resume): each complete part made durable in a
// staging folder and listed in its journal as it is finished, so that a
// later run goes on after the last of them. The kept parts were checked
// against their bytes before the run began.
struct ResumeChoice {
    bool active = false;
    QString folder;   // the staging folder, beside the output
    QString options;  // the options that shape the bytes, as the journal holds them
    std::vector<JournaledPart> kept;
    std::vector<JournalRun> runs;  // those the kept parts were read in, in order
    int run = 1;                   // this run's number, past every one the journal names
    std::optional<KeyRange> range;  // a shard's, as the first run found it (no key: the table's)
};

}  // namespace exporter
