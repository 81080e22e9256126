#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

// The build's icon tool writes FOLDER/NxN/apps/stavrix.png for every size,
// whatever the folder's name holds: a build folder may have a % in it.
TEST(IconFiles, AFolderWithPercentSignsGetsTheFilesItself) {
    // Built beside the test programs' folder.
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/../stavrix-icon-files");
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << tool.toStdString() << " is missing: build every target";
    QTemporaryDir dir;
    for (const QString& name : {QStringLiteral("icons"), QStringLiteral("100%2"), QStringLiteral("a%1b")}) {
        const QString folder = dir.filePath(name);
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(tool, {folder});
        ASSERT_TRUE(p.waitForFinished(60000)) << name.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << name.toStdString() << ": " << p.readAllStandardError().toStdString();
        QStringList sizes = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_FALSE(sizes.isEmpty()) << name.toStdString();
        for (const QString& size : sizes) {
            EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + size + QStringLiteral("/apps/stavrix.png")))
                << name.toStdString() << ": " << size.toStdString();
            const QStringList parts = size.split(QLatin1Char('x'));
            EXPECT_TRUE(parts.size() == 2 && parts[0] == parts[1] && parts[0].toInt() > 0)
                << name.toStdString() << ": " << size.toStdString();
        }
    }
    // Nothing anywhere else.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("100%2"), QStringLiteral("a%1b"), QStringLiteral("icons")}));
}
