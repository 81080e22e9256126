#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>

namespace exporter {

// SHA-256 through the TLS library the client library already loads, which
// uses the processor's SHA instructions where it has them: many times
// faster than a hash in plain code over files of hundreds of megabytes
// (manifests, their checks, a resumed export's kept parts).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const void* data, std::size_t size);
    // The digest of every byte added, as lower-case hex; the hash then
    // starts again.
    QByteArray hex();
    // Reads the file at `path` to its end into the hash; false with the
    // reason in `error` when it cannot be read.
    bool addFile(const QString& path, QString& error);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// The SHA-256 of the file at `path` as lower-case hex; empty, with the
// reason in `error`, when it cannot be read.
QByteArray sha256OfFile(const QString& path, QString& error);

}  // namespace exporter
