#include "export/parallel/Shards.h"

#include "export/source/ServerSession.h"
#include "export/source/TableKey.h"
#include "export/source/TableQuery.h"

namespace exporter {
namespace {

// rows * k / n without the product overflowing: n fits an int, so the
// remainder's product does too.
long long shareOf(long long rows, long long k, long long n) { return k * (rows / n) + k * (rows % n) / n; }

}  // namespace

KeyRange shardRange(ServerSession& session, const TableSource& source, const TableKey& key, int shard, int shards) {
    KeyRange whole;
    whole.key = key.columns();
    const TableQuery query(source, QString());
    const long long rows = session.number(query.count(whole));
    const long long first = shareOf(rows, shard - 1, shards);
    const long long end = shareOf(rows, shard, shards);
    KeyRange range = whole;
    range.empty = first == end;
    if (range.empty) return range;
    // With fewer rows than shards, a shard past empty ones starts at the
    // first row: there is no row before it to start after.
    if (first > 0) range.after = session.keyValue(query.keyAt(whole, first - 1));
    if (end < rows) range.upTo = session.keyValue(query.keyAt(whole, end - 1));
    return range;
}

}  // namespace exporter
