#pragma once

#include "export/parallel/ChunkQueue.h"
#include "export/request/ExportRequest.h"
#include "export/source/TableKey.h"

#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <vector>

namespace exporter {

class ExportObserver;
class Plan;
class Readers;
class ServerSession;
struct ChunkedTable;

// How an export's tables are spread: which go over several connections in
// chunks of their key (Spread::jobs), and which range of its key each
// shard's file holds (Spread::shard). Keys come from the catalogue, over
// the export's session; a table without a usable key is read whole over
// the session, with a line saying why.
class TableSpread {
public:
    TableSpread(const ExportRequest& request, Plan& plan, ServerSession& session, ExportObserver& observer,
           std::stop_token stop);
    ~TableSpread();

    // Asks for the keys, opens the readers in one snapshot with the session,
    // and puts each shard's range in its item's source; a journaled
    // export's tables are read in their key's order (none: a usage failure).
    void prepare(std::vector<ExportItem>& items);
    // Whether an item is read in chunks by the readers.
    bool inChunks(const ExportItem& item) const;
    // What the readers need of an item, its file's columns among them.
    std::unique_ptr<ChunkedTable> chunkedTable(const ExportItem& item);
    // Its rows in chunks over the readers; a line says so when they were
    // all one chunk, read over one connection.
    void read(const ChunkedTable& table, const std::function<void(const Chunk&)>& write,
              const std::function<void(long long rows)>& progress);
    // After a failure or a cancel: the readers' statements end on the server.
    void stop();

private:
    const TableKey* keyFor(const ExportItem& item) const;
    QString whyNot(const ExportItem& item) const;
    void openReaders(const std::vector<ExportItem>& items);
    void shard(ExportItem& item);
    void inKeyOrder(ExportItem& item);
    std::size_t chunkBytes() const;

    const ExportRequest& request_;
    Plan& plan_;
    ServerSession& session_;
    ExportObserver& observer_;
    std::stop_token stop_;
    std::map<QString, KeyChoice> keys_;
    std::unique_ptr<Readers> readers_;
};

}  // namespace exporter
