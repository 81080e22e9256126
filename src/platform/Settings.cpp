#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace platform {
namespace {

const QString kSection = QStringLiteral("Stavrix");

QString sectionKey(const QString& key) { return kSection + QLatin1Char('/') + key; }

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// Creates the missing folders of path, each for its owner only whatever the
// umask, so no other user can swap the file inside; folders that exist are
// left as they are.
void makeOwnerOnlyPath(const QString& absolutePath) {
    QString existing = QDir::cleanPath(absolutePath);
    QStringList missing;
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) return;
        missing.prepend(existing.mid(slash + 1));
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    QDir dir(existing);
    for (const QString& name : std::as_const(missing)) {
        if (!dir.mkdir(name, kOwnerOnly | QFile::ExeOwner) && !dir.exists(name)) return;
        if (!dir.cd(name)) return;
    }
}

}  // namespace

Settings::Settings(QSettings& store) : store_(store) {}

QString Settings::read(const QString& key, const QString& defaultValue) const {
    const QVariant v = store_.value(sectionKey(key));
    return v.isValid() ? v.toString() : defaultValue;
}

void Settings::write(const QString& key, const QString& value) {
    restrictFile();
    store_.setValue(sectionKey(key), value);
    store_.sync();
    restrictFile();
}

void Settings::restrictFile() {
    const QString path = store_.fileName();
    if (store_.format() != QSettings::IniFormat || path.isEmpty()) return;
    QFileInfo info(path);
    if (!info.exists()) {
        // Created empty with owner-only rights before the first write, so the
        // password never sits in a file others can read; the atomic rewrite
        // that follows keeps these rights.
        makeOwnerOnlyPath(info.absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) return;
    } else {
        QFile::setPermissions(path, kOwnerOnly);
    }
}

std::unique_ptr<QSettings> Settings::openUserStore() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Tolvane"), QStringLiteral("Stavrix"));
}

}  // namespace platform
