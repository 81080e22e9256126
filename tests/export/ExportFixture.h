#pragma once

#include "support/TestTargets.h"
#include "support/Waiting.h"
#include "db/Identifier.h"
#include "export/engine/Export.h"
#include "export/request/ExportObserver.h"
#include "export/request/ExportRequest.h"
#include "export/output/TargetBuffer.h"
#include "export/output/Targets.h"
#include "support/TestTargets.h"
#include "support/Waiting.h"
#include "state/FaultSteps.h"
#include "state/Requests.h"
#include "state/WizardState.h"
#include "support/TestServer.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

struct RecordingEnd : state::ProgramEnd {
    int ended = 0;
    void end() override { ++ended; }
};

// What an export shows: progress as it came, warnings.
struct RecordingObserver : exporter::ExportObserver {
    std::vector<std::pair<long long, long long>> progress;
    std::function<void(long long)> onProgress;
    QStringList warnings;
    void showProgress(long long rows, long long estimate) override {
        progress.emplace_back(rows, estimate);
        if (onProgress) onProgress(rows);
    }
    void warn(const QString& text) override { warnings << text; }
    QStringList waits;
    void showWaiting(const QString& text) override { waits << text; }
};

// The wizard's state with the test server's login.
inline state::WizardState wizardLogin(const db::ConnectionParams& login) {
    state::WizardState s;
    s.Login.server = login.server;
    s.Login.user = login.user;
    s.Login.password = login.password;
    s.Login.database = login.database;
    s.Login.port = login.port;
    return s;
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// The bytes a writer puts in a file, read back once it is committed.
inline QByteArray bytesOf(const std::function<void(exporter::TargetBuffer&)>& write) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out"));
    const auto target = exporter::Targets().open(path, {});
    exporter::TargetBuffer out(*target);
    write(out);
    out.finish();
    target->commitAlone();
    return readAll(path);
}


// Bytes a running export process has written so far to its temporary file
// for `target` in `folder`: the hidden file beside the target, or the
// unnamed one it holds open.
inline qint64 temporaryBytes(qint64 pid, const QString& folder, const QString& target) {
    for (const QFileInfo& f :
         QDir(folder).entryInfoList({QLatin1Char('.') + target + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        return f.size();
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray link = QFile::encodeName(fds + QLatin1Char('/') + fd);
        char name[4096];
        const ssize_t n = ::readlink(link.constData(), name, sizeof name);
        const QByteArray linked(name, n > 0 ? n : 0);
        struct stat st {};
        if (linked.startsWith(QFile::encodeName(folder) + "/#") && linked.endsWith("(deleted)") &&
            ::stat(link.constData(), &st) == 0)
            return st.st_size;
    }
    return 0;
}

// The request's one table and file.
inline const exporter::TableSource& tableOf(const exporter::ExportRequest& request) {
    return std::get<exporter::TableSource>(request.items.at(0).source);
}
inline const QString& outputOf(const exporter::ExportRequest& request) { return request.items.at(0).outputPath; }

// One export from the wizard's state, against a scratch database into a
// temporary folder.
struct ExportRun {
    ScratchDatabase db;
    QTemporaryDir dir;
    state::WizardState state;
    QStringList columns;  // the chosen fields, in file order
    RecordingObserver observer;
    exporter::Outcome outcome;

    ExportRun() {
        state = wizardLogin(db.login());
        state.OutputPath = dir.filePath(QStringLiteral("output.txt"));
        state.Separator = QStringLiteral(",");
        state.HeaderLine = true;
    }
    void people() {
        db.exec(QStringLiteral("CREATE TABLE people (id INT, name VARCHAR(40))"));
        db.exec(QStringLiteral("INSERT INTO people VALUES (1, 'Ann'), (2, NULL)"));
        state.TableName = QStringLiteral("people");
        columns = QStringList{QStringLiteral("id"), QStringLiteral("name")};
    }
    exporter::Outcome exportOnce() {
        state.Columns = columns;
        outcome = exporter::Export(state::exportRequest(state), testTargets()).run(observer);
        return outcome;
    }
    // The stage the export failed in, or "none".
    QString failedPhase() const;
    // What the wizard's boxes say of the last export: each failed step
    // and its description.
    QList<report::StepFailure> reports() const {
        return outcome.fault ? state::exportSteps(*outcome.fault) : QList<report::StepFailure>();
    }
    std::vector<int> steps() const {
        std::vector<int> out;
        for (const auto& r : reports()) out.push_back(r.step);
        return out;
    }
    QByteArray run() {
        exportOnce();
        return readAll(state.OutputPath);
    }
};

// The stage an outcome failed in, by name; "none" when it did not fail.
inline QString phaseName(const exporter::Outcome& outcome) {
    if (!outcome.fault) return QStringLiteral("none");
    switch (outcome.fault->phase) {
        case core::Phase::Connect: return QStringLiteral("connect");
        case core::Phase::Query: return QStringLiteral("query");
        case core::Phase::OpenOutput: return QStringLiteral("open output");
        case core::Phase::Rows: return QStringLiteral("rows");
        case core::Phase::Finish: return QStringLiteral("finish");
        case core::Phase::Replace: return QStringLiteral("replace");
    }
    return QString();
}

inline QString ExportRun::failedPhase() const { return phaseName(outcome); }

}  // namespace testsupport
