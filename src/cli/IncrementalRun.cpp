/*
 * Turns --incremental and --state into a choice and wraps one incremental export.
 * readIncremental() accepts the choice only for a request of one table written to one file without
 * shards, and names the state file. begin() must come before the export: it locks and reads that
 * file, limits the table to rows after the stored bound and moves the output to this run's
 * numbered path. finish() writes the moved-on state only when the outcome says the files were
 * replaced and a new bound was found. While one run holds the state file's lock, another's begin()
 * ends with status 1.
 */
#include "cli/IncrementalRun.h"

#include "cli/OptionTable.h"
#include "cli/OptionValues.h"
#include "export/engine/FileNames.h"
#include "export/output/InPlaceTarget.h"

namespace cli {

bool readIncremental(const OptionValues& given, const exporter::ExportRequest& request,
                     std::optional<IncrementalChoice>& choice, QString& error) {
    // Cleared first, so a false return or a run without --incremental leaves no choice behind.
    choice.reset();
    if (!given.isSet(Opt::Incremental)) {
        if (!given.isSet(Opt::State)) return true;
        error = QStringLiteral("--state goes with --incremental.");
        return false;
    }
    const QString column = given.value(Opt::Incremental);
    const exporter::TableSource* table = exporter::singleTable(request);
    if (column.isEmpty()) {
        error = QStringLiteral("Invalid --incremental \"\": give the column to follow.");
    } else if (table == nullptr || request.items.size() != 1) {
        error = QStringLiteral("--incremental follows one table: give one --table with it.");
    } else if (exporter::isStandardOutput(request.items.front().outputPath)) {
        error = QStringLiteral("--incremental writes a file for each run: give --output FILE.");
    } else if (request.spread.shards > 0) {
        error = QStringLiteral("--incremental reads every new row: it cannot go with --shard.");
    } else {
        const QString output = request.items.front().outputPath;
        // Without --state the state file lies beside the output: orders.csv gives
        // orders.csv.state.
        choice = IncrementalChoice{column, given.isSet(Opt::State) ? given.value(Opt::State)
                                                                   : output + QStringLiteral(".state")};
        return true;
    }
    return false;
}

bool IncrementalRun::begin(const IncrementalChoice& choice, exporter::ExportRequest& request, QString& error,
                           int& status) {
    path_ = choice.stateFile;
    // Every failure below ends with status 2, except a lock held by another export, which ends
    // with 1.
    status = 2;
    if (!lock_.take(path_, error)) {
        if (error == QLatin1String(platform::FileLock::kHeld)) {
            error = QStringLiteral("Another export holds the state file %1; this run waits for the next.").arg(path_);
            status = 1;
        } else {
            error = QStringLiteral("The state file %1 cannot be opened: %2").arg(path_, error);
        }
        return false;
    }
    auto& item = request.items.front();
    auto& table = std::get<exporter::TableSource>(item.source);
    const std::optional<exporter::RunState> read = exporter::readRunState(path_, error);
    if (!error.isEmpty()) return false;
    // An empty result without an error is a first run: no runs yet and no bound, for this
    // database, table and column.
    state_ = read.value_or(exporter::RunState{request.connection.database, table.table, choice.column, 0, {}});
    // A state file written for another database, table or column is refused rather than applied
    // here, since its bound belongs to those rows.
    if (state_.table != table.table || state_.column != choice.column || state_.database != request.connection.database) {
        error = QStringLiteral("The state file %1 follows %2 of the table %3 in %4, not %5 of %6 in %7.")
                    .arg(path_, state_.column, state_.table, state_.database, choice.column, table.table,
                         request.connection.database);
        return false;
    }
    table.watermark = exporter::Watermark{choice.column, {}, {}};
    if (!state_.from.isEmpty()) table.watermark->from = state_.from;
    // Each run writes its own file numbered runs + 1: a state that counts 3 runs makes this run's
    // file the 4th.
    item.outputPath = exporter::runPath(item.outputPath, state_.runs + 1);
    return true;
}

bool IncrementalRun::finish(const exporter::Outcome& outcome, QString& error) {
    // A run whose files were not put in place, or that reports no bound, leaves the state
    // unchanged, so the next run reads the same rows again.
    if (!outcome.replaced || !outcome.watermark) return true;
    exporter::RunState next = state_;
    next.runs += 1;
    next.from = *outcome.watermark;
    return exporter::writeRunState(path_, next, error);
}

}  // namespace cli
