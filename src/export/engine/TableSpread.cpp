/*
 * Prepares an export's items for reading over several connections, for sharding or for a journaled
 * run, then reads the chunked ones. prepare fetches the tables' keys once and opens readers that
 * share one snapshot with the main session. It then narrows each item to its shard's key range
 * and, for a journaled run, orders each table by its key. chunkedTable and read later use the keys
 * and readers that prepare left. Items without a key fall back to one connection, with a warning.
 */
#include "export/engine/TableSpread.h"

#include "export/engine/Plan.h"
#include "export/parallel/ChunkReader.h"
#include "export/parallel/Readers.h"
#include "export/parallel/Shards.h"
#include "export/request/ExportObserver.h"
#include "export/source/ServerSession.h"
#include "export/source/TableQuery.h"
#include "core/Failure.h"

#include <algorithm>

namespace exporter {
namespace {

// Formatted bytes waiting in chunks, whatever the number of connections.
constexpr std::size_t kBytesInFlight = 16 << 20;
// A chunk's size is kept between these two bounds, whatever the number of jobs.
constexpr std::size_t kLeastChunk = 64 << 10;
constexpr std::size_t kMostChunk = 2 << 20;

const TableSource* tableOf(const ExportItem& item) { return std::get_if<TableSource>(&item.source); }

}  // namespace

TableSpread::TableSpread(const ExportRequest& request, Plan& plan, ServerSession& session, ExportObserver& observer,
               std::stop_token stop)
    : request_(request), plan_(plan), session_(session), observer_(observer), stop_(std::move(stop)) {}

TableSpread::~TableSpread() = default;

void TableSpread::prepare(std::vector<ExportItem>& items) {
    // Without jobs, shards or a journal, nothing is fetched and no item changes.
    if (request_.spread.jobs <= 1 && request_.spread.shards == 0 && !request_.resume.active) return;
    QStringList tables;
    for (const ExportItem& item : items)
        if (const TableSource* t = tableOf(item)) tables << t->table;
    if (!tables.isEmpty()) keys_ = session_.tableKeys(tables);
    if (request_.spread.jobs > 1) openReaders(items);
    // Sharding runs after the readers open and before the key ordering; the key ordering keeps the
    // range sharding set and only adds the key columns.
    if (request_.spread.shards > 0)
        for (ExportItem& item : items) shard(item);
    if (request_.resume.active)
        for (ExportItem& item : items) inKeyOrder(item);
}

// A journaled export's parts end at a key value, so its rows come in the
// key's order.
void TableSpread::inKeyOrder(ExportItem& item) {
    auto* source = std::get_if<TableSource>(&item.source);
    const TableKey* key = keyFor(item);
    // A table the catalogue does not know fails as its statement does.
    if (source != nullptr && key == nullptr && whyNot(item).isEmpty()) return;
    if (source == nullptr || key == nullptr)
        throw core::Failure(core::UsageError::ResumeKey,
                            QStringLiteral("A journaled export reads a table in its key's order, and %1.")
                                .arg(source ? whyNot(item) : QStringLiteral("a query has no key")));
    source->range.key = key->columns();
    source->ordered = true;
}

const TableKey* TableSpread::keyFor(const ExportItem& item) const {
    const TableSource* t = tableOf(item);
    if (t == nullptr) return nullptr;
    const auto found = keys_.find(t->table);
    // The result is null when the table has no entry, when its entry has no key, or when the item
    // is a query.
    return found != keys_.end() && found->second.key ? &*found->second.key : nullptr;
}

QString TableSpread::whyNot(const ExportItem& item) const {
    const TableSource* t = tableOf(item);
    if (t == nullptr) return QStringLiteral("chunks follow a table's key, and a query has none");
    const auto found = keys_.find(t->table);
    // The result is empty when the table has no entry in the answer to tableKeys.
    return found != keys_.end() ? found->second.whyNot : QString();
}

void TableSpread::openReaders(const std::vector<ExportItem>& items) {
    bool any = false;
    for (const ExportItem& item : items) {
        if (keyFor(item)) {
            any = true;
            continue;
        }
        const QString what = tableOf(item) ? QStringLiteral("The table ") + tableOf(item)->table
                                           : QStringLiteral("The query");
        observer_.warn(QStringLiteral("%1 is read over one connection: %2.").arg(what, whyNot(item)));
    }
    // Readers open only when at least one item has a key; each item without a key was warned about
    // above.
    if (!any) return;
    readers_ = std::make_unique<Readers>(request_.spread.jobs, stop_);
    const SnapshotSteps steps{request_.connection, sessionStatement(request_.format.type), plan_.snapshotStatements(),
                              [this] {
                                  // The callback marks the plan shared before the main session
                                  // begins.
                                  plan_.shareSnapshot();
                                  session_.begin();
                              },
                              request_.spread.lockWaitSeconds};
    // If the readers cannot open, they are dropped and inChunks is false for every item, so all
    // items are read over the one session.
    if (!readers_->open(steps, observer_)) readers_.reset();
}

void TableSpread::shard(ExportItem& item) {
    auto& source = std::get<TableSource>(item.source);
    const TableKey* key = keyFor(item);
    if (key == nullptr) {
        observer_.warn(QStringLiteral("The table %1 is not split into shards: %2; its rows are all in shard 1.")
                           .arg(source.table, whyNot(item)));
        // A table without a key has all its rows in shard 1, so every other shard gets an empty
        // range.
        source.range.empty = request_.spread.shard > 1;
        return;
    }
    source.range = shardRange(session_, source, *key, request_.spread.shard, request_.spread.shards);
}

bool TableSpread::inChunks(const ExportItem& item) const {
    return readers_ && keyFor(item) && !std::get<TableSource>(item.source).range.empty;
}

std::size_t TableSpread::chunkBytes() const {
    if (request_.spread.chunkBytes > 0) return static_cast<std::size_t>(request_.spread.chunkBytes);
    const std::size_t window = 2 * static_cast<std::size_t>(request_.spread.jobs);
    // With 4 jobs the window is 8, and 16 MiB / 8 gives 2 MiB. With 200 jobs, 16 MiB / 400 is
    // about 41 KiB, which is raised to 64 KiB.
    return std::clamp(kBytesInFlight / window, kLeastChunk, kMostChunk);
}

std::unique_ptr<ChunkedTable> TableSpread::chunkedTable(const ExportItem& item) {
    const TableSource& source = *tableOf(item);
    // The catalogue's columns are fetched only when the source lists none.
    const QStringList catalogue = source.columns.isEmpty() ? session_.tableColumns(source.table) : QStringList();
    KeyRange bounds = source.range;
    // This is called only for items that inChunks accepts: keyFor must find a key here, because it
    // is dereferenced, and keys_.at then finds the same entry.
    bounds.key = keyFor(item)->columns();
    auto table = std::make_unique<ChunkedTable>(
        ChunkedTable{request_, item, TableQuery(source, selectList(source, catalogue)), bounds, {}, chunkBytes(),
                     keys_.at(source.table).rowBytes, keys_.at(source.table).rows,
                     request_.partitioning.active(), {}});
    // The file's columns, as every chunk's result gives them.
    table->columns = session_.columnsOf(table->query.rows(bounds, true), item.source);
    if (request_.resume.active)
        if (const auto at = keyPositions(table->columns, bounds.key)) table->keyColumns = *at;
    return table;
}

void TableSpread::read(const ChunkedTable& table, const std::function<void(const Chunk&)>& write,
                  const std::function<void(long long)>& progress) {
    // One chunk is read by one connection: say so, as for a table without
    // a key.
    if (readers_->read(table, write, progress) == 1)
        observer_.warn(QStringLiteral("The table %1 is read over one connection: its rows fit in one chunk.")
                           .arg(tableOf(table.item)->table));
}

void TableSpread::stop() {
    // Nothing happens when no readers were opened or they were dropped.
    if (readers_) readers_->stop(request_.connection, observer_);
}

}  // namespace exporter
