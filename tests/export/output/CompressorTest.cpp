/*
 * Drives Compressor through a TargetBuffer into an in-memory target and decodes the result with
 * zlib or zstd, or with the gzip program. The tests check round trips at sizes around the output
 * buffer's size with one or several threads, the handling of a failed write and of a stop, and
 * gzip members at every level. Each test builds the TargetBuffer with a Compressor for the same
 * target, appends and then calls finish. The Compressor takes the format, a level, a thread count,
 * the target and a stop token.
 */
#include "core/Failure.h"
#include "export/output/Compressor.h"
#include "export/output/TargetBuffer.h"
#include "support/MemoryTarget.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <chrono>
#include <future>
#include <random>

using exporter::Compression;
using exporter::OutputBuffer;

namespace {

// Every gzip member, or zstd frame, one after another, as readers read them.
QByteArray unpacked(Compression c, const QByteArray& packed) {
    QByteArray out;
    // A 64 KiB chunk on the stack, reused for every decode step.
    char chunk[1 << 16];
    if (c == Compression::Zstd) {
        ZSTD_DCtx* z = ZSTD_createDCtx();
        ZSTD_inBuffer in{packed.constData(), std::size_t(packed.size()), 0};
        // ZSTD_decompressStream moves on across frame boundaries, so this one loop reads every
        // frame. A decode error ends the loop with what came out so far, which then fails the
        // comparison.
        while (in.pos < in.size) {
            ZSTD_outBuffer o{chunk, sizeof chunk, 0};
            if (ZSTD_isError(ZSTD_decompressStream(z, &o, &in))) break;
            out.append(chunk, qsizetype(o.pos));
        }
        ZSTD_freeDCtx(z);
        return out;
    }
    z_stream z{};
    // Window bits 15 plus 32 let inflate detect a gzip or zlib header by itself.
    inflateInit2(&z, 15 + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = uInt(packed.size());
    while (z.avail_in > 0) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
        // inflate stops at the end of each gzip member; the reset lets the loop read the next
        // member from the input left.
        if (rc == Z_STREAM_END) inflateReset(&z);
        else if (rc != Z_OK) break;
    }
    inflateEnd(&z);
    return out;
}

// Bytes that compress somewhat, as rows do.
QByteArray rows(qsizetype size) {
    // A fixed seed, so every run compresses the same bytes.
    std::mt19937 random(7);
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size) bytes += QByteArray::number(random() % 100000) + ",name " + QByteArray::number(random() % 97) + "\r\n";
    bytes.truncate(size);
    return bytes;
}

}  // namespace

// Whatever the size, cut wherever, over one thread or several, the target
// gets one file that reads back as the bytes appended.
TEST(Compressor, EverySizeReadsBackWholeFromOneThreadOrSeveral) {
    const qsizetype full = qsizetype(OutputBuffer::kBufferSize);
    for (const Compression c : {Compression::Gzip, Compression::Zstd}) {
        for (const int threads : {1, 3}) {
            // Sizes 0 and 1, one below, at and one above a full buffer, and three buffers plus 7
            // bytes.
            for (const qsizetype size : {qsizetype(0), qsizetype(1), full - 1, full, full + 1, 3 * full + 7}) {
                SCOPED_TRACE(testing::Message() << (c == Compression::Gzip ? "gzip" : "zstd") << ", " << threads
                                                << " threads, " << size << " bytes");
                MemoryStore store;
                MemoryTarget target(store, QStringLiteral("t"));
                const QByteArray bytes = rows(size);
                {
                    exporter::TargetBuffer out(target, std::make_unique<exporter::Compressor>(c, 0, threads, target,
                                                                                              std::stop_token()));
                    // Appends of every size: small, across a buffer's end, larger than a buffer.
                    for (qsizetype at = 0, step = 1; at < bytes.size(); at += step, step = step * 7 % (full + 13) + 1)
                        out.append(bytes.constData() + at, std::size_t(std::min(step, bytes.size() - at)));
                    // finish is called inside the scope, so finished() below shows the file was
                    // ended explicitly.
                    out.finish();
                }
                EXPECT_TRUE(target.finished());
                EXPECT_TRUE(unpacked(c, target.bytes()) == bytes);
                // With several threads each buffer becomes its own gzip member or zstd frame, so
                // input over one buffer holds more than one; the two byte strings are the gzip
                // member header start and the zstd frame magic.
                if (threads > 1 && size > full) {  // one member per buffer
                    EXPECT_GT(target.bytes().count("\x1f\x8b\x08") + target.bytes().count("\x28\xb5\x2f\xfd"), 1);
                }
            }
        }
    }
}

// The target's failure comes out of the next take or the finish, not lost
// on the compressor's threads; a stop while a write waits ends it at once.
TEST(Compressor, AFailedWriteOrAStopEndsTheFileAtOnce) {
    // Five buffers, enough that appends continue after the target has failed.
    const QByteArray bytes = rows(5 * qsizetype(OutputBuffer::kBufferSize));
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        MemoryStore store;
        // The target fails once 1000 bytes have been written, which the test expects to surface as
        // ENOSPC.
        MemoryTarget full(store, QStringLiteral("full"), {.failWriteAt = 1000});
        exporter::TargetBuffer out(full, std::make_unique<exporter::Compressor>(Compression::Zstd, 0, threads, full,
                                                                                std::stop_token()));
        try {
            // The failure may come out of append or out of finish, depending on when the threads
            // reach the target; either way it must be thrown here.
            out.append(bytes.constData(), std::size_t(bytes.size()));
            out.finish();
            ADD_FAILURE() << "a failed write went unseen";
        } catch (const core::Failure& f) {
            EXPECT_EQ(f.code(), core::fileError(ENOSPC));
        }

        std::stop_source stop;
        // The stalled target gets the same stop token as the Compressor, so one request_stop
        // reaches both.
        MemoryTarget stalled(store, QStringLiteral("stalled"), {.waitForStop = true}, stop.get_token());
        auto writing = std::async(std::launch::async, [&] {
            exporter::TargetBuffer out(stalled, std::make_unique<exporter::Compressor>(
                                                    Compression::Gzip, 0, threads, stalled, stop.get_token()));
            out.append(bytes.constData(), std::size_t(bytes.size()));
            out.finish();
        });
        // Still running after 200 ms is taken as the write waiting.
        EXPECT_EQ(writing.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "did not wait";
        stop.request_stop();
        // After the stop the write must end promptly; the 10 seconds only bound a hang.
        ASSERT_EQ(writing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        try {
            writing.get();
            ADD_FAILURE() << "a stopped file was finished";
        } catch (const core::Failure& f) {
            EXPECT_EQ(f.kind(), core::ErrorKind::Cancelled);
        }
    }
}

// Buffers compressed apart are gzip members that gzip itself reads, at
// every level, and a higher level still buys a smaller file.
TEST(Compressor, MembersAtEveryLevelAreReadByGzip) {
    // Three buffers plus 11 bytes, so there are several members and a short last one.
    const QByteArray bytes = rows(3 * qsizetype(OutputBuffer::kBufferSize) + 11);
    QTemporaryDir dir;
    std::vector<qsizetype> sizes;
    for (int level = 1; level <= 9; ++level) {
        SCOPED_TRACE(level);
        MemoryStore store;
        MemoryTarget target(store, QStringLiteral("t"));
        {
            // Three threads, so the buffers are compressed apart into separate members.
            exporter::TargetBuffer out(target, std::make_unique<exporter::Compressor>(Compression::Gzip, level, 3,
                                                                                      target, std::stop_token()));
            out.append(bytes.constData(), std::size_t(bytes.size()));
            out.finish();
        }
        const QString path = dir.filePath(QStringLiteral("t%1.gz").arg(level));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(target.bytes());
        file.close();
        QProcess gzip;
        // gzip -dc decodes every member in turn and writes them all to standard output.
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
        ASSERT_TRUE(gzip.waitForFinished(60000));
        EXPECT_EQ(gzip.exitCode(), 0) << gzip.readAllStandardError().toStdString();
        EXPECT_TRUE(gzip.readAllStandardOutput() == bytes);
        EXPECT_GT(target.bytes().count("\x1f\x8b\x08"), 1);
        sizes.push_back(target.bytes().size());
    }
    // Level 9 must give a smaller file than level 1 for the same rows.
    EXPECT_LT(sizes.back(), sizes.front());
}
