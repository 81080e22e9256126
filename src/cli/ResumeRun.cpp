/*
 * Checks that --resume fits the other options, and wraps a resumed export around the export
 * itself. begin makes and locks the staging folder, reads its journal and fills request.resume
 * from it. finish, after the export, either removes the folder or returns the line that tells how
 * the next run goes on. begin comes first, since it sets the folder_ that finish reads.
 */
#include "cli/ResumeRun.h"

#include "cli/OptionTable.h"
#include "cli/OptionValues.h"
#include "export/engine/ResumeJournal.h"
#include "export/output/InPlaceTarget.h"
#include "export/output/S3Location.h"

#include <QDir>

namespace cli {

bool readResume(const OptionValues& given, const exporter::ExportRequest& request, bool& resume, QString& error) {
    resume = given.isSet(Opt::Resume);
    if (!resume) return true;
    const QString output = request.items.empty() ? QString() : request.items.front().outputPath;
    // Checked in this order: the first case that fails gives the message, and when all pass, error
    // is left untouched.
    if (exporter::singleTable(request) == nullptr)
        error = QStringLiteral("--resume goes on with one table's export: give one --table with it.");
    else if (request.partitioning.active())
        error = QStringLiteral("--resume does not go with --partition-by: a dataset's files are written side by side.");
    else if (given.isSet(Opt::Incremental))
        error = QStringLiteral("--resume does not go with --incremental: a run that fails leaves its rows to the next.");
    else if (exporter::isStandardOutput(output))
        error = QStringLiteral("--resume keeps its parts in files: give --output FILE.");
    else if (!request.spread.splits())
        error = QStringLiteral("--resume goes on after the last complete part: give --split-rows or --split-bytes.");
    else
        return true;
    return false;
}

bool ResumeRun::takeFolder(const exporter::ExportRequest& request, QString& error) {
    folder_ = exporter::stagingFolder(request);
    if (!QDir().mkpath(folder_)) {
        error = QStringLiteral("The staging folder %1 cannot be made.").arg(folder_);
        return false;
    }
    if (lock_.take(QDir(folder_).filePath(QStringLiteral("lock")), error)) return true;
    // The lock's own kHeld text means another run holds the lock; any other text is a failure to
    // lock and is passed on inside the message.
    error = error == QLatin1String(platform::FileLock::kHeld)
                ? QStringLiteral("Another export goes on from %1; this run waits for it to end.").arg(folder_)
                : QStringLiteral("The staging folder %1 cannot be locked: %2").arg(folder_, error);
    return false;
}

bool ResumeRun::begin(exporter::ExportRequest& request, QString& error, int& status, QStringList& notes) {
    // The status stays 1 unless a case below sets it; only options that differ from the journal's
    // give 2.
    status = 1;
    if (!takeFolder(request, error)) return false;
    const QString options = exporter::journalOptions(request);
    std::optional<exporter::Journal> journal = exporter::readJournal(folder_, error);
    // A journal that cannot be read stops the run, while no journal and no error means a fresh
    // start.
    if (!error.isEmpty()) return false;
    // Filled in before the journal is checked, so a first run also works in this folder, with
    // these options, as run 1.
    request.resume = exporter::ResumeChoice{true, folder_, options, {}, {}, 1, std::nullopt};
    // No journal yet: the export writes its head before its first part.
    if (!journal) return true;
    if (journal->options != options) {
        error = QStringLiteral("The options differ from those of the export kept in %1: give the same ones to go "
                               "on, or remove that folder to start again.")
                    .arg(folder_);
        status = 2;
        return false;
    }
    // intact counts the kept parts that still match, so parts[intact] is the first one that does
    // not, and the note names it.
    const std::size_t intact = exporter::intactParts(folder_, request, journal->parts);
    if (intact < journal->parts.size())
        notes << QStringLiteral("The kept part %1 is missing or was changed: the export goes on from the part "
                                "before it.")
                     .arg(journal->parts[intact].file);
    if (!exporter::keepJournalParts(folder_, *journal, intact, error)) return false;
    request.resume.kept = journal->parts;
    request.resume.runs = journal->runs;
    // Run numbers follow the journal's last one: after run 3 this is run 4, and an empty run list
    // starts at 1.
    request.resume.run = journal->runs.empty() ? 1 : journal->runs.back().number + 1;
    request.resume.range = journal->range;
    return true;
}

QString ResumeRun::finish(const exporter::Outcome& outcome) {
    QString error;
    const std::optional<exporter::Journal> journal = exporter::readJournal(folder_, error);
    const std::size_t kept = journal ? journal->parts.size() : 0;
    // The folder is removed when the files were put in place, or when the journal reads without
    // error and holds no parts. A journal that cannot be read counts as 0 parts, yet the folder is
    // kept.
    if (outcome.replaced || (kept == 0 && error.isEmpty())) {
        QDir(folder_).removeRecursively();
        return {};
    }
    // Example: 3 kept parts give "after the 3 parts kept in", and 1 gives "part".
    return QStringLiteral("--resume goes on after the %1 part%2 kept in %3.")
        .arg(kept)
        .arg(kept == 1 ? QString() : QStringLiteral("s"))
        .arg(folder_);
}

}  // namespace cli
