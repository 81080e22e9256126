#pragma once

#include <QString>

namespace exporter {

// An object in a bucket of an object store, as s3://bucket/key names it.
// A folder of objects is a prefix that ends with "/" (s3://bucket/prefix/)
// or is empty (s3://bucket/).
struct S3Location {
    QString bucket;
    QString key;  // without the leading "/"; a prefix ends with "/"

    // Whether `path` names a place in an object store rather than a file.
    static bool isUrl(const QString& path);
    // The object `url` names. Raises core::Failure (a usage error) with one
    // line for a URL without a bucket or without an object's key.
    static S3Location object(const QString& url);
    // The folder `url` names, its prefix ending with "/" (or empty).
    static S3Location folder(const QString& url);

    QString url() const { return QStringLiteral("s3://") + bucket + QLatin1Char('/') + key; }
};

// `name` under the folder `folder` (an s3:// URL, with or without its
// closing "/").
QString s3Child(const QString& folder, const QString& name);

}  // namespace exporter
