#pragma once

#include "export/output/S3Settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace testsupport {

// The S3 protocol store scripts/test starts (STAVRIX_TEST_S3_*), read back
// with a client of its own (tests/support/objectstore/read.js), each test
// under a prefix of its own in the one bucket.
class ObjectStore {
public:
    ObjectStore();

    // Why the store cannot be used here, or empty.
    static std::string missing();

    const QString& prefix() const { return prefix_; }
    QString bucket() const;
    QString endpoint() const;
    // s3://bucket/prefix/name
    QString url(const QString& name) const;
    // The store's settings, its own key, path-style addressing.
    exporter::S3Settings settings() const;
    // The options of the tool that reach the store, and its environment's keys.
    QStringList toolOptions() const;

    // The object's bytes, or none when there is no such object.
    std::optional<QByteArray> get(const QString& name) const;
    // The names under the prefix, without it, sorted.
    QStringList names() const;
    // The keys of unfinished multipart uploads under the prefix.
    QStringList uploads() const;
    // Arms the store's faults for the keys under the prefix ("failParts=4",
    // "stallParts=1", "pageSize=5", "failDeletes=TEXT", "reset=1"); what it
    // counts for them now, as JSON.
    QByteArray faults(const QString& query) const;

private:
    QByteArray run(const QStringList& args, int* exitCode = nullptr) const;

    QString prefix_;
};

}  // namespace testsupport
