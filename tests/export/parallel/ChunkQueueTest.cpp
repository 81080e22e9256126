#include "core/Failure.h"
#include "export/parallel/ChunkQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using exporter::Chunk;
using exporter::ChunkQueue;
using exporter::KeyRange;

namespace {

// A chunk of `rows` rows, one byte each, the byte saying which chunk.
Chunk chunkOf(ChunkQueue& queue, char which, int rows) {
    auto formatted = queue.emptyRows(64);
    for (int i = 0; i < rows; ++i) {
        formatted->bytes.append(&which, 1);
        formatted->ends.push_back(formatted->bytes.size());
    }
    return {std::move(formatted), {}};
}

char whichOf(const ChunkQueue::Next& next) {
    const Chunk* chunk = std::get_if<Chunk>(&next);
    return chunk ? chunk->rows->bytes.bytes().front() : '-';
}

bool waits(std::future<bool>& f) { return f.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout; }

}  // namespace

// Chunks read in any order are written in the order they were planned.
TEST(ChunkQueue, ChunksComeOutInTheirPlannedOrder) {
    ChunkQueue queue(4);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.plan(KeyRange{}));
    queue.planned();
    std::size_t places[3];
    KeyRange range;
    for (std::size_t& p : places) ASSERT_TRUE(queue.take(p, range));
    EXPECT_FALSE(queue.take(places[0], range)) << "more ranges than planned";
    queue.deliver(places[2], chunkOf(queue, 'c', 3));
    queue.deliver(places[0], chunkOf(queue, 'a', 1));
    queue.deliver(places[1], chunkOf(queue, 'b', 2));
    EXPECT_EQ(whichOf(queue.next()), 'a');
    EXPECT_EQ(whichOf(queue.next()), 'b');
    EXPECT_EQ(whichOf(queue.next()), 'c');
    EXPECT_TRUE(std::holds_alternative<ChunkQueue::End>(queue.next()));
    EXPECT_DOUBLE_EQ(queue.bytesPerRow(), 1.0);
}

// No more than the window is planned and not yet written: the planner
// waits for the file, and a stop (or a failure) ends every wait.
TEST(ChunkQueue, ThePlannerWaitsForRoomUntilAChunkIsWrittenOrAStop) {
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "a failure" : "a stop");
        ChunkQueue queue(2);
        ASSERT_TRUE(queue.plan(KeyRange{}));
        ASSERT_TRUE(queue.plan(KeyRange{}));
        auto third = std::async(std::launch::async, [&] { return queue.plan(KeyRange{}); });
        ASSERT_TRUE(waits(third)) << "planned past the window";
        std::size_t place = 0;
        KeyRange range;
        ASSERT_TRUE(queue.take(place, range));
        queue.deliver(place, chunkOf(queue, 'a', 1));
        EXPECT_EQ(whichOf(queue.next()), 'a');
        EXPECT_TRUE(third.get()) << "a written chunk makes room";

        auto fourth = std::async(std::launch::async, [&] { return queue.plan(KeyRange{}); });
        ASSERT_TRUE(waits(fourth));
        if (failing)
            queue.fail(core::Failure(core::serverError(2013), QStringLiteral("Lost connection")));
        else
            queue.stop();
        EXPECT_FALSE(fourth.get());
        EXPECT_FALSE(queue.take(place, range));
        if (failing)
            EXPECT_THROW(queue.next(), core::Failure);
        else
            EXPECT_TRUE(std::holds_alternative<ChunkQueue::End>(queue.next()));
    }
}

// While no chunk is ready, the file's side hears of the rows read, so the
// progress moves during a long first chunk; nothing wakes it in between.
TEST(ChunkQueue, RowsReadAreToldWhileNoChunkIsReady) {
    ChunkQueue queue(2);
    ASSERT_TRUE(queue.plan(KeyRange{}));
    queue.countRows(ChunkQueue::kProgressRows - 1);
    auto next = std::async(std::launch::async, [&] { return std::get<long long>(queue.next()); });
    EXPECT_EQ(next.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    queue.countRows(1);
    EXPECT_EQ(next.get(), ChunkQueue::kProgressRows);
}

// A range read in pieces is written piece by piece in its place, before
// the next range however early that one came; a piece waits while the
// window is full of others, unless the file waits for it.
TEST(ChunkQueue, PiecesOfARangeComeOutInTheirPlaceAndWaitForRoom) {
    ChunkQueue queue(2);
    ASSERT_TRUE(queue.plan(KeyRange{}, 100));
    ASSERT_TRUE(queue.plan(KeyRange{}, 10));
    queue.planned();
    std::size_t first = 0, second = 0;
    KeyRange range;
    ASSERT_TRUE(queue.take(first, range));
    ASSERT_TRUE(queue.take(second, range));
    EXPECT_LT(queue.rowsPerKey(), 0) << "nothing was read yet";
    ASSERT_TRUE(queue.deliverPiece(second, chunkOf(queue, 'c', 1)));
    queue.deliver(second, chunkOf(queue, 'd', 1), 5);
    EXPECT_DOUBLE_EQ(queue.rowsPerKey(), 0.5);
    // The window holds two pieces of the second range: the first range's
    // first piece still goes in, as the file waits for it.
    ASSERT_TRUE(queue.deliverPiece(first, chunkOf(queue, 'a', 2)));
    auto more = std::async(std::launch::async, [&] { return queue.deliverPiece(first, chunkOf(queue, 'b', 3)); });
    EXPECT_TRUE(waits(more)) << "a piece went in past the window";
    EXPECT_EQ(whichOf(queue.next()), 'a');
    EXPECT_TRUE(more.get());
    queue.deliver(first, chunkOf(queue, 'e', 1), 20);
    EXPECT_DOUBLE_EQ(queue.rowsPerKey(), 0.2) << "the density of the last range read";
    std::string order;
    for (auto next = queue.next(); !std::holds_alternative<ChunkQueue::End>(next); next = queue.next())
        order += whichOf(next);
    EXPECT_EQ(order, "becd");
}
