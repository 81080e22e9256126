#pragma once

#include "support/ChildProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>

namespace faults {

// What a fault may leave. Every fault ends one of two ways: the export
// completed (exit 0, the new file's exact bytes, nothing else left), or it
// did not (the old file byte-identical, no temporary file, a non-zero exit
// and a clear message).
struct Expectation {
    QByteArray complete = {};  // the whole export's bytes
    QByteArray old = {};       // the file before the export
    int failureExit = -1;     // the exit status of an export that did not complete; -1: any non-zero.
                              // 0 where ending is the user's own (the close box): the bytes tell
    int failureSignal = 0;    // or the signal that ends it, where nothing can run on the way out
    bool message = true;      // an export that did not complete says why on standard error
    bool mayComplete = true;  // the fault may come too late to stop the export
    bool mayLeaveTemp = false;  // nothing can run on the way out (SIGKILL on the named path)
};

// The end of one export under one fault.
struct Result {
    testsupport::ChildProcess::Status status;
    QByteArray err;
    QByteArray file;   // the target's bytes afterwards, "(missing)" if gone
    QStringList stray;  // files beside the target that were not there before
};

// Counts the fault, and returns what is wrong with the result, or an empty
// text when the outcome is one of the two allowed ones.
std::string judge(const std::string& fault, const Result& result, const Expectation& expected);

// Folder, target and login of one export by the real stavrix-export.
struct ToolRun {
    QString folder;                 // holds the target and nothing else
    QString target;                 // folder + "/out.txt"
    QString configHome;             // settings and the password file, outside the folder
    QStringList args;               // login, table and output
    testsupport::TempPath path = testsupport::TempPath::Unnamed;

    // An export of table through 127.0.0.1:port; folders are made here.
    ToolRun(const QString& base, unsigned port, const QString& database, const QString& table,
            testsupport::TempPath tempPath = testsupport::TempPath::Unnamed);
    void writeOld(const QByteArray& bytes) const;
    void start(testsupport::ChildProcess& child, const QStringList& extra = {}) const;
    Result finish(testsupport::ChildProcess& child, int timeoutMs = 60000) const;
    // Start, wait, finish.
    Result run(const QStringList& extra = {}) const;
};

QByteArray readFile(const QString& path);

// Waits until the child's temporary file in folder holds at least bytes;
// false if the child ended or 30 s passed first.
bool waitForBytes(testsupport::ChildProcess& child, const QString& folder, qint64 bytes);

// The statement making a view slow enough to be caught half-way: about
// 400 MB of rows over 50 s.
QString slowView();

}  // namespace faults
