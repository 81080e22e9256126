/*
 * Runs one export on the caller's thread. Export::run builds a Run, which chains guarded stages:
 * it opens the session, checks and then settles an incremental watermark, prepares the table
 * spread, resumes a journaled run, and reads the server facts for a manifest. Each item is then
 * written through a PartWriter or a DatasetWriter, either by streaming a record set or by reading
 * the table in chunks through the spread. Only when every item has finished does replace() commit
 * all targets in one call. A stage that fails records its phase and fault in outcome_, and end()
 * then stops server work, discards whatever was not committed and closes the session. cancel() may
 * come from another thread: it trips the stop token that session, spread and writers share, sets
 * the database interrupt and wakes the running thread.
 */
#include "export/engine/Export.h"

#include "core/Failure.h"
#include "db/RecordSet.h"
#include "export/engine/ManifestFacts.h"
#include "export/engine/DatasetWriter.h"
#include "export/engine/PartWriter.h"
#include "export/engine/Plan.h"
#include "export/engine/TableSpread.h"
#include "export/output/Commit.h"
#include "export/output/ManifestFile.h"
#include "export/output/OutputTarget.h"
#include "export/output/S3Location.h"
#include "export/output/Targets.h"
#include "export/parallel/ChunkReader.h"
#include "export/request/KeyNumber.h"
#include "export/source/ServerSession.h"
#include "platform/ThreadWake.h"

#include <memory>
#include <type_traits>
#include <new>
#include <vector>

namespace exporter {

using core::Phase;

// One run of an export: connect, then each item's statement, file and
// rows, then every file in place.
class Export::Run {
public:
    // Members initialise in declaration order, and the list follows it. items_ copies the
    // request's items, and plan_ exists before session_ and spread_, which take it. session_
    // exists before spread_, which uses it. Both get the owner's stop token, so cancel() reaches
    // them.
    Run(Export& e, ExportObserver& o)
        : owner_(e),
          request_(e.request_),
          observer_(o),
          items_(request_.items),
          plan_(request_),
          session_(request_, plan_, o, e.stop_.get_token()),
          spread_(request_, plan_, session_, o, e.stop_.get_token()),
          facts_(request_) {}

    Outcome run() {
        // The stages run left to right and short-circuit, so the first one that throws or sees a
        // cancel leaves the rest unrun. The resume stage and the manifest stage are skipped by
        // their flags instead of failing. The watermark's kind is checked before the spread is
        // prepared, and its bound is settled after.
        if (!cancelled() && attempt(Phase::Connect, [&] { session_.open(); }) &&
            attempt(Phase::Query, [&] { checkWatermark(); }) &&
            attempt(Phase::Query, [&] { spread_.prepare(items_); }) &&
            attempt(Phase::Query, [&] { settleWatermark(); }) &&
            (!request_.resume.active || attempt(Phase::Query, [&] { goOn(); })) &&
            (!request_.manifest.write || attempt(Phase::Query, [&] {
                session_.begin();
                facts_.readServer(session_);
            }))) {
            const int count = static_cast<int>(items_.size());
            bool whole = true;
            // The loop stops at the first item that returns false, so later items never get a
            // writer, and end() discards the writers already made.
            for (int i = 0; i < count && whole; ++i) whole = exportItem(i, count);
            // The manifest figures are read only after every item has been written, from the parts
            // and datasets the writers collected.
            if (whole && request_.manifest.write)
                whole = attempt(Phase::Query, [&] { facts_.readFigures(session_, parts_, datasets_); });
            // A cancel that arrives after the last item skips replace(), so outcome_.replaced
            // stays false and end() discards every file.
            if (whole && !cancelled()) attempt(Phase::Replace, [&] { replace(); });
        }
        // end() runs on every path, whether or not the stages succeeded.
        return end();
    }

private:
    bool cancelled() const { return owner_.stop_.stop_requested(); }

    // The incremental run's table, if this is one.
    TableSource* watermarked() {
        // The first table item that carries a watermark wins, and query items are passed over. The
        // pointer points into the run's own copy in items_, so the stages below edit that copy,
        // not the request.
        for (ExportItem& item : items_)
            if (auto* table = std::get_if<TableSource>(&item.source); table && table->watermark) return table;
        return nullptr;
    }

    // The column's kind, before anything is read.
    void checkWatermark() {
        TableSource* table = watermarked();
        if (table == nullptr) return;
        Watermark& w = *table->watermark;
        // The column's kind comes from the server before any row is read. A stored start must
        // parse as a key number exactly when the column is an integer: on an integer column, a
        // from of "abc" makes keyNumber empty, so false != true and the run throws NotAWatermark.
        w.integer = session_.integerWatermark(table->table, w.column);
        if (w.from && w.integer != keyNumber(*w.from).has_value())
            throw core::Failure(core::UsageError::NotAWatermark,
                                QStringLiteral("The last run's place, %1, is no value of the column %2 as it is now.")
                                    .arg(QString::fromLatin1(*w.from), w.column));
    }

    // The run's end, settled in its snapshot against what is pending.
    void settleWatermark() {
        TableSource* table = watermarked();
        if (table == nullptr) return;
        Watermark& w = *table->watermark;
        session_.begin();
        // The bound is read inside the transaction begun just above, so it is the snapshot's view.
        w.below = session_.watermarkBound(*table);
        // Never back before the last run's bound: its rows are written.
        const bool back = w.below && w.from &&
                          (w.integer ? *keyNumber(*w.below) < *keyNumber(*w.from) : *w.below < *w.from);
        // Integers compare by number and others by string order. For example, on an integer column
        // with from "100" and a server bound of "90", back is true and below becomes "100". With
        // no server bound, below also falls back to from.
        if (!w.below || back) w.below = w.from;
        outcome_.watermark = w.below;
    }

    // A journaled export: its snapshot named, a shard's range as the
    // journal keeps it, and the rows after the last part kept.
    void goOn() {
        session_.begin();
        // The journal entry takes the request's run, the current UTC time and, below, the
        // snapshot's file and position when snapshotPosition gives one.
        run_ = JournalRun{request_.resume.run, QDateTime::currentDateTimeUtc(), std::nullopt};
        if (const auto position = snapshotPosition(session_))
            run_.snapshot = SnapshotMark{position->file, position->position};
        // std::get requires the first item to hold a table source; only that item is resumed.
        auto& source = std::get<TableSource>(items_.front().source);
        if (request_.spread.shards > 0) {
            // For a shard, the range the journal kept replaces the planned one.
            if (const auto& kept = request_.resume.range) {
                source.range.after = kept->after;
                source.range.upTo = kept->upTo;
                source.range.empty = kept->empty;
            }
            // bounds_ is that range without its key, and goes to each PartWriter's journal.
            bounds_ = source.range;
            bounds_->key.clear();
        }
        // The rows resume after the last kept part's last key, which overrides any kept lower
        // bound, so that part's rows are not written a second time.
        if (!request_.resume.kept.empty()) source.range.after = request_.resume.kept.back().lastKey;
    }

    // Runs one stage; a failure of it ends the export with its fault.
    template <class F>
    bool attempt(Phase phase, F&& stage) {
        // The stage returns true only when it returned normally and no cancel was requested
        // meanwhile. Only core::Failure and std::bad_alloc are caught here; any other exception
        // leaves run().
        try {
            stage();
            return !cancelled();
        } catch (const core::Failure& f) {
            failed(phase, f);
        } catch (const std::bad_alloc&) {
            failed(phase, core::outOfMemory());
        }
        return false;
    }

    void failed(Phase phase, const core::Failure& f) {
        // What fails because of a cancel is not a failure.
        if (cancelled() || f.kind() == core::ErrorKind::Cancelled) return;
        // readerGone marks a failure whose code is readerGoneError(), for the caller to see apart
        // from other faults.
        if (f.code() == readerGoneError()) outcome_.readerGone = true;
        // A later failure overwrites an earlier one, so the fault kept is the last one recorded.
        outcome_.fault = core::Fault::of(phase, f);
    }

    // The observer sees the item's number only when there are several items. Partitioned requests
    // use a DatasetWriter, which gets no journal. Otherwise a PartWriter is made, and it journals
    // when resuming.
    bool exportItem(int index, int count) {
        const ExportItem& item = items_[static_cast<std::size_t>(index)];
        if (count > 1) observer_.showItem(index, count, itemName(item));
        if (request_.partitioning.active()) return exportItemWith(item, adopt<DatasetWriter>(item), count);
        PartWriter& writer = adopt<PartWriter>(item);
        if (request_.resume.active) writer.journal(run_, bounds_);
        return exportItemWith(item, writer, count);
    }

    template <class Writer>
    bool exportItemWith(const ExportItem& item, Writer& writer, int count) {
        // A chunked item has no record set, so finishItem gets nullptr and has nothing to close.
        if (spread_.inChunks(item)) return exportChunked(item, writer) && finishItem(writer, nullptr, count);
        return exportRows(item, writer, count);
    }

    template <class Writer>
    Writer& adopt(const ExportItem& item) {
        // writers_ owns every writer. parts_ and datasets_ keep typed raw pointers for the
        // manifest, which stay valid because a unique_ptr's object does not move when the vector
        // grows.
        auto writer = std::make_unique<Writer>(request_, item, *owner_.targets_, owner_.stop_.get_token());
        Writer& adopted = *writer;
        if constexpr (std::is_same_v<Writer, PartWriter>) parts_.push_back(&adopted);
        if constexpr (std::is_same_v<Writer, DatasetWriter>) datasets_.push_back(&adopted);
        writers_.push_back(std::move(writer));
        return adopted;
    }

    template <class Writer>
    bool exportRows(const ExportItem& item, Writer& writer, int count) {
        std::unique_ptr<db::RecordSet> rows;
        long long estimate = -1;
        // estimate stays -1, meaning unknown, unless query() sets it.
        if (!attempt(Phase::Query, [&] { rows = session_.query(item, estimate); })) return false;
        if (!attempt(Phase::OpenOutput, [&] { open(writer, rows->columns()); })) return false;
        if (!streamItem(*rows, writer, estimate)) return false;
        // statementDone() is reached only after a complete stream.
        session_.statementDone();
        return finishItem(writer, rows.get(), count);
    }

    template <class Writer>
    void open(Writer& writer, const std::vector<db::Column>& columns) {
        writer.open(columns);
        // The header line is written right after open(), before any row.
        if (request_.headerLine) writer.header();
    }

    template <class Writer>
    bool exportChunked(const ExportItem& item, Writer& writer) {
        std::unique_ptr<ChunkedTable> table;
        long long estimate = -1;
        if (!attempt(Phase::Query, [&] {
                table = spread_.chunkedTable(item);
                // The row estimate is fetched only on request; otherwise the observer gets -1.
                if (request_.estimateRows) estimate = session_.rowEstimate(std::get<TableSource>(item.source).table);
            }))
            return false;
        if (!attempt(Phase::OpenOutput, [&] { open(writer, table->columns); })) return false;
        // read holds the latest count the progress callback reported. It is added to outcome_.rows
        // even when reading failed, so the total counts what was actually read.
        long long read = 0;
        const bool done = attempt(Phase::Rows, [&] {
            spread_.read(
                *table, [&](const Chunk& chunk) { writer.write(*chunk.rows, chunk.counts); },
                [&](long long rows) {
                    read = rows;
                    observer_.showBytes(writer.bytesSoFar());
                    observer_.showProgress(rows, estimate);
                });
        });
        outcome_.rows += read;
        return done;
    }

    template <class Writer>
    bool finishItem(Writer& writer, db::RecordSet* rows, int count) {
        observer_.showFinishing();
        // Several files wait for one another: a finished one gives up its
        // descriptor meanwhile.
        return attempt(Phase::Finish, [&] {
            writer.finish();
            if (count > 1) {
                // With several items, a finished writer parks and its record set is closed, so
                // open descriptors do not pile up until replace().
                writer.park();
                if (rows) rows->Close();
            }
        });
    }

    template <class Writer>
    bool streamItem(db::RecordSet& rows, Writer& writer, long long estimate) {
        const auto show = [&](long long n) {
            observer_.showBytes(writer.bytesSoFar());
            observer_.showProgress(n, estimate);
        };
        // Shows zero before the first row arrives.
        show(0);
        const StreamOutcome streamed = writer.stream(rows, show);
        outcome_.rows += streamed.rows;
        if (streamed.readFailure) failed(Phase::Rows, *streamed.readFailure);
        // Both failures are recorded, and the write failure goes last, so it is the one kept.
        if (streamed.writeFailure) failed(Phase::Rows, *streamed.writeFailure);
        // An incomplete stream returns false even when it carries no failure.
        if (!streamed.complete || cancelled()) return false;
        show(streamed.rows);
        return true;
    }

    // Totals are gathered from every writer before anything commits. Every target, the manifest's
    // included, goes to one commitAll. replaced is set before older parts are removed, so a
    // failure there is reported while the new files stay in place.
    void replace() {
        std::vector<OutputTarget*> targets;
        for (const auto& w : writers_) {
            outcome_.bytes += w->bytes();
            outcome_.files << w->paths();
            outcome_.ambiguousValues += w->ambiguousValues();
            for (OutputTarget* t : w->targets()) targets.push_back(t);
        }
        if (request_.manifest.write) addManifest(targets);
        commitAll(targets);
        outcome_.replaced = true;
        for (const auto& w : writers_) {
            w->removeOlderParts();
            for (const QString& warning : w->warnings()) observer_.warn(warning);
        }
    }

    // The manifest and its marker go in place after every file; the old
    // marker goes before the first, in a bucket too.
    void addManifest(std::vector<OutputTarget*>& targets) {
        const Manifest manifest = facts_.manifest(parts_, datasets_);
        // marks_ owns the manifest's targets, so end() can discard them when nothing was replaced.
        marks_ = manifestTargets(manifest, *owner_.targets_, owner_.stop_.get_token());
        for (const auto& m : marks_) targets.push_back(m.get());
        if (S3Location::isUrl(manifest.folder))
            owner_.targets_->removeObject(manifestPath(manifest.folder, kSuccessName), owner_.stop_.get_token());
        else
            removeSuccessMarker(manifest.folder);
    }

    Outcome end() {
        // A cancelled statement, or one whose rows have nowhere to go (the
        // file failed, its reader went away, a value could not be written),
        // stops on the server too: left alone it would wait there, holding
        // its table, until the server gives up writing to us. One that
        // failed there has ended there.
        const bool rowsUnwanted = outcome_.fault && outcome_.fault->kind() != core::ErrorKind::Server;
        // A fault from the server itself leaves the statement alone, but any other fault or a
        // cancel stops it.
        if (cancelled() || rowsUnwanted) session_.stopStatement();
        if (cancelled() || outcome_.fault) spread_.stop();
        // Nothing committed, so every writer and marker is discarded and the totals are zeroed;
        // the outcome then lists no files.
        if (!outcome_.replaced) {
            for (const auto& w : writers_) w->discard();
            for (const auto& m : marks_) m->discard();
            outcome_.bytes = 0;
            outcome_.files.clear();
            outcome_.ambiguousValues = 0;
        }
        session_.close();
        // A cancel that comes after the commit is not reported as one.
        outcome_.cancelled = !outcome_.replaced && cancelled();
        if (outcome_.cancelled) outcome_.fault.reset();
        return outcome_;
    }

    static QString itemName(const ExportItem& item) {
        // A table item is named by its table and a query item by the word "query".
        if (const auto* t = std::get_if<TableSource>(&item.source)) return t->table;
        return QStringLiteral("query");
    }

    Export& owner_;
    const ExportRequest& request_;
    ExportObserver& observer_;
    std::vector<ExportItem> items_;  // the request's, each shard's range in its source
    Plan plan_;
    ServerSession session_;
    TableSpread spread_;
    // Every item's writer, in item order; replace() and end() walk them all.
    std::vector<std::unique_ptr<ItemFiles>> writers_;
    std::vector<PartWriter*> parts_;  // of the items a manifest lists
    std::vector<DatasetWriter*> datasets_;
    ManifestFacts facts_;
    std::vector<std::unique_ptr<OutputTarget>> marks_;  // manifest.json and _SUCCESS
    // Filled as the stages run and returned by end().
    Outcome outcome_;
    JournalRun run_;                        // a journaled export's
    std::optional<KeyRange> bounds_;        // a journaled shard's range
};

Export::Export(ExportRequest request, std::shared_ptr<const TargetOpener> targets)
    : request_(std::move(request)), targets_(targets ? std::move(targets) : std::make_shared<Targets>()) {
    // Installed here, so the wake that cancel() sends has a handler before run() starts.
    platform::ThreadWake::install();
}

Outcome Export::run(ExportObserver& observer) {
    // thread_ is stored before running_ turns true, so cancel() never wakes a thread id that was
    // not set.
    thread_ = ::pthread_self();
    running_.store(true);
    // The scope links interrupt_ to the database calls for the whole run.
    db::InterruptScope scope(&interrupt_);
    Run run(*this, observer);
    Outcome outcome = run.run();
    // After this, cancel() no longer wakes this thread.
    running_.store(false);
    return outcome;
}

void Export::cancel() {
    stop_.request_stop();
    interrupt_.set();
    // A write into a pipe that takes no more bytes ends only when woken.
    if (running_.load() && !::pthread_equal(thread_, ::pthread_self())) platform::ThreadWake::wake(thread_);
}

}  // namespace exporter
