#pragma once

#include "export/output/S3Client.h"
#include "export/output/S3Location.h"

#include <QStringList>

#include <stop_token>

namespace exporter {

// The objects under a prefix of a bucket, for what an earlier export left
// there or for checking a dataset: listed (ListObjectsV2, page by page),
// read and removed one at a time.
// Failures are raised as core::Failure in the store's words.
class S3Folder {
public:
    S3Folder(const S3Location& folder, S3Settings settings, std::stop_token stop);

    // The s3:// URL of every object under the prefix, at any depth.
    QStringList objects() const;
    // Deletes the object `url` names; one already gone is fine.
    void remove(const QString& url) const;
    // Copies the object `url` names into the local file `file`; false when
    // there is no such object.
    bool fetch(const QString& url, const QString& file) const;

private:
    [[noreturn]] void fail(const S3Response& response, const QString& doing) const;

    S3Location folder_;
    S3Client client_;
};

}  // namespace exporter
