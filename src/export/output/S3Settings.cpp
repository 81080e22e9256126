/*
 * Resolves S3Settings by taking each value from the first non-empty source: the command line, then
 * AWS_* variables, then the profile's sections of the shared credentials and config INI files,
 * then a default. Profile reads both files once through S3Environment, so a test can hand in its
 * own. checkedEndpoint validates the given endpoint, or builds one from the region. The
 * credentials come as a set from a single source, chosen by whether AWS_ACCESS_KEY_ID is set.
 */
#include "export/output/S3Settings.h"

#include "core/Failure.h"

#include <QFile>
#include <QMap>
#include <QUrl>

namespace exporter {
namespace {

using Section = QMap<QString, QString>;

// The sections of an INI file as the AWS tools write them: "[name]",
// "key = value", comments after "#" or ";" at a line's start.
QMap<QString, Section> iniSections(const QByteArray& bytes) {
    QMap<QString, Section> sections;
    QString current;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Lines before any "[name]" header land in the section named "".
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // simplified() makes "[ profile   x ]" the section "profile x".
            current = line.mid(1, line.size() - 2).simplified();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Keys are lower-cased and split at the first "="; a line starting with "=" is dropped,
        // and a repeated key keeps its last value.
        if (equals > 0) sections[current][line.left(equals).trimmed().toLower()] = line.mid(equals + 1).trimmed();
    }
    return sections;
}

class Profile {
public:
    explicit Profile(const S3Environment& env) {
        const QByteArray named = env.variable("AWS_PROFILE");
        name_ = named.isEmpty() ? QStringLiteral("default") : QString::fromUtf8(named);
        const QString home = QString::fromLocal8Bit(env.variable("HOME"));
        credentials_ = sectionOf(env, "AWS_SHARED_CREDENTIALS_FILE", home + QLatin1String("/.aws/credentials"), name_);
        // The config file names every profile but the default one "profile NAME".
        config_ = sectionOf(env, "AWS_CONFIG_FILE", home + QLatin1String("/.aws/config"),
                            name_ == QLatin1String("default") ? name_ : QStringLiteral("profile ") + name_);
    }
    QString credential(const char* key) const {
        const QString k = QLatin1String(key);
        // contains() lets a key present but empty in the credentials file win over the config
        // file.
        return credentials_.contains(k) ? credentials_.value(k) : config_.value(k);
    }
    QString setting(const char* key) const { return config_.value(QLatin1String(key)); }
    const QString& name() const { return name_; }

private:
    static Section sectionOf(const S3Environment& env, const char* variable, const QString& fallback,
                             const QString& section) {
        const QByteArray given = env.variable(variable);
        // A missing or unreadable file gives an empty section rather than a failure.
        const std::optional<QByteArray> bytes = env.file(given.isEmpty() ? fallback : QString::fromLocal8Bit(given));
        return bytes ? iniSections(*bytes).value(section) : Section();
    }

    QString name_;
    Section credentials_;
    Section config_;
};

QString firstOf(std::initializer_list<QString> values) {
    for (const QString& v : values)
        if (!v.isEmpty()) return v;
    return QString();
}

QString checkedEndpoint(const QString& given, const QString& region) {
    if (given.isEmpty()) return QStringLiteral("https://s3.%1.amazonaws.com").arg(region);
    const QUrl url(given, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery())
        throw core::Failure(core::UsageError::ObjectStoreSettings,
                            QStringLiteral("The object store's endpoint \"%1\" is no http:// or https:// address of a "
                                           "host.")
                                .arg(given));
    QString endpoint = given;
    while (endpoint.endsWith(QLatin1Char('/'))) endpoint.chop(1);
    return endpoint;
}

}  // namespace

QByteArray ProcessEnvironment::variable(const char* name) const { return qgetenv(name); }

std::optional<QByteArray> ProcessEnvironment::file(const QString& path) const {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

S3Settings S3Settings::resolve(const S3Options& options, const S3Environment& env) {
    const Profile profile(env);
    const auto var = [&env](const char* name) { return QString::fromUtf8(env.variable(name)); };
    S3Settings s;
    s.region = firstOf({options.region, var("AWS_REGION"), var("AWS_DEFAULT_REGION"), profile.setting("region"),
                        QStringLiteral("us-east-1")});
    s.endpoint = checkedEndpoint(firstOf({options.endpoint, var("AWS_ENDPOINT_URL_S3"), var("AWS_ENDPOINT_URL"),
                                          profile.setting("endpoint_url")}),
                                 s.region);
    s.pathStyle = options.pathStyle;
    s.caFile = options.caFile;
    // A part size of 0 keeps the struct's default.
    if (options.partSize > 0) s.partSize = options.partSize;
    // Once the key id is set, the secret and token come from the environment only, even when
    // empty, so the environment and the profile never mix.
    if (!env.variable("AWS_ACCESS_KEY_ID").isEmpty()) {
        s.keyId = env.variable("AWS_ACCESS_KEY_ID");
        s.secret = env.variable("AWS_SECRET_ACCESS_KEY");
        s.sessionToken = env.variable("AWS_SESSION_TOKEN");
    } else {
        s.keyId = profile.credential("aws_access_key_id").toUtf8();
        s.secret = profile.credential("aws_secret_access_key").toUtf8();
        s.sessionToken = profile.credential("aws_session_token").toUtf8();
    }
    // Both the id and the secret are required; only the session token may be empty.
    if (s.keyId.isEmpty() || s.secret.isEmpty())
        throw core::Failure(core::UsageError::ObjectStoreSettings,
                            QStringLiteral("No credentials for the object store: set AWS_ACCESS_KEY_ID and "
                                           "AWS_SECRET_ACCESS_KEY, or give the profile \"%1\" its keys in "
                                           "~/.aws/credentials.")
                                .arg(profile.name()));
    return s;
}

}  // namespace exporter
