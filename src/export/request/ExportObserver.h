#pragma once

#include <QString>

namespace exporter {

// What a running export tells its caller besides its outcome: how far it
// has got, and what the caller should know although nothing failed.
// Called on the thread that runs the export.
class ExportObserver {
public:
    virtual ~ExportObserver() = default;

    // Rows written so far to the current file against the estimated total;
    // estimate <= 0: unknown. Called at the start, at least every 1024 rows
    // and at the end of each file.
    virtual void showProgress(long long rows, long long estimate) = 0;
    // Bytes written so far to the current file, told right before each
    // showProgress.
    virtual void showBytes(long long bytes) { (void)bytes; }
    // Every row of the current file is written and its content is being
    // closed, which takes a while for some types (a workbook is packed).
    virtual void showFinishing() {}
    // Which file is being written, when there are several: index from 0.
    virtual void showItem(int index, int count, const QString& name) {
        (void)index;
        (void)count;
        (void)name;
    }
    // Something the user should know that is not a failure, one sentence.
    virtual void warn(const QString& text) { (void)text; }
    // The export waits for something outside it, such as a lock another
    // session holds, and says so while it waits: one sentence, to show at
    // once.
    virtual void showWaiting(const QString& text) { (void)text; }
};

}  // namespace exporter
