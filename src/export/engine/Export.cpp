#include "export/engine/Export.h"

#include "core/Failure.h"
#include "db/Connection.h"
#include "db/Operations.h"
#include "db/RecordSet.h"
#include "export/output/Commit.h"
#include "export/output/Targets.h"
#include "export/engine/PartWriter.h"
#include "export/parallel/ParallelRead.h"
#include "export/engine/Plan.h"
#include "export/source/ServerSession.h"
#include "platform/ThreadWake.h"

#include <map>
#include <memory>
#include <new>
#include <vector>

namespace exporter {

using core::Phase;

// One run of an export: connect, then each item's statement, file and
// rows, then every file in place.
class Export::Run {
public:
    Run(Export& e, ExportObserver& o)
        : owner_(e),
          request_(e.request_),
          observer_(o),
          items_(request_.items),
          plan_(request_),
          session_(request_, plan_, o, e.stop_.get_token()),
          parallel_(request_, plan_, session_, o, e.stop_.get_token()) {}

    Outcome run() {
        if (!cancelled() && attempt(Phase::Connect, [&] { session_.open(); }) &&
            attempt(Phase::Query, [&] { prepareSpread(); })) {
            const int count = static_cast<int>(items_.size());
            bool whole = true;
            for (int i = 0; i < count && whole; ++i) whole = exportItem(i, count);
            if (whole && !cancelled()) attempt(Phase::Replace, [&] { replace(); });
        }
        return end();
    }

private:
    bool cancelled() const { return owner_.stop_.stop_requested(); }

    // Runs one stage; a failure of it ends the export with its fault.
    template <class F>
    bool attempt(Phase phase, F&& stage) {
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
        if (f.code() == readerGoneError()) outcome_.readerGone = true;
        outcome_.fault = core::Fault::of(phase, f);
    }

    // Which tables go over several connections, and each shard's range.
    void prepareSpread() {
        if (request_.spread.jobs <= 1 && request_.spread.shards == 0) return;
        parallel_.prepare();
        if (request_.spread.shards == 0) return;
        for (std::size_t i = 0; i < items_.size(); ++i) shard(i);
    }

    void shard(std::size_t index) {
        ExportItem& item = items_[index];
        auto& source = std::get<TableSource>(item.source);
        bool empty = !parallel_.keyFor(item) && request_.spread.shard > 1;
        if (!parallel_.keyFor(item))
            observer_.warn(QStringLiteral("The table %1 is not split into shards: %2; its rows are all in shard 1.")
                               .arg(source.table, parallel_.whyNot(item)));
        else
            ranges_[index] = parallel_.shardRange(item, empty);
        if (empty) {
            source.where = QStringLiteral("FALSE");
            ranges_.erase(index);
        } else if (ranges_.count(index) && !(parallel_.spread())) {
            // One connection: the range is part of the statement's condition.
            const ChunkRange& r = ranges_[index];
            const TableKey& key = *parallel_.keyFor(item);
            QStringList terms;
            if (r.lower) terms << key.after(*r.lower);
            if (r.upper) terms << key.upTo(*r.upper);
            if (!source.where.isEmpty()) terms << QLatin1Char('(') + source.where + QLatin1Char(')');
            source.where = terms.join(QStringLiteral(" AND "));
        }
    }

    bool exportChunked(const ExportItem& item, PartWriter& writer) {
        const auto found = ranges_.find(static_cast<std::size_t>(&item - items_.data()));
        const ChunkRange bounds = found != ranges_.end() ? found->second : ChunkRange();
        long long read = 0;
        long long estimate = -1;
        const bool done = attempt(Phase::Rows, [&] {
            if (request_.estimateRows) {
                session_.connection().send(db::rowEstimateStatement(std::get<TableSource>(item.source).table));
                estimate = db::readRowEstimate(session_.connection());
            }
            parallel_.read(item, bounds, writer, [&](long long rows) {
                read = rows;
                observer_.showBytes(writer.bytesSoFar());
                observer_.showProgress(rows, estimate);
            });
        });
        outcome_.rows += read;
        return done;
    }

    bool exportItem(int index, int count) {
        const ExportItem& item = items_[static_cast<std::size_t>(index)];
        if (count > 1) observer_.showItem(index, count, itemName(item));
        writers_.push_back(std::make_unique<PartWriter>(request_, item, *owner_.targets_, owner_.stop_.get_token()));
        if (parallel_.spread() && parallel_.keyFor(item) && std::get<TableSource>(item.source).where != QLatin1String("FALSE")) {
            if (!exportChunked(item, *writers_.back())) return false;
            return finishItem(*writers_.back(), nullptr, count);
        }
        std::unique_ptr<db::RecordSet> rows;
        long long estimate = -1;
        if (!attempt(Phase::Query, [&] { rows = session_.query(item, estimate); })) return false;
        PartWriter& writer = *writers_.back();
        if (!attempt(Phase::OpenOutput, [&] {
                writer.open(rows->columns());
                if (request_.headerLine) writer.header();
            }))
            return false;
        if (!streamItem(*rows, writer, estimate)) return false;
        session_.statementDone();
        return finishItem(writer, rows.get(), count);
    }

    bool finishItem(PartWriter& writer, db::RecordSet* rows, int count) {
        observer_.showFinishing();
        // Several files wait for one another: a finished one gives up its
        // descriptor meanwhile.
        return attempt(Phase::Finish, [&] {
            writer.finish();
            if (count > 1) {
                writer.park();
                if (rows) rows->Close();
            }
        });
    }

    bool streamItem(db::RecordSet& rows, PartWriter& writer, long long estimate) {
        const auto show = [&](long long n) {
            observer_.showBytes(writer.bytesSoFar());
            observer_.showProgress(n, estimate);
        };
        show(0);
        const StreamOutcome streamed = writer.stream(rows, show);
        outcome_.rows += streamed.rows;
        if (streamed.readFailure) failed(Phase::Rows, *streamed.readFailure);
        if (streamed.writeFailure) failed(Phase::Rows, *streamed.writeFailure);
        if (!streamed.complete || cancelled()) return false;
        show(streamed.rows);
        return true;
    }

    void replace() {
        std::vector<OutputTarget*> targets;
        for (const auto& w : writers_) {
            outcome_.bytes += w->bytes();
            outcome_.ambiguousValues += w->ambiguousValues();
            for (OutputTarget* t : w->targets()) targets.push_back(t);
        }
        commitAll(targets);
        outcome_.replaced = true;
        for (const auto& w : writers_) {
            w->removeOlderParts();
            for (const QString& warning : w->warnings()) observer_.warn(warning);
        }
    }

    Outcome end() {
        // A cancelled statement, or one whose rows have nowhere to go (the
        // file failed, its reader went away, a value could not be written),
        // stops on the server too: left alone it would wait there, holding
        // its table, until the server gives up writing to us. One that
        // failed there has ended there.
        const bool rowsUnwanted = outcome_.fault && outcome_.fault->kind() != core::ErrorKind::Server;
        if (cancelled() || rowsUnwanted) session_.stopStatement();
        if (cancelled() || outcome_.fault) parallel_.stopStatements();
        if (!outcome_.replaced) {
            for (const auto& w : writers_) w->discard();
            outcome_.bytes = 0;
            outcome_.ambiguousValues = 0;
        }
        session_.close();
        outcome_.cancelled = !outcome_.replaced && cancelled();
        if (outcome_.cancelled) outcome_.fault.reset();
        return outcome_;
    }

    static QString itemName(const ExportItem& item) {
        if (const auto* t = std::get_if<TableSource>(&item.source)) return t->table;
        return QStringLiteral("query");
    }

    Export& owner_;
    const ExportRequest& request_;
    ExportObserver& observer_;
    std::vector<ExportItem> items_;  // the request's, each shard's range in its condition
    Plan plan_;
    ServerSession session_;
    ParallelRead parallel_;
    std::map<std::size_t, ChunkRange> ranges_;  // shards read in chunks, by item
    std::vector<std::unique_ptr<PartWriter>> writers_;
    Outcome outcome_;
};

Export::Export(ExportRequest request, std::shared_ptr<const TargetOpener> targets)
    : request_(std::move(request)), targets_(targets ? std::move(targets) : std::make_shared<Targets>()) {
    platform::ThreadWake::install();
}

Outcome Export::run(ExportObserver& observer) {
    thread_ = ::pthread_self();
    running_.store(true);
    db::InterruptScope scope(&interrupt_);
    Run run(*this, observer);
    Outcome outcome = run.run();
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
