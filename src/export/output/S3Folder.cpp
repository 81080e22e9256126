/*
 * Lists, deletes and downloads the objects under one bucket prefix through an S3Client, and turns
 * any answer it does not expect into a core::Failure through fail(). objects() walks the
 * ListObjectsV2 pages, feeding each page's continuation token into the next query. remove() and
 * fetch() first parse a full object URL with S3Location::object, then send a DELETE or a GET
 * through the client.
 */
#include "export/output/S3Folder.h"

#include "core/Error.h"
#include "core/Failure.h"

#include <QFile>

#include <cerrno>

namespace exporter {

S3Folder::S3Folder(const S3Location& folder, S3Settings settings, std::stop_token stop)
    : folder_(folder), client_(std::move(settings), std::move(stop)) {}

QStringList S3Folder::objects() const {
    QStringList found;
    QString token;
    for (;;) {
        // The query's fields in SigV4's order.
        QByteArray query;
        // "continuation-token" sorts before "list-type", so it must come first to keep the query
        // in SigV4's canonical order.
        if (!token.isEmpty()) query += "continuation-token=" + S3Client::encode(token, false) + '&';
        query += "list-type=2&prefix=" + S3Client::encode(folder_.key, false);
        const S3Response r = client_.send("GET", folder_.bucket, QString(), query, nullptr, 0);
        if (r.status != 200) fail(r, QStringLiteral("list the objects of"));
        // Each <Contents> entry is cut off at its closing tag, so that "Key" is looked for inside
        // that entry alone; with no closing tag, the rest of the body is searched.
        for (qsizetype at = r.body.indexOf("<Contents>"); at >= 0; at = r.body.indexOf("<Contents>", at + 1)) {
            const qsizetype end = r.body.indexOf("</Contents>", at);
            const QString key = S3Client::element(r.body.mid(at, end < 0 ? -1 : end - at), "Key");
            if (!key.isEmpty()) found << S3Location{folder_.bucket, key}.url();
        }
        token = S3Client::element(r.body, "NextContinuationToken");
        // A truncated page without a token would send the first query again and loop forever, so
        // either sign ends the walk.
        if (S3Client::element(r.body, "IsTruncated") != QLatin1String("true") || token.isEmpty()) break;
    }
    return found;
}

void S3Folder::remove(const QString& url) const {
    const S3Location where = S3Location::object(url);
    const S3Response r = client_.send("DELETE", where.bucket, where.key, QByteArray(), nullptr, 0);
    // A 404 counts as removed, so deleting an object that is already gone is not a failure.
    if (r.status != 204 && r.status != 200 && r.status != 404) fail(r, QStringLiteral("remove"));
}

bool S3Folder::fetch(const QString& url, const QString& file) const {
    const S3Location where = S3Location::object(url);
    QFile into(file);
    // Truncate keeps a longer, older file from leaving its trailing bytes behind the download.
    if (!into.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw core::Failure(core::fileError(EIO), QStringLiteral("Cannot write %1: %2.").arg(file, into.errorString()));
    const S3Response r = client_.fetch(where.bucket, where.key, into);
    // The client leaves `into` empty on any answer but the object, so a missing object leaves an
    // empty local file.
    if (r.status == 404) return false;
    if (r.status != 200) fail(r, QStringLiteral("read"));
    // Flushing here raises a write error as a Failure, which would be lost if the QFile were only
    // closed when it goes out of scope.
    if (!into.flush())
        throw core::Failure(core::fileError(EIO), QStringLiteral("Cannot write %1: %2.").arg(file, into.errorString()));
    return true;
}

void S3Folder::fail(const S3Response& r, const QString& doing) const {
    QString message = S3Client::element(r.body, "Message");
    while (message.endsWith(QLatin1Char('.'))) message.chop(1);
    const QString code = S3Client::element(r.body, "Code");
    throw core::Failure(core::fileError(r.status == 403 ? EACCES : EIO),
                        QStringLiteral("Cannot %1 %2: the store answered %3 %4%5.")
                            .arg(doing, folder_.url())
                            .arg(r.status)
                            .arg(code.isEmpty() ? QStringLiteral("error") : code,
                                 message.isEmpty() ? QString() : QStringLiteral(": ") + message));
}

}  // namespace exporter
