/*
 * Reads an export's tables over several connections that share one snapshot. prepare reads every
 * table's key. When more than one job is asked for and some table has a key, takeSnapshot opens a
 * planner connection and the reader connections, and holds a global lock while the readers start
 * their snapshots. read then runs planChunks on connection 0 and readChunks on the others, while
 * the calling thread passes delivered chunks to the PartWriter. shardRange finds one shard's slice
 * of a table, and stopStatements ends whatever the connections still run on the server.
 */
#include "export/parallel/ParallelRead.h"

#include "core/Failure.h"
#include "db/Connection.h"
#include "db/Errors.h"
#include "db/Operations.h"
#include "db/RecordSet.h"
#include "export/parallel/ChunkedTable.h"
#include "export/request/ExportObserver.h"
#include "export/engine/PartWriter.h"
#include "export/engine/Plan.h"
#include "export/source/ServerSession.h"
#include "export/parallel/SessionThreads.h"

#include <algorithm>

namespace exporter {
namespace {

// rows * k / n without the product overflowing: n fits an int, so the
// remainder's product does too.
long long shareOf(long long rows, long long k, long long n) {
    // Example: 10 rows, k 3, n 4 give 3*2 + 3*2/4 = 7, the same as 30/4 rounded down.
    return k * (rows / n) + k * (rows % n) / n;
}

// The server's "Access denied; you need the RELOAD privilege", and its
// answer to a statement it does not know (a server without BACKUP STAGE).
constexpr int kNoPrivilege = 1227;
constexpr int kUnknownStatement = 1064;
// Formatted bytes waiting in chunks, whatever the number of connections.
constexpr std::size_t kBytesInFlight = 16 << 20;
constexpr std::size_t kLeastChunk = 64 << 10;
constexpr std::size_t kMostChunk = 2 << 20;

const TableSource* tableOf(const ExportItem& item) { return std::get_if<TableSource>(&item.source); }

// Runs statements on a connection, reading their answers in order.
void runAll(db::Connection& c, const QStringList& statements) {
    for (const QString& s : statements) c.send(s);
    // Every statement is sent before any answer is read. The answers are then taken one per
    // statement, in the order they were sent.
    for (qsizetype i = 0; i < statements.size(); ++i) c.skipSent();
}

}  // namespace

ParallelRead::ParallelRead(const ExportRequest& request, Plan& plan, ServerSession& session,
                           ExportObserver& observer, std::stop_token stop)
    : request_(request), plan_(plan), session_(session), observer_(observer), stop_(std::move(stop)) {}

ParallelRead::~ParallelRead() = default;

bool ParallelRead::prepare() {
    QStringList tables;
    for (const ExportItem& item : request_.items)
        if (const TableSource* t = tableOf(item)) tables << t->table;
    if (!tables.isEmpty()) {
        db::Connection& c = session_.connection();
        c.send(tableKeysStatement(tables));
        // The keys are read even for a single job, because keyFor and shardRange use them.
        keys_ = readTableKeys(c, tables);
    }
    if (request_.spread.jobs <= 1) return false;
    bool any = false;
    for (const ExportItem& item : request_.items) {
        if (keyFor(item)) {
            any = true;
            continue;
        }
        const QString what = tableOf(item) ? QStringLiteral("The table ") + tableOf(item)->table
                                           : QStringLiteral("The query");
        observer_.warn(QStringLiteral("%1 is read over one connection: %2.").arg(what, whyNot(item)));
    }
    // True only when some item has a key and the snapshot was taken. Items without a key were
    // warned about above.
    return any && takeSnapshot();
}

const TableKey* ParallelRead::keyFor(const ExportItem& item) const {
    const TableSource* t = tableOf(item);
    if (t == nullptr) return nullptr;
    const auto found = keys_.find(t->table);
    return found != keys_.end() && found->second.key ? &*found->second.key : nullptr;
}

QString ParallelRead::whyNot(const ExportItem& item) const {
    const TableSource* t = tableOf(item);
    if (t == nullptr) return QStringLiteral("chunks follow a table's key, and a query has none");
    const auto found = keys_.find(t->table);
    return found != keys_.end() ? found->second.whyNot : QString();
}

bool ParallelRead::takeSnapshot() {
    const int readers = request_.spread.jobs;
    // Connection 0 plans and the other `readers` connections read. Each one opens with the
    // format's session statement and repeatable-read isolation.
    threads_ = std::make_unique<SessionThreads>(readers + 1, stop_);
    threads_->open(request_.connection,
                   {sessionStatement(request_.format.type), QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ")});
    // The planner's connection holds the lock: its boundaries only split the
    // key, so its own snapshot, taken right after, may be a later one.
    bool backupStages = true;
    // backupStages is captured by reference and read only after wait() below returns.
    threads_->post(0, [&backupStages](db::Connection& c) {
        try {
            runAll(c, {QStringLiteral("BACKUP STAGE START"), QStringLiteral("BACKUP STAGE BLOCK_COMMIT")});
        } catch (const core::Failure& f) {
            // Only a server that does not know these statements falls back to the global read
            // lock. Any other error reaches wait().
            if (f.code() != core::serverError(kUnknownStatement)) throw;
            backupStages = false;
            runAll(c, {QStringLiteral("FLUSH TABLES WITH READ LOCK")});
        }
    });
    try {
        threads_->wait();
    } catch (const core::Failure& f) {
        // Only a missing privilege falls back to one connection. threads_ is reset, so
        // stopStatements finds nothing to stop.
        if (f.code() != core::serverError(kNoPrivilege)) throw;
        threads_.reset();
        observer_.warn(QStringLiteral("--jobs %1 needs a moment's global read lock to give every connection one "
                                      "snapshot, and the account may not take it (%2); reading over one connection.")
                           .arg(readers)
                           .arg(f.description()));
        return false;
    }
    plan_.shareSnapshot();
    // session_.begin() runs while the lock is held, as do the readers' snapshot statements below.
    session_.begin();
    const QStringList snapshot = plan_.snapshotStatements();
    for (int i = 1; i <= readers; ++i) threads_->post(i, [snapshot](db::Connection& c) { runAll(c, snapshot); });
    // Every reader must have started its snapshot before the unlock below, or a commit could land
    // between two readers' snapshots.
    threads_->wait();
    const QString unlock = backupStages ? QStringLiteral("BACKUP STAGE END") : QStringLiteral("UNLOCK TABLES");
    threads_->post(0, [unlock, snapshot](db::Connection& c) {
        runAll(c, QStringList{unlock} + snapshot);
    });
    threads_->wait();
    return true;
}

std::size_t ParallelRead::chunkBytes() const {
    if (request_.spread.chunkBytes > 0) return request_.spread.chunkBytes;
    const std::size_t window = 2 * static_cast<std::size_t>(request_.spread.jobs);
    // Example: 4 jobs give 16 MiB / 8 = 2 MiB, the cap. 64 jobs give 128 KiB, and 200 jobs give
    // about 41 KiB, raised to 64 KiB.
    return std::clamp(kBytesInFlight / window, kLeastChunk, kMostChunk);
}

void ParallelRead::read(const ExportItem& item, const ChunkRange& bounds, PartWriter& writer,
                        const std::function<void(long long)>& progress) {
    // This expects an item that keyFor accepts and a snapshot that was taken: the key and threads_
    // are both used without a check.
    const TableSource& source = *tableOf(item);
    db::Connection& c = session_.connection();
    QStringList catalogue;
    if (source.columns.isEmpty()) {
        c.send(db::tableColumnsStatement(source.table));
        catalogue = db::readTableColumns(c);
    }
    ChunkedTable table{request_, item, *keyFor(item), selectList(source, catalogue), {}, bounds};
    table.chunkBytes = chunkBytes();
    table.rowBytes = keys_.at(source.table).rowBytes;
    {
        // The file's columns, as every chunk's result gives them.
        db::RecordSet shape;
        // LIMIT 0 gives the result's columns without reading any row.
        shape.Open(table.rowsStatement(bounds) + QStringLiteral(" LIMIT 0"), c);
        checkResultShape(shape, item.source);
        table.columns = shape.columns();
    }
    writer.open(table.columns);
    if (request_.headerLine) writer.header();

    const int readers = request_.spread.jobs;
    // Room for two chunks per reader, the same window that chunkBytes divides the bytes in flight
    // by.
    ChunkQueue queue(2 * static_cast<std::size_t>(readers));
    // The tasks capture table and queue by reference, so both ways out of this function wait for
    // them first.
    threads_->post(0, [&](db::Connection& planner) { planChunks(planner, table, queue); });
    for (int i = 1; i <= readers; ++i)
        threads_->post(i, [&](db::Connection& reader) { readChunks(reader, table, queue, stop_); });
    try {
        bool timedOut = false;
        for (;;) {
            std::optional<Chunk> chunk = queue.next(std::chrono::milliseconds(100), timedOut);
            progress(queue.rowsRead());
            // No chunk and no timeout means the queue is finished. A timeout only refreshes the
            // progress.
            if (!chunk && !timedOut) break;
            if (!chunk) continue;
            writer.write(*chunk->rows, chunk->counts);
            queue.reuse(std::move(chunk->rows));
        }
    } catch (...) {
        // The others stop where they are: their statements go when the
        // export ends (stopStatements).
        queue.stop();
        threads_->interrupt();
        try {
            // The stopped tasks' failures are dropped, so the exception that is rethrown is the
            // first one.
            threads_->wait();
        } catch (const core::Failure&) {
        }
        throw;
    }
    threads_->wait();
}

ChunkRange ParallelRead::shardRange(const ExportItem& item, bool& empty) {
    db::Connection& c = session_.connection();
    // The bounds are empty, so the count and the offsets cover the whole table under the source's
    // condition.
    const ChunkedTable table{request_, item, *keyFor(item), {}, {}, {}};
    db::RecordSet count;
    count.Open(table.countStatement(), c);
    const long long rows = count.value(0).toLongLong();
    const long long k = request_.spread.shard;
    const long long n = request_.spread.shards;
    // Shard k holds the rows ranked from (k-1)*rows/n up to k*rows/n.
    const long long first = shareOf(rows, k - 1, n);
    const long long end = shareOf(rows, k, n);
    empty = first == end;
    ChunkRange range;
    if (empty) return range;
    if (k > 1) range.lower = keyAt(c, table, std::nullopt, first - 1);
    if (k < n) range.upper = keyAt(c, table, std::nullopt, end - 1);
    return range;
}

void ParallelRead::stopStatements() {
    if (!threads_) return;
    threads_->interrupt();
    const std::vector<unsigned long> ids = threads_->serverThreads();
    threads_.reset();
    db::ConnectionParams params = request_.connection;
    // A timeout of 0 becomes 15 and a longer one is cut to 15, so stopping does not wait long on a
    // server it cannot reach.
    params.connectTimeout = std::min(params.connectTimeout > 0 ? params.connectTimeout : 15, 15);
    params.readTimeout = params.connectTimeout;
    try {
        db::killConnections(params, ids);
    } catch (const core::Failure& f) {
        // A failure to end the connections only gives a warning.
        observer_.warn(QStringLiteral("The server may still be running the export's statements: ") + f.description());
    }
}

}  // namespace exporter
