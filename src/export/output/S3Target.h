#pragma once

#include "export/output/OutputTarget.h"
#include "export/output/S3Client.h"
#include "export/output/S3Location.h"

#include <QByteArray>
#include <QStringList>

#include <future>

namespace exporter {

// A file written as an object of an S3 protocol store (s3://bucket/key), by
// multipart upload: the upload is begun at open, so that a bucket that is
// not there or refuses the credentials fails before a row is read; each
// full part (8 MiB by default) is uploaded on a thread of its own while the
// next one fills, one in flight at a time, so memory holds two parts at
// most; a part that fails fails the write after it. commit() completes the
// upload and only then does
// the object appear, whole. Until then a reader sees the old object or
// none. discard(), a failure and a cancel abort the upload: the store drops
// its parts and nothing a reader would take is left.
//
// What a store cannot promise: several objects do not change in one step.
// An export of several files uploads every part of every file before it
// completes any (completion is quick and rarely fails), but a reader who
// looks between two completions sees some new objects beside old ones. A
// completed object cannot be undone to the one it replaced: rollBack()
// deletes it. An earlier run's surplus parts (of a split) are not looked
// for nor removed in a bucket.
class S3Target : public OutputTarget {
public:
    S3Target(const S3Location& where, S3Settings settings, std::stop_token stop);
    ~S3Target() override;

    void write(const char* data, std::size_t size) override;
    void finish() override;
    void commit() override;
    void rollBack() noexcept override;
    void discard() noexcept override;

private:
    // Hands the part filled so far to the upload, once the one before it is
    // uploaded; `wait`: and waits for it too.
    void sendPart(bool wait);
    QString uploaded(const QByteArray& part, qsizetype number) const;
    void collect();
    [[noreturn]] void fail(const S3Response& response, const QString& doing) const;
    QByteArray uploadQuery() const;

    S3Location where_;
    S3Client client_;
    QString uploadId_;
    QByteArray part_;
    QStringList etags_;  // of the parts uploaded, in order
    std::future<QString> inFlight_;  // the ETag of the part being uploaded
    bool committed_ = false;
    bool ended_ = false;  // completed and kept, or aborted
};

}  // namespace exporter
