/*
 * Runs the build's icon tool as a child process on two folder names that contain % signs. The test
 * expects a 48x48 size, a png under each size folder, and nothing created outside the named
 * folders.
 */
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The build's icon tool writes FOLDER/NxN/apps/stavrix.png, whatever the
// folder's name holds: a build folder may have a % in it.
TEST(IconFiles, AFolderWithPercentSignsGetsTheFilesItself) {
    // The tool is looked up one directory above the test binary's own directory.
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/../stavrix-icon-files");
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << tool.toStdString() << " is missing: build every target";
    QTemporaryDir dir;
    const QStringList names{"100%2", "a%1b"};
    for (const QString& name : names) {
        ASSERT_EQ(QProcess::execute(tool, {dir.filePath(name)}), 0) << name.toStdString();
        const QStringList sizes = QDir(dir.filePath(name)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_TRUE(sizes.contains(QStringLiteral("48x48"))) << name.toStdString();
        for (const QString& size : sizes)
            EXPECT_TRUE(QFileInfo::exists(dir.filePath(name + '/' + size + QStringLiteral("/apps/stavrix.png"))));
    }
    // The names are compared as a list, which relies on QDir's default name order putting "100%2"
    // before "a%1b".
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), names);  // nothing elsewhere
}
