/*
 * Tests shell::Settings with shell::keys on an INI QSettings in a fresh temporary folder. The
 * cases are defaults for missing keys, empty values kept as present, writes visible at once to a
 * second reader in one section, owner-only file permissions restored on the next write, and the
 * user store's format and file name.
 */
#include "shell/Settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Declaration order makes dir exist before path and path before store; the folders above the file
// are created by the first write.
struct TempStore {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("conf/Tolvane/Stavrix.ini"));
    QSettings store{path, QSettings::IniFormat};
};

}  // namespace

TEST(Settings, MissingKeyGivesDefaultAndEmptyKeyGivesEmptyText) {
    TempStore t;
    shell::Settings s(t.store);
    EXPECT_EQ(s.read(shell::keys::Server, QStringLiteral("localhost")), QStringLiteral("localhost"));
    // Stored as present but empty, so the default no longer applies.
    s.write(shell::keys::Server, QString());
    EXPECT_EQ(s.read(shell::keys::Server, QStringLiteral("localhost")), QString());
}

TEST(Settings, WritesAreOnDiskAtOnceInTheStavrixSection) {
    TempStore t;
    shell::Settings s(t.store);
    // The INI-special characters and the trailing space check that quoting survives a round trip.
    const QString password = QStringLiteral("p;a{s}s=w\"o rd ");
    s.write(shell::keys::Password, password);
    s.write(shell::keys::Port, QStringLiteral("abc"));

    QSettings fresh(t.path, QSettings::IniFormat);  // another reader, as the next run
    EXPECT_EQ(fresh.value(QStringLiteral("Stavrix/MyPassword")).toString(), password);
    EXPECT_EQ(shell::Settings(fresh).read(shell::keys::Port, QStringLiteral("3306")), QStringLiteral("abc"));
    // A single section shows that no key was written to the general section.
    EXPECT_EQ(fresh.childGroups(), QStringList{QStringLiteral("Stavrix")});
}

TEST(Settings, FileIsReadableByItsOwnerOnly) {
    TempStore t;
    shell::Settings s(t.store);
    s.write(shell::keys::User, QStringLiteral("ann"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(t.path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A file someone widened is narrowed again at the next write.
    ::chmod(QFile::encodeName(t.path).constData(), 0644);
    // A write after a chmod to 0644 must bring the file back to 0600.
    s.write(shell::keys::Password, QStringLiteral("secret"));
    ASSERT_EQ(::stat(QFile::encodeName(t.path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Settings, UserStoreIsTolvaneStavrixIni) {
    // This opens the real per-user location, so the test checks only the format and the file-name
    // suffix and writes nothing.
    auto store = shell::Settings::openUserStore();
    EXPECT_EQ(store->format(), QSettings::IniFormat);
    EXPECT_TRUE(store->fileName().endsWith(QStringLiteral("/Tolvane/Stavrix.ini"))) << store->fileName().toStdString();
}
