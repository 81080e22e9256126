/*
 * Checks several platform and value helpers: path existence, a shared library's load and symbol
 * lookups with their error texts, NullToDefault and isNull telling Null from a never-assigned
 * QVariant, the order DistinctValues keeps, and the desktop folder read from a user-dirs file. For
 * the last check, the test sets HOME and XDG_CONFIG_HOME to a temporary tree and restores them
 * afterwards.
 */
#include "platform/DesktopFolder.h"
#include "core/Values.h"
#include "platform/Files.h"
#include "platform/SharedLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using core::Null;
using core::NullToDefault;

TEST(Helpers, FileExistsOnlyForReachablePaths) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("HAND-M.CUR"));
    EXPECT_FALSE(platform::FileExists(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(platform::FileExists(file));
    EXPECT_TRUE(platform::FileExists(dir.path()));
    // The parent directory does not exist either, so this fails before the file is even
    // considered.
    EXPECT_FALSE(platform::FileExists(dir.filePath(QStringLiteral("missing/x.cur"))));
    EXPECT_FALSE(platform::FileExists(QString()));
}

// Object storage's library is loaded this way; what cannot be loaded or
// found says why in the loader's words, never crashes.
TEST(Helpers, SharedLibraryLoadsWhenAskedAndSaysWhyNot) {
    // This assumes libcurl.so.4 is installed; the assertion stops the test with the loader's
    // message if it is not.
    const platform::SharedLibrary curl("libcurl.so.4");
    ASSERT_TRUE(curl.loaded()) << curl.error().toStdString();
    EXPECT_NE(curl.symbol("curl_easy_init"), nullptr);
    EXPECT_EQ(curl.symbol("curl_no_such_function"), nullptr);
    // A failed symbol lookup leaves the symbol's name in error() while the library stays loaded.
    EXPECT_TRUE(curl.error().contains(QStringLiteral("curl_no_such_function"))) << curl.error().toStdString();

    const platform::SharedLibrary missing("libstavrix-no-such-library.so.9");
    EXPECT_FALSE(missing.loaded());
    EXPECT_EQ(missing.symbol("anything"), nullptr);
    EXPECT_TRUE(missing.error().contains(QStringLiteral("libstavrix-no-such-library.so.9")))
        << missing.error().toStdString();
}

TEST(Helpers, NullToDefaultReplacesOnlyNull) {
    EXPECT_EQ(NullToDefault(Null(), QString()), QVariant(QString()));
    EXPECT_EQ(NullToDefault(QVariant(0), QString()), QVariant(0));
    // The value keeps its int type and is not converted to the default's QString.
    EXPECT_EQ(NullToDefault(QVariant(0), QString()).metaType(), QMetaType::fromType<int>());
    EXPECT_EQ(NullToDefault(QVariant(QString()), QStringLiteral("d")), QVariant(QString()));
    // A never-assigned value is not Null.
    EXPECT_FALSE(NullToDefault(QVariant(), QStringLiteral("d")).isValid());
    EXPECT_TRUE(core::isNull(Null()));
    EXPECT_FALSE(core::isNull(QVariant(QString())));
}

TEST(Helpers, DistinctValuesKeepsLastOccurrence) {
    // The first 1 is dropped because a later 1 follows it, giving 2, 1, 3.
    EXPECT_EQ(core::DistinctValues({1, 2, 1, 3}), (QVariantList{2, 1, 3}));
    EXPECT_EQ(core::DistinctValues({}), QVariantList{});
    EXPECT_EQ(core::DistinctValues({1, 1}), QVariantList{1});
}

TEST(Helpers, DesktopFolderFromTheUsersDirectories) {
    QTemporaryDir home;
    const QString desk = home.filePath(QStringLiteral("Schreibtisch"));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config"))));
    QFile dirs(home.filePath(QStringLiteral("config/user-dirs.dirs")));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch/\"\n");
    dirs.close();

    // The environment is process-wide, so both variables are saved here and put back at the end of
    // the test.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));

    // The folder is named in user-dirs.dirs but does not exist yet, so an empty path is expected.
    EXPECT_EQ(platform::SpecialFolderPath(platform::kDesktopFolderId), QString());  // not there yet
    ASSERT_TRUE(QDir().mkpath(desk));
    EXPECT_EQ(platform::SpecialFolderPath(platform::kDesktopFolderId), desk);  // no trailing separator
    EXPECT_EQ(platform::SpecialFolderPath(5), QString());

    qputenv("HOME", oldHome);
    if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", oldConfig);
}
