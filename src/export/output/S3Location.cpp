#include "export/output/S3Location.h"

#include "core/Failure.h"

namespace exporter {
namespace {

const QString kScheme = QStringLiteral("s3://");

[[noreturn]] void refuse(const QString& url, const QString& why) {
    throw core::Failure(core::UsageError::ObjectAddress,
                        QStringLiteral("The object storage address \"%1\" %2.").arg(url, why));
}

S3Location split(const QString& url) {
    // The five scheme characters are dropped whatever their case, which matches isUrl's
    // case-insensitive test.
    const QString rest = url.mid(kScheme.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    S3Location where{slash < 0 ? rest : rest.left(slash), slash < 0 ? QString() : rest.mid(slash + 1)};
    if (where.bucket.isEmpty()) refuse(url, QStringLiteral("names no bucket: write it as s3://bucket/key"));
    return where;
}

}  // namespace

bool S3Location::isUrl(const QString& path) { return path.startsWith(kScheme, Qt::CaseInsensitive); }

S3Location S3Location::object(const QString& url) {
    S3Location where = split(url);
    if (where.key.isEmpty() || where.key.endsWith(QLatin1Char('/')))
        refuse(url, QStringLiteral("names no object in its bucket: write it as s3://bucket/key"));
    return where;
}

S3Location S3Location::folder(const QString& url) {
    S3Location where = split(url);
    if (!where.key.isEmpty() && !where.key.endsWith(QLatin1Char('/'))) where.key += QLatin1Char('/');
    return where;
}

QString s3Child(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

}  // namespace exporter
