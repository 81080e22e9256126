#include "export/output/S3Target.h"

#include "core/Failure.h"

#include <cstring>

namespace exporter {

S3Target::S3Target(const S3Location& where, S3Settings settings, std::stop_token stop)
    : where_(where), client_(std::move(settings), std::move(stop)) {
    const S3Response r = client_.send("POST", where_.bucket, where_.key, "uploads=", nullptr, 0);
    if (r.status != 200) fail(r, QStringLiteral("begin the upload of"));
    uploadId_ = S3Client::element(r.body, "UploadId");
    if (uploadId_.isEmpty()) fail(r, QStringLiteral("begin the upload of"));
    part_.reserve(static_cast<qsizetype>(client_.settings().partSize));
}

S3Target::~S3Target() { discard(); }

QByteArray S3Target::uploadQuery() const { return "uploadId=" + S3Client::encode(uploadId_, false); }

void S3Target::write(const char* data, std::size_t size) {
    const std::size_t partSize = client_.settings().partSize;
    while (size > 0) {
        const std::size_t room = partSize - static_cast<std::size_t>(part_.size());
        const std::size_t taken = std::min(room, size);
        part_.append(data, static_cast<qsizetype>(taken));
        data += taken;
        size -= taken;
        // A full part waits for the next byte: the last part may be any size.
        if (size > 0 && static_cast<std::size_t>(part_.size()) == partSize) sendPart(false);
    }
}

QString S3Target::uploaded(const QByteArray& part, qsizetype number) const {
    const QByteArray query = "partNumber=" + QByteArray::number(number) + '&' + uploadQuery();
    const S3Response r =
        client_.send("PUT", where_.bucket, where_.key, query, part.constData(), static_cast<std::size_t>(part.size()));
    if (r.status != 200 || r.etag.isEmpty()) fail(r, QStringLiteral("upload a part of"));
    return QString::fromUtf8(r.etag);
}

// The part in flight, uploaded: its ETag kept, or its failure raised.
void S3Target::collect() {
    if (inFlight_.valid()) etags_ << inFlight_.get();
}

void S3Target::sendPart(bool wait) {
    collect();
    const qsizetype number = etags_.size() + 1;
    inFlight_ = std::async(std::launch::async, [this, part = std::move(part_), number] { return uploaded(part, number); });
    part_ = QByteArray();
    if (wait) {
        collect();
    } else {
        part_.reserve(static_cast<qsizetype>(client_.settings().partSize));
    }
}

void S3Target::finish() {
    // An empty file is one empty part.
    if (!part_.isEmpty() || (etags_.isEmpty() && !inFlight_.valid())) sendPart(true);
    collect();
}

void S3Target::commit() {
    QByteArray xml = "<CompleteMultipartUpload>";
    for (qsizetype i = 0; i < etags_.size(); ++i) {
        QString etag = etags_[i];
        etag.replace(QLatin1String("&"), QLatin1String("&amp;")).replace(QLatin1String("\""), QLatin1String("&quot;"));
        xml += "<Part><PartNumber>" + QByteArray::number(i + 1) + "</PartNumber><ETag>" + etag.toUtf8() +
               "</ETag></Part>";
    }
    xml += "</CompleteMultipartUpload>";
    const S3Response r =
        client_.send("POST", where_.bucket, where_.key, uploadQuery(), xml.constData(), std::size_t(xml.size()));
    // The store may answer 200 and say in the body that it failed.
    if (r.status != 200 || r.body.contains("<Error>")) fail(r, QStringLiteral("complete"));
    committed_ = true;
    ended_ = true;
}

void S3Target::rollBack() noexcept {
    if (!committed_) return;
    try {
        client_.send("DELETE", where_.bucket, where_.key, {}, nullptr, 0, true);
    } catch (...) {
        // Nothing more can be done for the object: the failure that called
        // for the roll-back is the one reported.
    }
    committed_ = false;
}

void S3Target::discard() noexcept {
    if (ended_ || uploadId_.isEmpty()) return;
    ended_ = true;
    part_ = QByteArray();
    // The abort waits for the part in flight, whose transfer a stop ends.
    if (inFlight_.valid()) inFlight_.wait();
    try {
        client_.send("DELETE", where_.bucket, where_.key, uploadQuery(), nullptr, 0, true);
    } catch (...) {
        // A store that cannot be reached keeps the parts until its own
        // lifecycle rule drops them; no object appears either way.
    }
}

void S3Target::fail(const S3Response& r, const QString& doing) const {
    const QString code = S3Client::element(r.body, "Code");
    QString message = S3Client::element(r.body, "Message");
    while (message.endsWith(QLatin1Char('.'))) message.chop(1);
    QString why;
    int error = EIO;
    if (code == QLatin1String("NoSuchBucket")) {
        why = QStringLiteral("the bucket \"%1\" does not exist").arg(where_.bucket);
        error = ENOENT;
    } else if (code == QLatin1String("AccessDenied") || r.status == 403) {
        why = QStringLiteral("the store refuses it (%1%2)").arg(code.isEmpty() ? QStringLiteral("403") : code,
                                                              message.isEmpty() ? QString() : ": " + message);
        error = EACCES;
    } else {
        why = QStringLiteral("the store answered %1%2%3")
                  .arg(r.status)
                  .arg(code.isEmpty() ? QString() : QLatin1Char(' ') + code,
                       message.isEmpty() ? QString() : QStringLiteral(": ") + message);
    }
    throw core::Failure(core::fileError(error),
                        QStringLiteral("Cannot %1 %2: %3.").arg(doing, where_.url(), why));
}

}  // namespace exporter
