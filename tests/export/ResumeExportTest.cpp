#include "export/ExportFixture.h"
#include "export/ServerTools.h"
#include "platform/FileLock.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <thread>

using testsupport::readAll;
using testsupport::ScratchDatabase;
using testsupport::writeFile;

namespace {

constexpr int kRows = 60000;
constexpr int kPartRows = 3000;  // 20 parts

// Split exports of the table `t` into one folder: a fresh one for
// comparison, and journaled ones (--resume) that may be killed.
class Resumable {
public:
    explicit Resumable(const ScratchDatabase& db, QString type = QStringLiteral("csv")) : db_(db), type_(type) {
        writeFile(dir_.filePath(QStringLiteral("pw")), db.login().password.toUtf8());
    }

    QStringList login() const {
        const db::ConnectionParams s = db_.login();
        return QStringList{"--server", s.server, "--port", s.port, "--user", s.user, "--password-file",
                           dir_.filePath("pw"), "--database", db_.name()};
    }
    QStringList args(const QString& output, const QStringList& more) const {
        return login() + QStringList{"--table", "t", "--format", type_, "--split-rows", QString::number(kPartRows),
                                     "--quiet", "--output", dir_.filePath(output)} +
               more;
    }
    testsupport::Ran run(const QString& output, const QStringList& more = {}) const {
        return testsupport::run(QStringLiteral(STAVRIX_EXPORT_BIN), args(output, more), {}, dir_.path());
    }
    // Starts a journaled export and kills it (SIGKILL) once its journal
    // lists `parts` parts (0: once it has its head); whether it was killed
    // before it ended.
    bool killAfter(int parts, const QStringList& more) const {
        testsupport::ChildProcess child;
        child.start(QStringLiteral(STAVRIX_EXPORT_BIN), args(name("r"), more + QStringList{"--resume"}));
        const QString file = parts == 0 ? staging() : journalLines();
        const QByteArray mark = parts == 0 ? QByteArray("\"options\"")
                                           : "\"file\":\"" + partName(parts).toUtf8() + "\"";
        QElapsedTimer waited;
        waited.start();
        while (child.running() && waited.elapsed() < 60000 && !readAll(file).contains(mark))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const bool killed = child.running();
        child.signal(SIGKILL);
        child.wait();
        return killed;
    }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString name(const QString& base) const { return base + QLatin1Char('.') + type_; }
    QString partName(int part) const {
        return QStringLiteral("r.%1.").arg(part, 4, 10, QLatin1Char('0')) + type_;
    }
    QString staging() const { return stagingFolder() + QStringLiteral("/journal.json"); }
    QString journalLines() const { return stagingFolder() + QStringLiteral("/parts.jsonl"); }
    QString stagingFolder() const { return dir_.filePath(QStringLiteral(".r.0001.") + type_ + QStringLiteral(".resume")); }
    QStringList files(const QString& pattern) const {
        return QDir(dir_.path()).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Every part of r.csv equal, byte for byte, to the same part of full.csv.
    void expectSameParts() const {
        const QStringList full = files(QStringLiteral("full.*.") + type_);
        ASSERT_EQ(full.size(), kRows / kPartRows);
        QStringList expected;
        for (const QString& f : full) {
            const QString part = QStringLiteral("r.") + f.mid(5);
            expected << part;
            EXPECT_EQ(readAll(path(part)), readAll(path(f))) << part.toStdString();
        }
        EXPECT_EQ(files("r.*"), expected);
        EXPECT_EQ(testsupport::strayFiles(dir_.path(), QStringList{"pw"} + full + expected), QStringList());
        EXPECT_FALSE(QFileInfo::exists(stagingFolder()));
    }

private:
    const ScratchDatabase& db_;
    QString type_;
    QTemporaryDir dir_;
};

// The journal's lines in short, each checked to be whole JSON: "run 1",
// "r.0001.csv of run 1", ...
QStringList outline(const QByteArray& lines) {
    QStringList out;
    EXPECT_TRUE(lines.endsWith('\n'));
    for (const QByteArray& line : lines.split('\n')) {
        if (line.isEmpty()) continue;
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        out << (o.contains("file") ? QStringLiteral("%1 of run %2").arg(o["file"].toString()).arg(o["run"].toInt())
                                   : QStringLiteral("run %1").arg(o["run"].toInt()));
    }
    return out;
}

void makeTable(ScratchDatabase& db) {
    db.exec(QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(40), amount DECIMAL(10,2))"));
    db.exec(QStringLiteral("INSERT INTO t SELECT seq * 3, MD5(seq), seq / 7 FROM seq_1_to_%1").arg(kRows));
}

}  // namespace

// However far a journaled export got before kill -9, over one connection
// or two, the run that goes on completes the same parts as one fresh run.
TEST(ResumeExport, KilledExportGoesOnToTheSameBytes) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeTable(db);
    const struct {
        int killAfter;
        QStringList more;
    } cases[] = {
        {0, {}}, {1, {}}, {7, {}}, {13, {}}, {0, {"--jobs", "2"}}, {2, {"--jobs", "2"}}, {11, {"--jobs", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "killed after " << c.killAfter << " parts " << c.more.join(' ').toStdString());
        Resumable r(db);
        ASSERT_EQ(r.run(r.name("full")).exitCode, 0);
        EXPECT_TRUE(r.killAfter(c.killAfter, c.more)) << "the export ended before it was killed";
        EXPECT_EQ(r.files("r.*"), QStringList()) << "nothing in place before the end";
        const testsupport::Ran resumed = r.run(r.name("r"), c.more + QStringList{"--resume"});
        EXPECT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
        EXPECT_EQ(resumed.err, QByteArray());
        r.expectSameParts();
    }
}

// A kept part that was changed or removed is made again, with the parts
// after it; a line says which.
TEST(ResumeExport, ChangedOrMissingPartIsMadeAgain) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeTable(db);
    const struct {
        const char* what;
        std::function<void(const QString&)> spoil;
    } cases[] = {
        {"changed", [](const QString& p) { writeFile(p, "1,changed,0\r\n"); }},
        {"missing", [](const QString& p) { QFile::remove(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Resumable r(db);
        ASSERT_EQ(r.run(r.name("full")).exitCode, 0);
        ASSERT_TRUE(r.killAfter(5, {}));
        c.spoil(r.stagingFolder() + QStringLiteral("/r.0003.csv"));
        const testsupport::Ran resumed = r.run(r.name("r"), {"--resume"});
        EXPECT_EQ(resumed.exitCode, 0);
        EXPECT_EQ(resumed.err, "stavrix-export: The kept part r.0003.csv is missing or was changed: the export goes "
                               "on from the part before it.\n");
        r.expectSameParts();
    }
}

// A run that ended while it put its parts in place (the first ones moved,
// over an earlier export's files or into empty names) leaves those parts
// in their place, not staged: the next run counts them as kept, makes none
// again, and leaves neither an old file nor the staging folder.
TEST(ResumeExport, PartsPutInPlaceBeforeAnEndAreKept) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeTable(db);
    for (const bool over : {false, true}) {
        SCOPED_TRACE(over ? "over an earlier export" : "into empty names");
        Resumable r(db);
        ASSERT_EQ(r.run(r.name("full")).exitCode, 0);
        if (over) writeFile(r.path(r.partName(1)), "an earlier export's part\n");
        ASSERT_TRUE(r.killAfter(6, {}));
        for (int part = 1; part <= 2; ++part) {
            // As the commit does it: exchanged with the old file, or renamed.
            const QByteArray staged = QFile::encodeName(r.stagingFolder() + '/' + r.partName(part));
            const QByteArray placed = QFile::encodeName(r.path(r.partName(part)));
            if (::renameat2(AT_FDCWD, staged.constData(), AT_FDCWD, placed.constData(), RENAME_EXCHANGE) != 0)
                ASSERT_EQ(::rename(staged.constData(), placed.constData()), 0);
        }
        const testsupport::Ran resumed = r.run(r.name("r"), {"--resume", "--manifest"});
        EXPECT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
        EXPECT_EQ(resumed.err, QByteArray());
        // Kept, not made again: the manifest names two snapshots.
        const QJsonObject manifest =
            QJsonDocument::fromJson(readAll(r.path(QStringLiteral("manifest.json")))).object();
        EXPECT_EQ(manifest["snapshots"].toArray().size(), 2);
        EXPECT_EQ(manifest["files"].toArray().at(1).toObject()["snapshot"].toInt(), 0);
        QFile::remove(r.path(QStringLiteral("manifest.json")));
        QFile::remove(r.path(QStringLiteral("_SUCCESS")));
        r.expectSameParts();
    }
}

// What ends a journaled run before it reads a row, each in one line with
// the status the man page gives; the staging folder stays as it was.
TEST(ResumeExport, RunsThatCannotGoOnSaySoInOneLine) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeTable(db);
    db.exec(QStringLiteral("CREATE TABLE loose (a INT)"));
    Resumable r(db);
    ASSERT_TRUE(r.killAfter(2, {}));
    const QByteArray journal = readAll(r.staging());
    const QByteArray lines = readAll(r.journalLines());
    const QByteArray folder = r.stagingFolder().toUtf8();
    const struct {
        QStringList more;
        int status;
        QByteArray line;
        const char* without = nullptr;  // an option left out, with its value
    } cases[] = {
        {{"--no-header"}, 2,
         "The options differ from those of the export kept in " + folder +
             ": give the same ones to go on, or remove that folder to start again."},
        {{"--split-rows", "100"}, 2,
         "The options differ from those of the export kept in " + folder +
             ": give the same ones to go on, or remove that folder to start again."},
        {{}, 2, "--resume goes on after the last complete part: give --split-rows or --split-bytes.", "--split-rows"},
        {{"--incremental", "id"}, 2,
         "--resume does not go with --incremental: a run that fails leaves its rows to the next."},
        {{"--table", "loose", "--output-dir", r.path("tables")}, 2,
         "--resume goes on with one table's export: give one --table with it.", "--output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.more.join(' ').toStdString());
        QStringList args = r.args(r.name("r"), c.more + QStringList{"--resume"});
        if (c.without) args.remove(args.indexOf(QLatin1String(c.without)), 2);
        const testsupport::Ran ran = testsupport::run(QStringLiteral(STAVRIX_EXPORT_BIN), args);
        EXPECT_EQ(ran.exitCode, c.status);
        EXPECT_EQ(ran.err.split('\n').front(), "stavrix-export: " + c.line);
        EXPECT_EQ(readAll(r.staging()), journal);
        EXPECT_EQ(readAll(r.journalLines()), lines);
    }
    {
        platform::FileLock held;
        QString error;
        ASSERT_TRUE(held.take(r.stagingFolder() + QStringLiteral("/lock"), error)) << error.toStdString();
        const testsupport::Ran ran = r.run(r.name("r"), {"--resume"});
        EXPECT_EQ(ran.exitCode, 1);
        EXPECT_EQ(ran.err, "stavrix-export: Another export goes on from " + folder + "; this run waits for it to end.\n");
        EXPECT_EQ(readAll(r.staging()), journal);
    }
    // A journal an earlier version kept in one piece is not gone on from.
    writeFile(r.staging(), R"({"format": 1, "options": {}, "parts": []})");
    const testsupport::Ran old = r.run(r.name("r"), {"--resume"});
    EXPECT_EQ(old.exitCode, 1);
    EXPECT_EQ(old.err, "stavrix-export: The journal " + r.staging().toUtf8() +
                           " is of an earlier version's layout, which this one does not go on from: remove " +
                           folder + " to start again.\n");
    EXPECT_EQ(readAll(r.journalLines()), lines);
    EXPECT_EQ(r.files("r.*"), QStringList());
}

// With nothing to resume --resume is an export like any other; a table
// without a key to end parts at is refused, and leaves nothing.
TEST(ResumeExport, NothingToResumeIsAJournaledExport) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeTable(db);
    db.exec(QStringLiteral("CREATE TABLE loose (a INT)"));
    Resumable r(db);
    ASSERT_EQ(r.run(r.name("full")).exitCode, 0);
    const testsupport::Ran ran = r.run(r.name("r"), {"--resume"});
    EXPECT_EQ(ran.exitCode, 0);
    EXPECT_EQ(ran.err, QByteArray());
    r.expectSameParts();

    QStringList loose = r.args("loose.csv", {"--resume"});
    loose[loose.indexOf("t")] = QStringLiteral("loose");
    const testsupport::Ran refused = testsupport::run(QStringLiteral(STAVRIX_EXPORT_BIN), loose);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "stavrix-export: A journaled export reads a table in its key's order, and it has no "
                           "primary key or unique key.\n");
    EXPECT_EQ(r.files("*loose*"), QStringList());
}

// A run that fails keeps the parts it finished and says on its last line
// that --resume goes on from them: here the fifth part's name is taken by
// a folder. Once it is free, the run that goes on reads the rows after the
// fifth part and puts every part in place.
TEST(ResumeExport, FailedRunKeepsItsPartsAndSaysHowToGoOn) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeTable(db);
    Resumable r(db);
    ASSERT_EQ(r.run(r.name("full")).exitCode, 0);
    ASSERT_TRUE(QDir().mkpath(r.path("r.0005.csv")));
    const testsupport::Ran failed = r.run(r.name("r"), {"--resume"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, "stavrix-export: The output path \"" + r.path("r.0005.csv").toUtf8() +
                              "\" is a folder, not a file.\nstavrix-export: --resume goes on after the 5 parts kept "
                              "in " + r.stagingFolder().toUtf8() + ".\n");
    EXPECT_EQ(r.files("r.*"), QStringList());
    ASSERT_TRUE(QDir(r.path("r.0005.csv")).removeRecursively());
    const testsupport::Ran resumed = r.run(r.name("r"), {"--resume"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
    r.expectSameParts();
}

// A journal's head is written once and each part appends a line to the
// file beside it, the lines before untouched. A last line cut short (a
// kill as it was appended) is no part of the journal: that part is made
// again, and the next run's lines follow the last whole one.
TEST(ResumeExport, JournalIsAppendedToAndATornLastLineIsIgnored) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeTable(db);
    Resumable r(db);
    ASSERT_EQ(r.run(r.name("full")).exitCode, 0);
    ASSERT_TRUE(r.killAfter(5, {}));
    const QByteArray head = readAll(r.staging());
    QByteArray lines = readAll(r.journalLines());
    // The kill may land after a part more than asked.
    const qsizetype parts = outline(lines).size() - 1;
    ASSERT_GE(parts, 5);
    QStringList expected{"run 1"};
    for (int part = 1; part <= parts; ++part) expected << r.partName(part) + " of run 1";
    ASSERT_EQ(outline(lines), expected);

    lines.chop(20);
    writeFile(r.journalLines(), lines);
    const QByteArray whole = lines.left(lines.lastIndexOf('\n') + 1);
    // Were the torn line taken for its part, these bytes would be in place.
    writeFile(r.stagingFolder() + "/" + r.partName(static_cast<int>(parts)), "3,torn,0\r\n");
    ASSERT_TRUE(r.killAfter(static_cast<int>(parts) + 2, {}));
    const QByteArray grown = readAll(r.journalLines());
    EXPECT_TRUE(grown.startsWith(whole));
    EXPECT_EQ(readAll(r.staging()), head);
    expected.removeLast();
    expected << "run 2";
    for (qsizetype part = parts; part <= parts + 2; ++part) expected << r.partName(int(part)) + " of run 2";
    EXPECT_EQ(outline(grown).mid(0, expected.size()), expected);

    const testsupport::Ran resumed = r.run(r.name("r"), {"--resume"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
    EXPECT_EQ(resumed.err, QByteArray());
    r.expectSameParts();
}

// Killed after five parts and gone on with --manifest: the manifest lists
// every part, the kept ones too, names the snapshot of each run and which
// part was read in which, and keeps no server figures, which no one
// snapshot stands for. --verify passes, the kept parts' entries too.
// With nothing kept, the manifest is that of an export without --resume.
TEST(ResumeExport, ResumedManifestNamesEachPartsSnapshot) {
    REQUIRE_SERVER();
    ScratchDatabase db;
    makeTable(db);
    Resumable r(db);
    ASSERT_EQ(r.run(r.name("full")).exitCode, 0);
    ASSERT_TRUE(r.killAfter(5, {"--manifest"}));
    const int kept = static_cast<int>(outline(readAll(r.journalLines())).size()) - 1;
    const testsupport::Ran resumed = r.run(r.name("r"), {"--resume", "--manifest"});
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err.toStdString();
    EXPECT_EQ(resumed.err, QByteArray());
    const QString manifest = r.path("manifest.json");
    const QJsonObject m = QJsonDocument::fromJson(readAll(manifest)).object();
    EXPECT_TRUE(m["snapshot"].isNull());
    EXPECT_TRUE(m["sources"][0]["server"].isNull());
    const QJsonArray snapshots = m["snapshots"].toArray();
    ASSERT_EQ(snapshots.size(), 2);
    EXPECT_LT(snapshots[0]["started"].toString(), snapshots[1]["started"].toString());
    const QJsonArray files = m["files"].toArray();
    ASSERT_EQ(files.size(), kRows / kPartRows);
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(files[i]["snapshot"].toInt(-1), i < kept ? 0 : 1) << i;

    const auto verify = [&](const QStringList& more) {
        return testsupport::run(QStringLiteral(STAVRIX_EXPORT_BIN), QStringList{"--verify", manifest} + more);
    };
    const QByteArray whole = "stavrix-export: 20 files hold what " + manifest.toUtf8() + " lists.\n";
    testsupport::Ran verified = verify({});
    EXPECT_EQ(verified.exitCode, 0);
    EXPECT_EQ(verified.err, whole);
    verified = verify(QStringList{"--against-server"} + r.login());
    EXPECT_EQ(verified.exitCode, 2);
    EXPECT_EQ(verified.err, whole + "stavrix-export: The manifest keeps no server figures for t, whose files a "
                                    "resumed export read in 2 snapshots: --against-server has nothing to compare.\n");

    Resumable once(db);
    Resumable plain(db);
    ASSERT_EQ(once.run(once.name("r"), {"--resume", "--manifest"}).exitCode, 0);
    ASSERT_EQ(plain.run(plain.name("r"), {"--manifest"}).exitCode, 0);
    const auto facts = [](const Resumable& run) {
        QJsonObject o = QJsonDocument::fromJson(readAll(run.path("manifest.json"))).object();
        for (const char* key : {"started", "finished", "command"}) o.remove(QLatin1String(key));
        return o;
    };
    EXPECT_FALSE(facts(plain)["sources"][0]["server"].isNull());
    EXPECT_EQ(facts(once), facts(plain));
}
