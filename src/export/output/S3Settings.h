#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

namespace exporter {

// What the command line says of the object store; empty: as the
// environment and the shared AWS files say.
struct S3Options {
    QString endpoint;         // "https://host:port"; empty: the environment's, else AWS's for the region
    QString region;           // empty: the environment's, else us-east-1
    bool pathStyle = false;   // host/bucket/key rather than bucket.host/key
    QString caFile;           // certificate authorities (PEM) for a private store; empty: the system's
    // Tuning no option chooses: the bytes of each uploaded part (0: 8 MiB).
    std::size_t partSize = 0;
};

// Where settings come from: the environment and files, behind an interface
// so that a test hands in its own.
class S3Environment {
public:
    virtual ~S3Environment() = default;
    // A variable's value; empty when unset.
    virtual QByteArray variable(const char* name) const = 0;
    // A file's bytes, or none when it cannot be read.
    virtual std::optional<QByteArray> file(const QString& path) const = 0;
};

// The process's own environment and files.
class ProcessEnvironment : public S3Environment {
public:
    QByteArray variable(const char* name) const override;
    std::optional<QByteArray> file(const QString& path) const override;
};

// Everything a request to the store needs, resolved: the command line
// first, then AWS_* variables, then the profile (AWS_PROFILE, else
// "default") of ~/.aws/credentials and ~/.aws/config.
struct S3Settings {
    QString endpoint;  // scheme and authority, without a closing "/"
    QString region;
    bool pathStyle = false;
    QString caFile;
    QByteArray keyId;
    QByteArray secret;
    QByteArray sessionToken;  // empty: none
    std::size_t partSize = 8u << 20;

    // Raises core::Failure with one line when no credentials are found or
    // the endpoint is no http(s) URL.
    static S3Settings resolve(const S3Options& options, const S3Environment& environment);
};

}  // namespace exporter
