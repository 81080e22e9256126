#include "core/Failure.h"
#include "export/output/S3Client.h"
#include "export/output/S3Location.h"
#include "export/output/S3Settings.h"
#include "export/output/S3Target.h"
#include "support/ObjectStore.h"
#include "support/TestServer.h"
#include "support/Waiting.h"

#include <QMap>

#include <gtest/gtest.h>

#include <thread>

using testsupport::ObjectStore;

namespace {

// What a test's environment and files hold.
class FakeEnvironment : public exporter::S3Environment {
public:
    // HOME is preset so the resolver looks for the shared files under /home/u/.aws, which is where
    // the tests store them.
    QMap<QByteArray, QByteArray> variables{{"HOME", "/home/u"}};
    QMap<QString, QByteArray> files;

    // An unset name yields an empty QByteArray, because QMap::value returns a default-constructed
    // value.
    QByteArray variable(const char* name) const override { return variables.value(name); }
    // Only a path never stored gives nullopt, so a file stored with empty contents still counts as
    // present.
    std::optional<QByteArray> file(const QString& path) const override {
        if (!files.contains(path)) return std::nullopt;
        return files.value(path);
    }
};

// Runs f and returns the description of the core::Failure it throws, or "(no failure)" if it
// returns normally; any other exception propagates into the test. Comparing the result as text
// makes a missing or different failure show up in the assertion message.
QString failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const core::Failure& e) {
        return e.description();
    }
    return QStringLiteral("(no failure)");
}

// The store's settings with parts of `size` bytes.
exporter::S3Settings inParts(const ObjectStore& store, std::size_t size) {
    // Only the part size differs from the store's own settings; a part size of a few bytes forces
    // short writes into several parts.
    exporter::S3Settings settings = store.settings();
    settings.partSize = size;
    return settings;
}

// Parses store.url(name) as an object address, so a refused name throws here, before any target
// exists. The default stop token has no source, so such a target can never be stopped.
std::unique_ptr<exporter::S3Target> targetAt(const ObjectStore& store, const QString& name,
                                             const exporter::S3Settings& settings, std::stop_token stop = {}) {
    return std::make_unique<exporter::S3Target>(exporter::S3Location::object(store.url(name)), settings,
                                                std::move(stop));
}

#define NEEDS_STORE()                                                         \
    if (const std::string why = ObjectStore::missing(); !why.empty()) GTEST_SKIP() << why

}  // namespace

TEST(ObjectTarget, NamesParseOrRefuseInOneLine) {
    const struct {
        const char* url;
        bool folder;
        const char* bucket;
        // When bucket is null, the row is a refusal and key holds its expected message.
        const char* key;  // or the refusal
    } cases[] = {
        {"s3://b/k.csv", false, "b", "k.csv"},
        {"S3://b/a/b=c d.csv", false, "b", "a/b=c d.csv"},
        {"s3://b/p/", true, "b", "p/"},
        {"s3://b/p", true, "b", "p/"},
        {"s3://b", true, "b", ""},
        {"s3://", false, nullptr,
         "The object storage address \"s3://\" names no bucket: write it as s3://bucket/key."},
        {"s3:///k", false, nullptr,
         "The object storage address \"s3:///k\" names no bucket: write it as s3://bucket/key."},
        {"s3://b/", false, nullptr,
         "The object storage address \"s3://b/\" names no object in its bucket: write it as s3://bucket/key."},
        {"s3://b/p/", false, nullptr,
         "The object storage address \"s3://b/p/\" names no object in its bucket: write it as s3://bucket/key."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const QString url = QString::fromUtf8(c.url);
        EXPECT_TRUE(exporter::S3Location::isUrl(url));
        if (c.bucket == nullptr) {
            EXPECT_EQ(failureOf([&] { exporter::S3Location::object(url); }).toStdString(), c.key);
            continue;
        }
        const auto where = c.folder ? exporter::S3Location::folder(url) : exporter::S3Location::object(url);
        EXPECT_EQ(where.bucket.toStdString(), c.bucket);
        EXPECT_EQ(where.key.toStdString(), c.key);
    }
    // A single slash after the scheme, or any text before it, is not an object storage address.
    EXPECT_FALSE(exporter::S3Location::isUrl(QStringLiteral("s3:/b/k")));
    EXPECT_FALSE(exporter::S3Location::isUrl(QStringLiteral("./s3://b/k")));
    // s3Child joins with exactly one slash whether or not the parent ends in one.
    EXPECT_EQ(exporter::s3Child(QStringLiteral("s3://b/p"), QStringLiteral("t.csv")), QStringLiteral("s3://b/p/t.csv"));
    EXPECT_EQ(exporter::s3Child(QStringLiteral("s3://b/"), QStringLiteral("t.csv")), QStringLiteral("s3://b/t.csv"));
}

// The command line over AWS_* variables over the profile of the shared
// files; the config file's profiles but the default one are "profile NAME".
TEST(ObjectTarget, SettingsComeFromOptionsEnvironmentAndProfile) {
    FakeEnvironment env;
    env.files[QStringLiteral("/home/u/.aws/credentials")] =
        "[default]\naws_access_key_id = DK\naws_secret_access_key = DS\n"
        "# a comment\n[work]\naws_access_key_id=WK\naws_secret_access_key=WS\naws_session_token = WT\n";
    env.files[QStringLiteral("/home/u/.aws/config")] =
        "[default]\nregion = eu-west-1\n[profile work]\nregion=ap-south-1\nendpoint_url = http://minio.local:9000/\n";
    exporter::S3Settings s = exporter::S3Settings::resolve({}, env);
    EXPECT_EQ(s.keyId, "DK");
    EXPECT_EQ(s.secret, "DS");
    EXPECT_EQ(s.sessionToken, "");
    EXPECT_EQ(s.region, QStringLiteral("eu-west-1"));
    EXPECT_EQ(s.endpoint, QStringLiteral("https://s3.eu-west-1.amazonaws.com"));
    // The default part size is 8 << 20 = 8,388,608 bytes.
    EXPECT_EQ(s.partSize, std::size_t{8} << 20);

    // Naming the profile switches both files: its credentials section is "work", its config
    // section "profile work". Spaces around "=" are optional, and the endpoint loses its trailing
    // slash.
    env.variables["AWS_PROFILE"] = "work";
    s = exporter::S3Settings::resolve({}, env);
    EXPECT_EQ(s.keyId, "WK");
    EXPECT_EQ(s.sessionToken, "WT");
    EXPECT_EQ(s.region, QStringLiteral("ap-south-1"));
    EXPECT_EQ(s.endpoint, QStringLiteral("http://minio.local:9000"));

    // Keys from the environment replace the profile's; the profile's session token is dropped with
    // them.
    env.variables["AWS_ACCESS_KEY_ID"] = "EK";
    env.variables["AWS_SECRET_ACCESS_KEY"] = "ES";
    env.variables["AWS_REGION"] = "us-west-2";
    env.variables["AWS_ENDPOINT_URL"] = "https://store.example:8443";
    s = exporter::S3Settings::resolve({}, env);
    EXPECT_EQ(s.keyId, "EK");
    EXPECT_EQ(s.sessionToken, "");  // a profile's token never goes with other keys
    EXPECT_EQ(s.region, QStringLiteral("us-west-2"));
    EXPECT_EQ(s.endpoint, QStringLiteral("https://store.example:8443"));

    // Options override both the environment and the profile; pathStyle and partSize are set only
    // here.
    exporter::S3Options options;
    options.endpoint = QStringLiteral("http://127.0.0.1:9000");
    options.region = QStringLiteral("local");
    options.pathStyle = true;
    options.partSize = 100;
    s = exporter::S3Settings::resolve(options, env);
    EXPECT_EQ(s.endpoint, QStringLiteral("http://127.0.0.1:9000"));
    EXPECT_EQ(s.region, QStringLiteral("local"));
    EXPECT_TRUE(s.pathStyle);
    EXPECT_EQ(s.partSize, 100u);
}

TEST(ObjectTarget, SettingsRefuseNoCredentialsAndABadEndpoint) {
    FakeEnvironment env;
    // A profile that neither file contains, with no keys in the environment, leaves no
    // credentials, and the message names that profile.
    env.variables["AWS_PROFILE"] = "missing";
    EXPECT_EQ(failureOf([&] { exporter::S3Settings::resolve({}, env); }),
              QStringLiteral("No credentials for the object store: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, "
                             "or give the profile \"missing\" its keys in ~/.aws/credentials."));
    env.variables["AWS_ACCESS_KEY_ID"] = "K";
    env.variables["AWS_SECRET_ACCESS_KEY"] = "S";
    // Refused in turn for a wrong scheme, no host, a path and no scheme; each message quotes the
    // value as given.
    for (const char* endpoint : {"ftp://host", "http://", "http://host/path", "host:9000"}) {
        SCOPED_TRACE(endpoint);
        exporter::S3Options options;
        options.endpoint = QString::fromUtf8(endpoint);
        EXPECT_EQ(failureOf([&] { exporter::S3Settings::resolve(options, env); }),
                  QStringLiteral("The object store's endpoint \"%1\" is no http:// or https:// address of a host.")
                      .arg(options.endpoint));
    }
}

// Keys are signed as SigV4 canonicalises them: a store that checks the
// signature refuses any other spelling of "=", a space or a non-ASCII letter.
TEST(ObjectTarget, KeysAreEncodedAsSignaturesCanonicaliseThem) {
    // Unreserved characters "~_-." stay; "=", space, "+" and "&" are percent-encoded, and "ö"
    // becomes its UTF-8 bytes C3 B6. With true, slashes stay as separators; with false, they
    // become %2F.
    EXPECT_EQ(exporter::S3Client::encode(QStringLiteral("a=1/b c~_-.ö+&"), true), "a%3D1/b%20c~_-.%C3%B6%2B%26");
    EXPECT_EQ(exporter::S3Client::encode(QStringLiteral("x/y"), false), "x%2Fy");
}

// Parts upload as they fill, but the object appears only at commit, whole;
// until then the store lists an unfinished upload and no object.
TEST(ObjectTarget, AppearsWholeOnlyAtCommit) {
    NEEDS_STORE();
    ObjectStore store;
    // reset=1 zeroes the store's counters, so the part count checked below covers this target
    // only.
    store.faults(QStringLiteral("reset=1"));
    const exporter::S3Settings settings = inParts(store, 7);
    const QString name = QStringLiteral("year=2024/ö ü+x.csv");
    const QByteArray bytes = "0123456789abcdefghijklmnopqrst";  // 30 bytes: parts of 7, 7, 7, 7 and 2
    const auto target = targetAt(store, name, settings);
    // The writes of 10 and 20 bytes do not line up with parts of 7, so parts have to be filled
    // across write calls.
    target->write(bytes.constData(), 10);
    target->write(bytes.constData() + 10, 20);
    // After finish all five parts have been sent, yet get finds nothing; the store lists only the
    // unfinished upload under store.prefix() + name.
    target->finish();
    EXPECT_EQ(store.get(name), std::nullopt);
    EXPECT_EQ(store.uploads(), QStringList{store.prefix() + name});
    target->commit();
    target->release();
    EXPECT_EQ(store.get(name), std::optional<QByteArray>(bytes));
    EXPECT_EQ(store.uploads(), QStringList());
    // 30 bytes in parts of 7 give four full parts plus one of 2, so five part PUTs.
    EXPECT_TRUE(store.faults({}).contains("\"PUT partNumber&uploadId\":5,")) << store.faults({}).toStdString();

    // An empty file is an empty object.
    const auto empty = targetAt(store, QStringLiteral("empty"), settings);
    // A target that was never written to still commits a zero-length object.
    empty->finish();
    empty->commitAlone();
    EXPECT_EQ(store.get(QStringLiteral("empty")), std::optional<QByteArray>(QByteArray()));

    // Temporary credentials send their token with every request, signed.
    store.faults(QStringLiteral("reset=1"));
    exporter::S3Settings temporary = settings;
    temporary.sessionToken = "token/1+=";
    const auto withToken = targetAt(store, QStringLiteral("token"), temporary);
    withToken->write("abc", 3);
    withToken->finish();
    withToken->commitAlone();
    EXPECT_EQ(store.get(QStringLiteral("token")), std::optional<QByteArray>("abc"));
    // The token appears exactly as set on three requests for this one small object.
    EXPECT_TRUE(store.faults({}).contains("\"tokens\":{\"token/1+=\":3}")) << store.faults({}).toStdString();
}

// Discarded, or dropped uncommitted, the upload is aborted: no object, no
// unfinished upload, the old object as it was. A committed one rolled back
// is gone.
TEST(ObjectTarget, DiscardAbortsTheUploadAndKeepsTheOldObject) {
    NEEDS_STORE();
    ObjectStore store;
    // With parts of 4, the 9 bytes of "new bytes" fill two parts during write, so an upload is
    // already under way before it is discarded or dropped.
    const exporter::S3Settings settings = inParts(store, 4);
    const auto location = exporter::S3Location::object(store.url(QStringLiteral("kept.txt")));
    {
        exporter::S3Target old(location, settings, {});
        old.write("old", 3);
        old.finish();
        old.commitAlone();
    }
    {
        exporter::S3Target discarded(location, settings, {});
        discarded.write("new bytes", 9);
        discarded.finish();
        discarded.discard();
    }
    {
        // Destroyed without finish or commit; that alone has to abort, since uploads() below is
        // empty.
        exporter::S3Target dropped(location, settings, {});
        dropped.write("new bytes", 9);
    }
    // Neither the discarded nor the dropped target replaced the object committed first.
    EXPECT_EQ(store.get(QStringLiteral("kept.txt")), std::optional<QByteArray>("old"));
    EXPECT_EQ(store.uploads(), QStringList());

    const auto undone = targetAt(store, QStringLiteral("undone"), settings);
    undone->write("x", 1);
    undone->finish();
    undone->commit();
    // "undone" did not exist before, so rolling back its commit leaves no object at all.
    undone->rollBack();
    EXPECT_EQ(store.get(QStringLiteral("undone")), std::nullopt);
}

TEST(ObjectTarget, StoreRefusalsSayWhatIsWrongInOneLine) {
    NEEDS_STORE();
    ObjectStore store;
    // Three refusals: a bucket that does not exist, a secret that breaks the signature, and a port
    // nothing listens on.
    exporter::S3Settings wrongSecret = store.settings();
    wrongSecret.secret = "not-the-secret";
    exporter::S3Settings closed = store.settings();
    closed.endpoint = QStringLiteral("http://127.0.0.1:%1").arg(testsupport::closedPort());
    const QString url = store.url(QStringLiteral("x.csv"));
    const auto open = [](const QString& u, const exporter::S3Settings& s) {
        // Constructing the target is enough to fail, because the constructor begins the upload.
        return failureOf([&] { exporter::S3Target(exporter::S3Location::object(u), s, {}); });
    };
    EXPECT_EQ(open(QStringLiteral("s3://no-such-bucket/x.csv"), store.settings()),
              QStringLiteral("Cannot begin the upload of s3://no-such-bucket/x.csv: the bucket \"no-such-bucket\" does "
                             "not exist."));
    EXPECT_EQ(open(url, wrongSecret),
              QStringLiteral("Cannot begin the upload of %1: the store refuses it (SignatureDoesNotMatch: The request "
                             "signature we calculated does not match the signature you provided).")
                  .arg(url));
    // Only the prefix is compared, because the text after "Failed to connect" depends on the
    // connection library; open runs again only to print the message.
    EXPECT_TRUE(open(url, closed).startsWith(QStringLiteral("The object store at %1 cannot be reached: Failed to connect")
                                                 .arg(closed.endpoint)))
        << open(url, closed).toStdString();
    // None of the refused constructions left an unfinished upload.
    EXPECT_EQ(store.uploads(), QStringList());
}

// A part the store answers 500, or whose link is cut on the way, is sent
// again, a few times; then the failure says so, and the discard leaves no
// unfinished upload.
TEST(ObjectTarget, FailedPartsAreRetriedThenTheUploadIsAborted) {
    NEEDS_STORE();
    ObjectStore store;
    const exporter::S3Settings settings = inParts(store, 4);
    // Each fault makes the first three attempts at a part fail. With 8 bytes in parts of 4, that
    // is three failures plus two successes, the five PUTs checked below.
    for (const char* fault : {"failParts=3", "cutParts=3"}) {
        SCOPED_TRACE(fault);
        store.faults(QStringLiteral("reset=1&") + QLatin1String(fault));
        const auto retried = targetAt(store, QStringLiteral("retried"), settings);
        retried->write("abcdefgh", 8);
        retried->finish();
        retried->commitAlone();
        EXPECT_EQ(store.get(QStringLiteral("retried")), std::optional<QByteArray>("abcdefgh"));
        EXPECT_TRUE(store.faults({}).contains("\"PUT partNumber&uploadId\":5,")) << store.faults({}).toStdString();
    }

    // Four failures are more than the retries allow. write and finish share one lambda, since
    // either of them may be the call that sends the failing part.
    store.faults(QStringLiteral("failParts=4"));
    const auto failed = targetAt(store, QStringLiteral("failed"), settings);
    EXPECT_EQ(failureOf([&] {
                  failed->write("abcdefgh", 8);
                  failed->finish();
              }),
              QStringLiteral("Cannot upload a part of %1: the store answered 500 InternalError: Armed to fail.")
                  .arg(store.url(QStringLiteral("failed"))));
    failed->discard();
    store.faults(QStringLiteral("reset=1"));
    EXPECT_EQ(store.get(QStringLiteral("failed")), std::nullopt);
    EXPECT_EQ(store.uploads(), QStringList());
}

// A stop ends a part that the store never answers, and the abort that
// follows still reaches the store.
TEST(ObjectTarget, StopAbortsATransferThatHangs) {
    NEEDS_STORE();
    ObjectStore store;
    const exporter::S3Settings settings = inParts(store, 4);
    // stallParts=1 makes the store never answer the first part, so the writer thread blocks inside
    // it.
    store.faults(QStringLiteral("reset=1&stallParts=1"));
    std::stop_source stop;
    const auto target = targetAt(store, QStringLiteral("hangs"), settings, stop.get_token());
    QString failure;
    std::thread writer([&] {
        failure = failureOf([&] {
            target->write("abcdefgh", 8);
            target->finish();
        });
    });
    // Waiting for the stall report makes the stop arrive during the hung transfer, not before it
    // starts.
    EXPECT_TRUE(testsupport::waitUntil([&] { return store.faults({}).contains("\"stalled\":1"); }));
    stop.request_stop();
    writer.join();
    // The stop surfaces as the same failure that core::cancelled() describes.
    EXPECT_EQ(failure, core::cancelled().description());
    store.faults(QStringLiteral("reset=1"));
    // The abort runs after the stop and still removes the upload.
    target->discard();
    EXPECT_EQ(store.uploads(), QStringList());
}

// The store's certificate is checked: against the system's authorities by
// default, which did not sign it, or against those given, which did or did not.
TEST(ObjectTarget, TheStoresCertificateIsVerified) {
    NEEDS_STORE();
    // Skipped unless the environment names a TLS endpoint for the store.
    if (qEnvironmentVariableIsEmpty("STAVRIX_TEST_S3_TLS_ENDPOINT")) GTEST_SKIP() << "no TLS store (scripts/test starts one)";
    ObjectStore store;
    exporter::S3Settings settings = store.settings();
    settings.endpoint = qEnvironmentVariable("STAVRIX_TEST_S3_TLS_ENDPOINT");
    const QString unverified = QStringLiteral("The object store at %1 cannot be reached: SSL certificate problem: ")
                                   .arg(settings.endpoint);
    // First with the system's authorities, then with an unrelated CA file; both fail with a
    // certificate problem, and only the prefix is compared.
    EXPECT_TRUE(failureOf([&] { targetAt(store, QStringLiteral("tls"), settings); }).startsWith(unverified));
    settings.caFile = qEnvironmentVariable("STAVRIX_TEST_OTHER_CA");
    EXPECT_TRUE(failureOf([&] { targetAt(store, QStringLiteral("tls"), settings); }).startsWith(unverified));
    settings.caFile = qEnvironmentVariable("STAVRIX_TEST_S3_CA");
    // With the CA that signed the store's certificate, a full write and commit over TLS succeed.
    const auto target = targetAt(store, QStringLiteral("tls"), settings);
    target->write("over TLS", 8);
    target->finish();
    target->commitAlone();
    EXPECT_EQ(store.get(QStringLiteral("tls")), std::optional<QByteArray>("over TLS"));
}
