#include "export/output/Sha256.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using exporter::Sha256;

// Manifests, their checks and resumed exports compare these digests with
// ones other programs made: they must be SHA-256 exactly, in pieces of any
// size and over files longer than one read.
TEST(Sha256, DigestsAreTheStandardOnesInPiecesAndOverFiles) {
    Sha256 hash;
    hash.add("ab", 2);
    hash.add("c", 1);
    EXPECT_EQ(hash.hex(), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // The digest starts the hash again.
    EXPECT_EQ(hash.hex(), QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("part.bin"));
    QByteArray bytes;
    for (int i = 0; i < (3 << 20) + 7; ++i) bytes += static_cast<char>(i * 131 % 251);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    QString error;
    EXPECT_EQ(exporter::sha256OfFile(path, error), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(error.isEmpty());

    EXPECT_TRUE(exporter::sha256OfFile(dir.filePath(QStringLiteral("gone.bin")), error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}
