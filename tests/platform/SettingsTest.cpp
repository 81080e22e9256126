/*
 * Tests platform::Settings against an INI-format QSettings kept in a fresh temporary folder. The
 * tests cover the difference between a missing key and an empty value, and that writes reach disk
 * at once under a single section. They also check that the file is owner-only and is narrowed back
 * after being widened, that created folders are 0700 under any umask, and where the user store
 * lives. Each test builds its own TempStore, so no state passes between tests.
 */
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Keeps the set-id and sticky bits as well as rwx (07777), so an extra special bit also fails a
// comparison with 0700.
mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Members initialise in declaration order: dir exists before path is built from it, and path
// before store opens it. The two folders above the file do not exist yet, so the first write must
// create them.
struct TempStore {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("conf/Tolvane/Stavrix.ini"));
    QSettings store{path, QSettings::IniFormat};
};

}  // namespace

TEST(Settings, MissingKeyGivesDefaultAndEmptyKeyGivesEmptyText) {
    TempStore t;
    platform::Settings s(t.store);
    // With no key stored, read hands back the given default.
    EXPECT_EQ(s.read(platform::keys::Server, QStringLiteral("localhost")), QStringLiteral("localhost"));
    // An empty value is stored as present, so the read below gives empty text rather than the
    // default.
    s.write(platform::keys::Server, QString());
    EXPECT_EQ(s.read(platform::keys::Server, QStringLiteral("localhost")), QString());
}

TEST(Settings, WritesAreOnDiskAtOnceInTheStavrixSection) {
    TempStore t;
    platform::Settings s(t.store);
    // Semicolon, braces, equals sign, quote and a trailing space are all characters INI text
    // treats specially, so this round-trip checks the escaping.
    const QString password = QStringLiteral("p;a{s}s=w\"o rd ");
    s.write(platform::keys::Password, password);
    s.write(platform::keys::Port, QStringLiteral("abc"));

    QSettings fresh(t.path, QSettings::IniFormat);  // another reader, as the next run
    // The raw key shows where the value landed: inside the named section.
    EXPECT_EQ(fresh.value(QStringLiteral("Stavrix/MyPassword")).toString(), password);
    // The port is text at this layer, so a non-number comes back unchanged instead of falling back
    // to the default.
    EXPECT_EQ(platform::Settings(fresh).read(platform::keys::Port, QStringLiteral("3306")), QStringLiteral("abc"));
    // Exactly one section exists, so no key leaked into the general section or a second group.
    EXPECT_EQ(fresh.childGroups(), QStringList{QStringLiteral("Stavrix")});
}

TEST(Settings, FileIsReadableByItsOwnerOnly) {
    TempStore t;
    platform::Settings s(t.store);
    s.write(platform::keys::User, QStringLiteral("ann"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(t.path).constData(), &st), 0);
    // The mask drops the file-type bits and keeps only the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A file someone widened is narrowed again at the next write.
    ::chmod(QFile::encodeName(t.path).constData(), 0644);
    s.write(platform::keys::Password, QStringLiteral("secret"));
    ASSERT_EQ(::stat(QFile::encodeName(t.path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Settings, UserStoreIsTolvaneStavrixIni) {
    auto store = platform::Settings::openUserStore();
    EXPECT_EQ(store->format(), QSettings::IniFormat);
    EXPECT_TRUE(store->fileName().endsWith(QStringLiteral("/Tolvane/Stavrix.ini"))) << store->fileName().toStdString();
}

TEST(Settings, FoldersItCreatesAreForItsOwnerOnlyUnderAnyUmask) {
    // No mask, the usual 022 and a strict 077 must all end at 0700 and 0600, so the modes cannot
    // come from the umask alone.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("config"));
        ASSERT_TRUE(QDir().mkdir(existing));
        ::chmod(QFile::encodeName(existing).constData(), 0755);
        // The umask belongs to the whole process, so the old one is restored before any later test
        // runs.
        const mode_t before = ::umask(mask);
        {
            // The block ends the store's life while the test umask still applies, so any write it
            // makes on destruction is covered too.
            QSettings store(existing + QStringLiteral("/Tolvane/more/Stavrix.ini"), QSettings::IniFormat);
            platform::Settings(store).write(platform::keys::User, QStringLiteral("ann"));
        }
        ::umask(before);
        EXPECT_EQ(modeOf(existing), 0755u) << "umask " << std::oct << mask;  // not the program's to change
        EXPECT_EQ(modeOf(existing + QStringLiteral("/Tolvane")), 0700u) << "umask " << std::oct << mask;
        EXPECT_EQ(modeOf(existing + QStringLiteral("/Tolvane/more")), 0700u) << "umask " << std::oct << mask;
        EXPECT_EQ(modeOf(existing + QStringLiteral("/Tolvane/more/Stavrix.ini")), 0600u) << "umask " << std::oct << mask;
    }
}
