#pragma once

#include "export/request/ExportRequest.h"

namespace exporter {

class ServerSession;
class TableKey;

// The K-th of N ranges of a table's key (from 1), each of about equal rows
// as the source's condition keeps them: shard k holds the rows ranked from
// (k-1)*rows/N up to k*rows/N. Every process that asks on an unchanged
// table finds the same boundaries. Asked over the export's own connection.
KeyRange shardRange(ServerSession& session, const TableSource& source, const TableKey& key, int shard, int shards);

}  // namespace exporter
