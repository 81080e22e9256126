#pragma once

#include "export/output/S3Settings.h"

#include <QByteArray>
#include <QString>

class QFile;

#include <stop_token>

namespace exporter {

// One answer of the store.
struct S3Response {
    long status = 0;
    QByteArray body;
    QByteArray etag;  // the ETag header, quotes kept
};

// Requests to an S3 protocol store over libcurl, signed with libcurl's own
// SigV4. The URL is signed as written, so keys and query values are
// percent-encoded here exactly as SigV4 canonicalises them, and queries are
// written in its order (sorted, "uploads=" with its "="). A request that
// times out, is cut or answers 5xx is tried again after a growing pause, a
// few times. A stop requested aborts a transfer and a pause at once.
// Failures are raised as core::Failure in the store's own words.
class S3Client {
public:
    S3Client(S3Settings settings, std::stop_token stop);

    // `query` is already canonical ("partNumber=1&uploadId=..."); empty: none.
    // `body` may be null for none. A request marked `evenIfStopped` (the
    // clean-up after a cancel) ignores the stop and is tried once.
    S3Response send(const char* method, const QString& bucket, const QString& key, const QByteArray& query,
                    const char* body, std::size_t size, bool evenIfStopped = false) const;

    // GET of an object whose bytes go to `into` (emptied first, and again
    // before each try) rather than into memory; any other answer's body is
    // the response's, and `into` is left empty.
    S3Response fetch(const QString& bucket, const QString& key, QFile& into) const;

    const S3Settings& settings() const { return settings_; }

    // A key or query value as SigV4 canonicalises it: RFC 3986 unreserved
    // characters kept, "/" kept where `keepSlash`, everything else %XX.
    static QByteArray encode(const QString& text, bool keepSlash);
    // The element `tag` of an XML answer ("UploadId", "Code"...), unescaped.
    static QString element(const QByteArray& xml, const char* tag);

private:
    QByteArray urlOf(const QString& bucket, const QString& key, const QByteArray& query) const;
    S3Response request(const char* method, const QByteArray& url, const char* body, std::size_t size,
                       bool evenIfStopped, QFile* into) const;
    S3Response once(const char* method, const QByteArray& url, const char* body, std::size_t size, bool evenIfStopped,
                    QFile* into, int& curlCode) const;
    void pause(int attempt) const;

    S3Settings settings_;
    std::stop_token stop_;
};

}  // namespace exporter
