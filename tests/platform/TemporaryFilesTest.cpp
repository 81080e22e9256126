#include "platform/TemporaryFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using platform::TemporaryFiles;

namespace {

QByteArray touch(const QTemporaryDir& dir, const char* name) {
    QFile f(dir.filePath(QLatin1String(name)));
    f.open(QIODevice::WriteOnly);
    return QFile::encodeName(f.fileName());
}

bool exists(const QByteArray& path) { return QFile::exists(QFile::decodeName(path)); }

}  // namespace

// What a signal handler or the program end removes (the ways out that need
// a process of their own are tested with the output file).
TEST(TemporaryFiles, RemovesWhatIsHeldAndNeverWhatWasReleased) {
    QTemporaryDir dir;
    const QByteArray held = touch(dir, ".held");
    const QByteArray renamed = touch(dir, ".renamed");
    const int heldSlot = TemporaryFiles::hold(held.constData());
    const int renamedSlot = TemporaryFiles::hold(renamed.constData());
    ASSERT_GE(heldSlot, 0);
    ASSERT_GE(renamedSlot, 0);
    TemporaryFiles::release(renamedSlot);

    TemporaryFiles::removeAllNow();
    EXPECT_FALSE(exists(held));
    EXPECT_TRUE(exists(renamed));

    // A file made under the same name afterwards is not removed a second time.
    touch(dir, ".held");
    TemporaryFiles::removeAllNow();
    EXPECT_TRUE(exists(held));

    // Released after the removal, the slot serves again.
    TemporaryFiles::release(heldSlot);
    std::vector<int> taken;
    for (int i = 0; i < TemporaryFiles::kSlots; ++i) taken.push_back(TemporaryFiles::hold(renamed.constData()));
    for (const int slot : taken) EXPECT_GE(slot, 0);
    EXPECT_EQ(TemporaryFiles::hold(renamed.constData()), -1);  // all taken: not held
    for (const int slot : taken) TemporaryFiles::release(slot);
    TemporaryFiles::removeAllNow();
    EXPECT_TRUE(exists(renamed));
}

// An export of many tables holds a file for each at once.
TEST(TemporaryFiles, HoldsAFileForEachOfManyTables) {
    QTemporaryDir dir;
    std::vector<QByteArray> paths;
    std::vector<int> held;
    for (int i = 0; i < 1000; ++i) {
        paths.push_back(touch(dir, QByteArray(".t" + QByteArray::number(i)).constData()));
        held.push_back(TemporaryFiles::hold(paths.back().constData()));
        ASSERT_GE(held.back(), 0) << i;
    }
    // Released files are forgotten, their held serve again.
    for (int i = 0; i < 1000; i += 2) TemporaryFiles::release(held[i]);
    const int again = TemporaryFiles::hold(paths[0].constData());
    EXPECT_EQ(again, held[0]);
    TemporaryFiles::removeAllNow();
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(exists(paths[i]), i % 2 == 0 && i != 0) << i;
    for (int i = 1; i < 1000; i += 2) TemporaryFiles::release(held[i]);
    TemporaryFiles::release(again);
}
