/*
 * Gives each test its own key prefix in the shared bucket and reads the store back by running
 * read.js under node. run() passes the endpoint and bucket first, then a subcommand; get, names,
 * uploads and faults each build one subcommand and parse its standard output. Settings and URLs
 * are read from STAVRIX_TEST_S3_* variables on every call, and missing() reports the first absent
 * prerequisite.
 */
#include "support/ObjectStore.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

namespace testsupport {
namespace {

// A build-time directory that holds read.js and its node_modules.
const QString kTools = QStringLiteral(STAVRIX_OBJECT_STORE_TOOLS);

// Looked up on PATH each call; empty when node is absent.
QString node() { return QStandardPaths::findExecutable(QStringLiteral("node")); }

}  // namespace

// Two letters, 12 characters of a fresh UUID and a slash, 15 characters in all, so tests sharing
// the bucket do not see each other's keys.
ObjectStore::ObjectStore()
    : prefix_(QStringLiteral("t-") + QUuid::createUuid().toString(QUuid::Id128).left(12) + QLatin1Char('/')) {}

// Checked in order, and the first missing piece is reported; an empty string means the store is
// usable.
std::string ObjectStore::missing() {
    if (qEnvironmentVariableIsEmpty("STAVRIX_TEST_S3_ENDPOINT")) return "no object store (scripts/test starts one)";
    if (node().isEmpty()) return "node is not installed (scripts/test installs it)";
    if (!QDir(kTools + QStringLiteral("/node_modules/@aws-sdk/client-s3")).exists())
        return "the store's client is not installed (scripts/install-test-readers installs it)";
    return {};
}

QString ObjectStore::bucket() const { return qEnvironmentVariable("STAVRIX_TEST_S3_BUCKET"); }
QString ObjectStore::endpoint() const { return qEnvironmentVariable("STAVRIX_TEST_S3_ENDPOINT"); }
QString ObjectStore::url(const QString& name) const {
    return QStringLiteral("s3://") + bucket() + QLatin1Char('/') + prefix_ + name;
}

exporter::S3Settings ObjectStore::settings() const {
    exporter::S3Settings s;
    s.endpoint = endpoint();
    s.region = QStringLiteral("us-east-1");
    s.pathStyle = true;
    s.keyId = qEnvironmentVariable("STAVRIX_TEST_S3_KEY").toUtf8();
    s.secret = qEnvironmentVariable("STAVRIX_TEST_S3_SECRET").toUtf8();
    return s;
}

QStringList ObjectStore::toolOptions() const { return {"--s3-endpoint", endpoint(), "--s3-path-style"}; }

// Waits up to 60 seconds; on timeout it records a failure, kills the process and waits for it. A
// crash or kill gives code -1. A nonzero code is recorded as a failure only when the caller passed
// no exitCode. Standard output is returned in every case.
QByteArray ObjectStore::run(const QStringList& args, int* exitCode) const {
    QProcess reader;
    reader.start(node(), QStringList{QStringLiteral("--no-warnings"), kTools + QStringLiteral("/read.js"), endpoint(),
                                     bucket()} + args);
    if (!reader.waitForFinished(60000)) {
        ADD_FAILURE() << "read.js did not finish";
        reader.kill();
        reader.waitForFinished();
    }
    const int code = reader.exitStatus() == QProcess::NormalExit ? reader.exitCode() : -1;
    if (exitCode) *exitCode = code;
    else if (code != 0) ADD_FAILURE() << "read.js failed: " << reader.readAllStandardError().toStdString();
    return reader.readAllStandardOutput();
}

std::optional<QByteArray> ObjectStore::get(const QString& name) const {
    int code = 0;
    const QByteArray bytes = run({QStringLiteral("get"), prefix_ + name}, &code);
    // read.js exit code 3 means no such object. Any other nonzero code records a failure but still
    // returns the output.
    if (code == 3) return std::nullopt;
    if (code != 0) ADD_FAILURE() << "read.js get " << name.toStdString() << " exited " << code;
    return bytes;
}

QStringList ObjectStore::names() const {
    QStringList names;
    // One key per line. Empty lines, including the one after the final newline, are skipped, and
    // the prefix is cut off.
    for (const QByteArray& line : run({QStringLiteral("list"), prefix_}).split('\n'))
        if (!line.isEmpty()) names << QString::fromUtf8(line).mid(prefix_.size());
    names.sort();
    return names;
}

QStringList ObjectStore::uploads() const {
    QStringList keys;
    for (const QByteArray& line : run({QStringLiteral("uploads")}).split('\n'))
        if (line.startsWith(prefix_.toUtf8())) keys << QString::fromUtf8(line);
    return keys;
}

QByteArray ObjectStore::faults(const QString& query) const {
    // The prefix is percent-encoded, so its slash becomes %2F inside the query; the caller's query
    // follows after an ampersand.
    const QString prefix = QStringLiteral("prefix=") + QString::fromUtf8(QUrl::toPercentEncoding(prefix_));
    return run({QStringLiteral("faults"), query.isEmpty() ? prefix : prefix + QLatin1Char('&') + query});
}

}  // namespace testsupport
