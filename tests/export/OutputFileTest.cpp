/*
 * Tests exporter::OutputFile, which opens a target path, takes rows through append and then either
 * commits them over the target or discards them. Some tests drive it in this process; others start
 * OUTPUT_FILE_CHILD_BIN with "hold" or "replace", so that process ends, signals or a change of
 * user and group happen outside the test runner. The environment switch decides whether a named
 * hidden temporary file should sit beside the target while the export is open. Hidden files in the
 * folder, modes, owners, ACLs and extended attributes are read before and after each run and
 * compared.
 */
#include "export/ExportFixture.h"
#include "export/OutputFile.h"
#include "core/Failure.h"
#include "platform/TerminationSignals.h"
#include "support/PipeWatchdog.h"

#include <QDir>
#include <QProcess>
#include <csignal>
#include <future>
#include <poll.h>
#include <sys/stat.h>
#include <thread>

using testsupport::PipeWatchdog;
using testsupport::readAll;
using testsupport::writeFile;

namespace {

// When this variable is 1, the tests expect exactly one hidden temporary file beside an open
// target; otherwise they expect none while it is open.
constexpr const char* kNamedSwitch = "STAVRIX_NAMED_TEMP_FILES";
// Must equal the child's own kHeldBytes, 3 << 20 = 3,145,728 bytes, since the named file's size is
// checked against it right after "ready".
constexpr qint64 kHeldBytes = 3 << 20;  // what output_file_child writes

// qEnvironmentVariableIntValue gives 0 for an unset or non-numeric value, so only a value that
// parses as exactly 1 forces the named path.
bool namedPathForced() { return qEnvironmentVariableIntValue(kNamedSwitch) == 1; }

// The local 8-bit bytes of a path: what the POSIX calls take, and the unit in which name lengths
// are compared with the folder's limit.
QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// The pattern ".*" with QDir::Hidden matches dot-named files such as the temporary one, while a
// target like "out.txt" is never counted.
QStringList hiddenFiles(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// Zero-initialised, so a failed stat yields mode, owner and group of 0 and the expectations fail
// instead of reading garbage.
struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(encoded(path).constData(), &st);
    return st;
}

// Reads a non-blocking pipe until every writer has closed it.
QByteArray drain(int fd) {
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        // A timeout of -1 blocks until data arrives or every writer has hung up; after a hangup
        // with nothing left, read returns 0.
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, -1);
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // End of data needs a writer to have opened the pipe beforehand; the tests open the
        // OutputFile before draining, so a 0 here means the writer closed it.
        if (n == 0) return bytes;
        // A negative return, such as no data yet on the non-blocking descriptor, appends nothing
        // and goes back to poll.
        if (n > 0) bytes.append(chunk, n);
    }
}

}  // namespace

// A FIFO nobody has open for reading must make open throw at once rather than wait for a reader
// that may never come.
TEST(OutputFile, PipeWithoutReaderFailsAtOnceWithAClearMessage) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(encoded(fifo).constData(), 0600), 0);
    exporter::OutputFile out;
    // Per its message, fired() reports an open that waited for a reader; stop() comes after the
    // try so a blocked open is what it would catch.
    PipeWatchdog watchdog(encoded(fifo));
    try {
        out.open(fifo);
        ADD_FAILURE() << "opened a pipe that no program reads";
    } catch (const core::Failure& f) {
        // Both the failure number and the exact wording are checked, so changing either one breaks
        // this test.
        EXPECT_EQ(f.number(), 75);
        EXPECT_EQ(f.description(), QStringLiteral("The output file \"%1\" is a pipe that no program reads.").arg(fifo));
    }
    watchdog.stop();
    EXPECT_FALSE(watchdog.fired()) << "the open waited for a reader";
}

TEST(OutputFile, PipeWithReaderGetsEveryByteWithWritesWaitingForIt) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(encoded(fifo).constData(), 0600), 0);
    // O_NONBLOCK lets this read end open without a writer; opening it first means the OutputFile's
    // open finds a reader and does not fail.
    const int reader = ::open(encoded(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // Far more than the pipe holds: the writer must wait for the reader.
    QByteArray expected;
    // Rows "0,row\r\n", "1,row\r\n" and so on until the data is at least three buffers long, so
    // append must flush several times into a full pipe.
    for (int i = 0; expected.size() < 3 * qsizetype(exporter::OutputFile::kBufferSize); ++i)
        expected += QByteArray::number(i) + ",row\r\n";

    exporter::OutputFile out;
    out.open(fifo);
    // Writes block while the pipe is full, so they run on another thread; writing and draining on
    // one thread would never finish.
    auto writer = std::async(std::launch::async, [&] {
        try {
            out.append(expected.constData(), static_cast<std::size_t>(expected.size()));
            out.commit();
        } catch (...) {
            out.discard();  // closed, so that the reader sees the end
            throw;
        }
    });
    // drain returns only once the writer side is closed, so this relies on commit, or discard on
    // failure, closing the pipe.
    const QByteArray received = drain(reader);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);  // megabytes: not worth printing
    // get() rethrows anything the writer thread threw after its discard.
    EXPECT_NO_THROW(writer.get());
    ::close(reader);
}

TEST(OutputFile, TemporaryFileHasANameOnlyOnTheNamedPathAndNeverStays) {
    struct Case {
        const char* what;
        bool existing;
        bool commit;
    };
    const Case cases[] = {
        {"new file, committed", false, true},
        {"new file, discarded", false, false},
        {"existing file, committed", true, true},
        {"existing file, discarded", true, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        if (c.existing) writeFile(target, "old");
        {
            // Built in an inner block so its destructor runs before the checks below; a destroyed,
            // uncommitted OutputFile must leave nothing behind.
            exporter::OutputFile out;
            out.open(target);
            out.append("new\r\n");
            // While the export is open there is one hidden file on the named path and none
            // otherwise.
            EXPECT_EQ(hiddenFiles(dir.path()).size(), namedPathForced() ? 1 : 0) << c.what;
            if (c.commit) out.commit();
        }
        EXPECT_TRUE(hiddenFiles(dir.path()).isEmpty()) << c.what;
        // A discarded export leaves the old contents or no target at all; "(missing)" is the value
        // compared for an absent target.
        const QByteArray kept = c.existing ? QByteArray("old") : QByteArray("(missing)");
        EXPECT_EQ(readAll(target), c.commit ? QByteArray("new\r\n") : kept) << c.what;
    }
}

TEST(OutputFile, ReplacedFileKeepsItsBitsButNeverItsSpecialBits) {
    // Pairs of old mode and expected mode: setuid, setgid and sticky bits are dropped and the rest
    // kept, e.g. 06711 becomes 0711 and 01644 becomes 0644.
    const std::pair<mode_t, mode_t> cases[] = {
        {04755, 0755}, {02750, 0750}, {06711, 0711}, {01644, 0644}, {0640, 0640}, {0600, 0600},
    };
    for (const auto& [oldMode, newMode] : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        writeFile(target, "old");
        ASSERT_EQ(::chmod(encoded(target).constData(), oldMode), 0);
        // Asserted first, so a case whose bits the process cannot set fails as setup and not as a
        // wrong replacement.
        ASSERT_EQ(statOf(target).st_mode & 07777, oldMode) << "cannot set the bits under test";
        exporter::OutputFile out;
        out.open(target);
        out.append("new\r\n");
        out.commit();
        EXPECT_EQ(readAll(target), QByteArray("new\r\n"));
        EXPECT_EQ(statOf(target).st_mode & 07777, newMode) << std::oct << oldMode;
    }
}

TEST(OutputFile, ReplacedFileKeepsItsOwnerAndGroupWhenTheProcessMay) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser may give a file to another owner";
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.txt"));
    writeFile(target, "old");
    ASSERT_EQ(::chown(encoded(target).constData(), 12345, 23456), 0);
    // Even where the owner and group can be kept, the special bits go: 06640 is expected back as
    // 0640.
    ASSERT_EQ(::chmod(encoded(target).constData(), 06640), 0);
    exporter::OutputFile out;
    out.open(target);
    out.append("new\r\n");
    out.commit();
    const struct stat st = statOf(target);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(OutputFile, GroupThatCannotBeKeptGetsNoMoreThanEveryone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to run the replacement as another user";
    constexpr uid_t kUser = 65534;
    constexpr gid_t kGroup = 65534;
    // The old file's group is one the replacing user is not in.
    const std::pair<mode_t, mode_t> cases[] = {{0640, 0600}, {0664, 0644}, {04754, 0744}, {0666, 0666}};
    for (const auto& [oldMode, newMode] : cases) {
        QTemporaryDir dir;
        // World-writable so the child, running as kUser, can make its replacement in the folder.
        ASSERT_EQ(::chmod(encoded(dir.path()).constData(), 0777), 0);
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        writeFile(target, "old");
        // Owner kUser with group 0, which the child cannot give away, so the new file ends up in
        // kGroup.
        ASSERT_EQ(::chown(encoded(target).constData(), kUser, 0), 0);
        ASSERT_EQ(::chmod(encoded(target).constData(), oldMode), 0);

        QProcess child;
        child.start(QStringLiteral(OUTPUT_FILE_CHILD_BIN),
                    {QStringLiteral("replace"), target, QString::number(kUser), QString::number(kGroup)});
        ASSERT_TRUE(child.waitForFinished(60000));
        // On failure the child's stderr is shown: a privilege-drop message with code 3 or a
        // Failure's text with code 1.
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        EXPECT_EQ(readAll(target), QByteArray("new\r\n"));
        const struct stat st = statOf(target);
        EXPECT_EQ(st.st_uid, kUser);
        EXPECT_EQ(st.st_gid, kGroup);
        EXPECT_EQ(st.st_mode & 07777, newMode) << std::oct << oldMode;
    }
}

// A child holds an export's temporary file of kHeldBytes beside an old file
// and is then ended; only SIGKILL, which runs no code, may leave the named
// file, and the old file never changes.
TEST(OutputFile, NamedTemporaryFileIsRemovedOnEveryWayOutThatRunsCode) {
    // Signal kills the child, ProgramEnd sends "end" so it removes temporary files and calls
    // _Exit, and Return closes its input so main returns.
    enum class Way { Signal, ProgramEnd, Return };
    struct Case {
        bool named;
        Way way;
        int signal;
        bool leftBehind;
    };
    // The first real-time signal above the ones TerminationSignals reserves; SIGRTMAX covers the
    // other end of that range.
    const int realTime = SIGRTMIN + platform::TerminationSignals::kReservedRealtimeSignals;
    // Only SIGKILL runs no code, so only a named file under SIGKILL is left behind; unnamed cases
    // never have a hidden file to leave.
    const Case cases[] = {
        {true, Way::Signal, SIGINT, false},   {true, Way::Signal, SIGTERM, false},
        {true, Way::Signal, SIGHUP, false},   {true, Way::Signal, SIGQUIT, false},
        {true, Way::ProgramEnd, 0, false},    {true, Way::Return, 0, false},
        {true, Way::Signal, SIGKILL, true},   {false, Way::Signal, SIGKILL, false},
        {false, Way::ProgramEnd, 0, false},
        // Every other signal that ends a program by default, crashes too.
        {true, Way::Signal, SIGUSR1, false},  {true, Way::Signal, SIGUSR2, false},
        {true, Way::Signal, SIGALRM, false},  {true, Way::Signal, SIGVTALRM, false},
        {true, Way::Signal, SIGPROF, false},  {true, Way::Signal, SIGIO, false},
        {true, Way::Signal, SIGPWR, false},   {true, Way::Signal, SIGSTKFLT, false},
        {true, Way::Signal, realTime, false}, {true, Way::Signal, SIGRTMAX, false},
        {true, Way::Signal, SIGSEGV, false},  {true, Way::Signal, SIGBUS, false},
        {true, Way::Signal, SIGFPE, false},   {true, Way::Signal, SIGILL, false},
        {true, Way::Signal, SIGABRT, false},  {true, Way::Signal, SIGSYS, false},
        {true, Way::Signal, SIGXCPU, false},  {true, Way::Signal, SIGTRAP, false},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.named ? "named, " : "unnamed, ") +
                                 (c.way == Way::Signal ? strsignal(c.signal) : c.way == Way::ProgramEnd ? "end" : "return");
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        writeFile(target, "keep");

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set or removed explicitly so the child's path never depends on the test runner's own
        // environment.
        if (c.named) env.insert(QLatin1String(kNamedSwitch), QStringLiteral("1"));
        else env.remove(QLatin1String(kNamedSwitch));
        child.setProcessEnvironment(env);
        // With the child working in the target's folder, anything it leaves there shows up in the
        // final count of files.
        child.setWorkingDirectory(dir.path());
        child.start(QStringLiteral(OUTPUT_FILE_CHILD_BIN), {QStringLiteral("hold"), target});
        // "ready" is printed only after the child has written kHeldBytes, so the hidden file is
        // complete before it is inspected.
        ASSERT_TRUE(child.waitForReadyRead(60000)) << what << child.readAllStandardError().toStdString();
        ASSERT_EQ(child.readAllStandardOutput(), QByteArray("ready\n")) << what;

        const QStringList held = hiddenFiles(dir.path());
        ASSERT_EQ(held.size(), c.named ? 1 : 0) << what;
        if (c.named) {
            // The full size is already on disk, since the child's single append exceeds the
            // buffer.
            EXPECT_EQ(QFileInfo(dir.filePath(held[0])).size(), kHeldBytes) << what;
        }

        switch (c.way) {
            case Way::Signal: ::kill(static_cast<pid_t>(child.processId()), c.signal); break;
            case Way::ProgramEnd: child.write("end\n"); break;
            // Closing standard input makes the child's fgets return null, so hold returns 0 from
            // main and normal destruction runs.
            case Way::Return: child.closeWriteChannel(); break;
        }
        ASSERT_TRUE(child.waitForFinished(60000)) << what;
        if (c.way == Way::Signal) {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << what;
            // For a CrashExit, QProcess reports the signal number as the exit code, which proves
            // the signal itself ended the child.
            EXPECT_EQ(child.exitCode(), c.signal) << what;  // ended by the signal itself
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << what;
            EXPECT_EQ(child.exitCode(), 0) << what;
        }
        // Nothing is ever committed, so the old file keeps "keep" on every way out.
        EXPECT_EQ(readAll(target), QByteArray("keep")) << what;
        EXPECT_EQ(hiddenFiles(dir.path()).size(), c.leftBehind ? 1 : 0) << what;
        // Every file counts here: the target alone, plus the leftover temporary file only in the
        // SIGKILL case.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
                  c.leftBehind ? 2 : 1) << what;
    }
}

namespace {

long nameMax(const QString& dir) {
    const long max = ::pathconf(encoded(dir).constData(), _PC_NAME_MAX);
    // pathconf returns -1 for no limit or on error; 255 is used then.
    return max > 0 ? max : 255;
}

}  // namespace

// The temporary file's name is longer than the target's; any name the
// folder allows must still work, on both paths, and the hidden name stays
// recognisable: a dot, the start of the target's name (whole characters),
// a dot and random letters.
TEST(OutputFile, EveryNameTheFolderAllowsIsWrittenAndReplaced) {
    QTemporaryDir dir;
    const long max = nameMax(dir.path());
    // With max 255, the names are 240, 241, 247 and 255 bytes; 127 é take 254 bytes, and "x" plus
    // 127 é take exactly 255.
    const QString e = QStringLiteral("\u00e9");  // two bytes in UTF-8
    const std::vector<std::pair<std::string, QString>> names{
        {"short", QStringLiteral("out.txt")},
        {"max - 15", QString(max - 15, QLatin1Char('a'))},
        {"max - 14", QString(max - 14, QLatin1Char('b'))},
        {"max - 8", QString(max - 8, QLatin1Char('c'))},
        {"max", QString(max, QLatin1Char('d'))},
        {"two-byte characters, max - 1", e.repeated((max - 1) / 2)},
        {"two-byte characters after one byte, max", QLatin1Char('x') + e.repeated((max - 1) / 2)},
    };
    for (const auto& [what, name] : names) {
        for (const bool existing : {false, true}) {
            const std::string label = what + (existing ? ", existing" : ", new");
            const QString target = dir.filePath(name);
            // Guards the cases themselves: every name must be within the folder's limit in bytes.
            ASSERT_LE(encoded(name).size(), max) << label;
            if (existing) writeFile(target, "old");
            exporter::OutputFile out;
            try {
                out.open(target);
                out.append("new\r\n");
                const QStringList held = hiddenFiles(dir.path());
                ASSERT_EQ(held.size(), namedPathForced() ? 1 : 0) << label;
                if (!held.isEmpty()) {
                    const QByteArray hidden = encoded(held[0]);
                    EXPECT_LE(hidden.size(), max) << label;
                    // Decoding and re-encoding changes the bytes only if a two-byte character was
                    // cut in half.
                    EXPECT_EQ(QString::fromUtf8(hidden).toUtf8(), hidden) << label << ": not whole characters";
                    // The last dot separates the copied start of the target's name from the random
                    // letters, even when the target's name has dots of its own.
                    const qsizetype dot = hidden.lastIndexOf('.');
                    ASSERT_GT(dot, 1) << label;
                    // The bytes between the leading dot and that last dot must be a prefix of the
                    // target's name.
                    EXPECT_TRUE(encoded(name).startsWith(hidden.mid(1, dot - 1))) << label;
                    // At least min(name bytes, max - 16) of the name is kept: "out.txt" keeps all
                    // 7 bytes, and a 255-byte name at least 239.
                    EXPECT_GE(dot - 1, qMin<qsizetype>(encoded(name).size(), max - 16)) << label;
                    EXPECT_GE(hidden.size() - dot - 1, 8) << label << ": too few random letters";
                }
                out.commit();
            } catch (const core::Failure& f) {
                // A Failure is recorded without leaving the loop, so the checks below still run
                // for this name.
                ADD_FAILURE() << label << ": " << f.what();
            }
            EXPECT_EQ(readAll(target), QByteArray("new\r\n")) << label;
            EXPECT_TRUE(hiddenFiles(dir.path()).isEmpty()) << label;
            // Removed so the next "new" case starts with no target.
            QFile::remove(target);
        }
    }
}

TEST(OutputFile, FailsAtOnceWhereTheFileCouldNotBeNamedOrReplaced) {
    QTemporaryDir dir;
    const long max = nameMax(dir.path());
    struct Case {
        std::string what;
        QString name;
    };
    const std::vector<Case> cases{
        {"one byte too long", QString(max + 1, QLatin1Char('a'))},
        {"far too long", QString(max + 40, QLatin1Char('b'))},
        {"too long in bytes, not in characters", QStringLiteral("\u00e9").repeated(max / 2 + 1)},
    };
    for (const Case& c : cases) {
        const QString target = dir.filePath(c.name);
        exporter::OutputFile out;
        try {
            out.open(target);
            ADD_FAILURE() << c.what << ": opened";
        } catch (const core::Failure& f) {
            // Failure 52 carries the folder's limit and the name's length in bytes, not in
            // characters.
            EXPECT_EQ(f.number(), 52) << c.what;
            EXPECT_EQ(f.description(),
                      QStringLiteral("The name of the output file \"%1\" is too long: its folder allows names of at "
                                     "most %2 bytes, and this one has %3.")
                          .arg(target, QString::number(max), QString::number(encoded(c.name).size())))
                << c.what;
        }
        // A refused open must create nothing, neither the target nor a hidden file.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty()) << c.what;
    }
}

// In a folder with the sticky bit, as /tmp has, only the superuser, the
// folder's owner and the file's owner may replace a file, and in any folder
// only who may make files there: anyone else must hear so before any row is
// read, with the old file left as it was.
TEST(OutputFile, FolderRulesRefuseAReplacementAtOpenUnlessTheUserMay) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make files of other users";
    constexpr uid_t kFolderOwner = 23456;
    constexpr uid_t kFileOwner = 34567;
    constexpr uid_t kOther = 65534;
    constexpr gid_t kGroup = 65534;
    enum class Refusal { None, Sticky, Folder };
    struct Case {
        const char* what;
        mode_t folderMode;
        bool existing;
        uid_t user;
        Refusal refusal;
    };
    // A closed folder refuses even the file's owner, since no one but its owner may make the
    // replacement there; a new file in a sticky folder needs no ownership.
    const Case cases[] = {
        {"sticky: another user, someone else's file", 01777, true, kOther, Refusal::Sticky},
        {"sticky: the file's owner", 01777, true, kFileOwner, Refusal::None},
        {"sticky: the folder's owner", 01777, true, kFolderOwner, Refusal::None},
        {"sticky: another user, a new file", 01777, false, kOther, Refusal::None},
        {"not sticky: another user, someone else's file", 0777, true, kOther, Refusal::None},
        {"closed folder: another user, someone else's file", 0755, true, kOther, Refusal::Folder},
        {"closed folder: the file's owner", 0755, true, kFileOwner, Refusal::Folder},
        {"closed folder: a new file", 0755, false, kOther, Refusal::Folder},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        // The folder's owner and mode are set per case, so each case gets its own folder.
        ASSERT_EQ(::chown(encoded(dir.path()).constData(), kFolderOwner, kGroup), 0);
        ASSERT_EQ(::chmod(encoded(dir.path()).constData(), c.folderMode), 0);
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        if (c.existing) {
            writeFile(target, "old");
            ASSERT_EQ(::chown(encoded(target).constData(), kFileOwner, kGroup), 0);
            ASSERT_EQ(::chmod(encoded(target).constData(), 0666), 0);  // anyone may write it, not replace it
        }
        QProcess child;
        child.start(QStringLiteral(OUTPUT_FILE_CHILD_BIN),
                    {QStringLiteral("replace"), target, QString::number(c.user), QString::number(kGroup)});
        ASSERT_TRUE(child.waitForFinished(60000)) << c.what;
        const QByteArray out = child.readAllStandardOutput();
        const QByteArray err = child.readAllStandardError();
        const QByteArray old = c.existing ? QByteArray("old") : QByteArray("(missing)");
        switch (c.refusal) {
            case Refusal::None:
                EXPECT_EQ(child.exitCode(), 0) << c.what << ": " << err.toStdString();
                EXPECT_EQ(readAll(target), QByteArray("new\r\n")) << c.what;
                break;
            case Refusal::Sticky:
            case Refusal::Folder:
                // The open's Failure is caught in the child's main, printed to stderr and mapped
                // to exit code 1.
                EXPECT_EQ(child.exitCode(), 1) << c.what;
                EXPECT_EQ(out, QByteArray()) << c.what << ": failed only after the open";
                EXPECT_EQ(err, (c.refusal == Refusal::Sticky
                                    ? QStringLiteral("The output file \"%1\" cannot be replaced: it belongs to another "
                                                     "user, in a folder with the sticky bit where only the file's "
                                                     "owner, the folder's owner or the superuser may replace it.\n")
                                    : QStringLiteral("The output file \"%1\" cannot be created: no new file may be made "
                                                     "in its folder (Permission denied).\n"))
                                   .arg(target)
                                   .toUtf8())
                    << c.what;
                EXPECT_EQ(readAll(target), old) << c.what;
                break;
        }
        // Refused or not, no hidden file may stay in the folder.
        EXPECT_TRUE(hiddenFiles(dir.path()).isEmpty()) << c.what;
    }
}

namespace {

struct Ran {
    // -1 stays when the tool did not start, timed out or crashed, which tells "missing" apart from
    // "refused".
    int exitCode = -1;
    QByteArray out;
};

Ran runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return {};
    // Standard output then standard error, so a tool's complaint is available as the reason text.
    return {p.exitCode(), p.readAllStandardOutput() + p.readAllStandardError()};
}

// The access control list as getfacl shows it, with numbers for names.
QByteArray aclOf(const QString& path) {
    // Numeric ids and no header, so the text compares byte for byte between the old and the
    // replaced file.
    return runTool(QStringLiteral("getfacl"), {"--omit-header", "--numeric", "--absolute-names", path}).out;
}

// The extended attributes whose names match (every one, the ACL too, by
// default), in hex.
QByteArray attributesOf(const QString& path, const QString& match = QStringLiteral("-")) {
    // Hex encoding keeps binary values such as 0x00ff0d0a comparable as plain text.
    return runTool(QStringLiteral("getfattr"),
                   {"--absolute-names", "--dump", "--match=" + match, "--encoding=hex", path})
        .out;
}

// Why the file system of dir cannot take part, or an empty text.
QString aclAndAttributeSupport(const QString& dir) {
    const QString probe = dir + QStringLiteral("/probe");
    writeFile(probe, "");
    const Ran acl = runTool(QStringLiteral("setfacl"), {"-m", "u:65534:r", probe});
    const Ran attr = runTool(QStringLiteral("setfattr"), {"-n", "user.probe", "-v", "1", probe});
    QFile::remove(probe);
    // -1 means a tool did not run at all, as opposed to being refused by the file system.
    if (acl.exitCode < 0 || attr.exitCode < 0) return QStringLiteral("setfacl or setfattr is missing: run scripts/install-deps");
    if (acl.exitCode != 0) return QStringLiteral("no ACLs on this file system: ") + QString::fromLocal8Bit(acl.out);
    if (attr.exitCode != 0)
        return QStringLiteral("no extended attributes on this file system: ") + QString::fromLocal8Bit(attr.out);
    return {};
}

}  // namespace

// A replaced file keeps its ACL and extended attributes, and its group no
// more rights than it had: with an ACL, the group bits of the mode are the
// ACL's mask, which may exceed what the owning group had.
TEST(OutputFile, ReplacedFileKeepsItsAccessControlListAndExtendedAttributes) {
    QTemporaryDir probe;
    if (const QString why = aclAndAttributeSupport(probe.path()); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    struct Case {
        const char* what;
        mode_t mode;
        std::vector<QStringList> setfacl;   // on the old file, after the mode
        std::vector<QStringList> setfattr;  // likewise
        QStringList folderDefault;          // setfacl arguments for the folder, after the old file is there
    };
    const std::vector<Case> cases{
        {"a named user with more rights than the group", 0640, {{"-m", "u:65534:rw-"}}, {}, {}},
        {"a named group", 0600, {{"-m", "g:65534:r--"}}, {}, {}},
        {"a mask below the group's rights", 0664, {{"-m", "u:65534:rwx,m::r--"}}, {}, {}},
        {"extended attributes", 0644, {}, {{"-n", "user.one", "-v", "1"}, {"-n", "user.bytes", "-v", "0x00ff0d0a"}}, {}},
        {"both", 0640, {{"-m", "u:65534:rw-,g:65534:r--"}}, {{"-n", "user.note", "-v", "kept"}}, {}},
        {"a folder's default ACL the old file never had", 0640, {}, {}, {"-d", "-m", "u:65534:rwx"}},
        {"a folder's default ACL and the old file's own", 0600, {{"-m", "u:65533:r--"}}, {},
         {"-d", "-m", "u:65534:rwx"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        writeFile(target, "old");
        // The mode is set first: on a file with an ACL, a later chmod of the group bits would
        // change the mask rather than the owning group's entry.
        ASSERT_EQ(::chmod(encoded(target).constData(), c.mode), 0);
        for (const QStringList& args : c.setfacl) ASSERT_EQ(runTool("setfacl", args + QStringList{target}).exitCode, 0);
        for (const QStringList& args : c.setfattr) ASSERT_EQ(runTool("setfattr", args + QStringList{target}).exitCode, 0);
        if (!c.folderDefault.isEmpty())
            ASSERT_EQ(runTool("setfacl", c.folderDefault + QStringList{dir.path()}).exitCode, 0) << c.what;
        const QByteArray acl = aclOf(target);
        const QByteArray attributes = attributesOf(target);
        // Snapshot of ACL, attributes and mode, taken after all setup, as the expected state after
        // the replacement.
        const mode_t mode = statOf(target).st_mode & 07777;

        exporter::OutputFile out;
        out.open(target);
        out.append("new\r\n");
        out.commit();
        EXPECT_EQ(readAll(target), QByteArray("new\r\n")) << c.what;
        EXPECT_EQ(aclOf(target), acl) << c.what;
        EXPECT_EQ(attributesOf(target), attributes) << c.what;
        EXPECT_EQ(statOf(target).st_mode & 07777, mode) << c.what << std::oct << ": " << mode;
        // A process allowed to set everything must report no warnings.
        EXPECT_EQ(out.warnings(), QStringList()) << c.what;
    }
}

// The same where the process may not keep the owner or group: the ACL's
// group entry then gets no more than everyone has, like the mode's group
// bits, and the user's own attributes are kept; what cannot be set is a
// warning, not a lost export.
TEST(OutputFile, ReplacementByAnotherUserKeepsWhatItMayAndSaysWhatItCouldNot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to run the replacement as another user";
    QTemporaryDir probe;
    if (const QString why = aclAndAttributeSupport(probe.path()); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    constexpr uid_t kUser = 65534;
    constexpr gid_t kGroup = 65534;
    struct Case {
        const char* what;
        mode_t mode;
        std::vector<std::pair<QString, QStringList>> setUp;  // tool and arguments, on the old file
        QByteArray acl;                                       // expected after
        QByteArray output;                                    // what the child prints
    };
    // The group entry is cut to the others' rights: with 0664, group rw- becomes r--, while the
    // mask stays rw- for the named group.
    const std::vector<Case> cases{
        {"named user", 0640, {{"setfacl", {"-m", "u:12345:rw-"}}},
         "user::rw-\nuser:12345:rw-\ngroup::---\nmask::rw-\nother::---\n\n", "opened\n"},
        {"everyone may read", 0664, {{"setfacl", {"-m", "g:12345:r--"}}},
         "user::rw-\ngroup::r--\ngroup:12345:r--\nmask::rw-\nother::r--\n\n", "opened\n"},
        {"the user's attributes", 0640, {{"setfattr", {"-n", "user.one", "-v", "1"}}},
         "user::rw-\ngroup::---\nother::---\n\n", "opened\n"},
        {"an attribute only the superuser may set", 0644,
         {{"setfattr", {"-n", "security.stavrix", "-v", "1"}}, {"setfattr", {"-n", "user.two", "-v", "2"}}},
         "user::rw-\ngroup::r--\nother::r--\n\n",
         "warning: The output file \"%1\" did not keep its extended attribute security.stavrix (Operation not "
         "permitted).\nopened\n"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(encoded(dir.path()).constData(), 0777), 0);
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        writeFile(target, "old");
        ASSERT_EQ(::chown(encoded(target).constData(), kUser, 0), 0);  // a group the user is not in
        ASSERT_EQ(::chmod(encoded(target).constData(), c.mode), 0);
        for (const auto& [tool, args] : c.setUp) {
            const Ran set = runTool(tool, args + QStringList{target});
            ASSERT_EQ(set.exitCode, 0) << c.what << ": " << set.out.toStdString();
        }
        // Only user.* attributes are compared, since others may be lost with a warning.
        const QByteArray userAttributes = attributesOf(target, QStringLiteral("^user\\."));

        QProcess child;
        child.start(QStringLiteral(OUTPUT_FILE_CHILD_BIN),
                    {QStringLiteral("replace"), target, QString::number(kUser), QString::number(kGroup)});
        ASSERT_TRUE(child.waitForFinished(60000)) << c.what;
        EXPECT_EQ(child.exitCode(), 0) << c.what << ": " << child.readAllStandardError().toStdString();
        // %1 in the expected output is the target path, as the warning quotes it.
        EXPECT_EQ(child.readAllStandardOutput(), QString::fromUtf8(c.output).arg(target).toUtf8()) << c.what;
        EXPECT_EQ(readAll(target), QByteArray("new\r\n")) << c.what;
        EXPECT_EQ(statOf(target).st_uid, kUser) << c.what;
        EXPECT_EQ(statOf(target).st_gid, kGroup) << c.what;
        EXPECT_EQ(aclOf(target), c.acl) << c.what;
        EXPECT_EQ(attributesOf(target, QStringLiteral("^user\\.")), userAttributes) << c.what;
    }
}

// A signal ignored when the program starts (nohup, a background job) stays
// ignored: the held file and the program go on.
TEST(OutputFile, SignalsIgnoredAtStartStayIgnored) {
    const int realTime = SIGRTMIN + platform::TerminationSignals::kReservedRealtimeSignals;
    for (const int signal : {SIGUSR1, SIGALRM, realTime, SIGSEGV}) {
        const std::string what = strsignal(signal);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        writeFile(target, "keep");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kNamedSwitch), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // Runs in the child before exec; an ignored disposition survives exec, and the child
        // resets only SIGINT, SIGTERM, SIGHUP and SIGQUIT to default.
        child.setChildProcessModifier([signal] { ::signal(signal, SIG_IGN); });
        child.start(QStringLiteral(OUTPUT_FILE_CHILD_BIN), {QStringLiteral("hold"), target});
        ASSERT_TRUE(child.waitForReadyRead(60000)) << what << child.readAllStandardError().toStdString();
        ASSERT_EQ(child.readAllStandardOutput(), QByteArray("ready\n")) << what;
        ::kill(static_cast<pid_t>(child.processId()), signal);
        // Still running after 300 ms means the signal was ignored and did not end it.
        EXPECT_FALSE(child.waitForFinished(300)) << what << ": ended by an ignored signal";
        EXPECT_EQ(hiddenFiles(dir.path()).size(), 1) << what;
        // Closing its input lets the child return normally, which must remove the held file.
        child.closeWriteChannel();
        ASSERT_TRUE(child.waitForFinished(60000)) << what;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(hiddenFiles(dir.path()).size(), 0) << what;
        EXPECT_EQ(readAll(target), QByteArray("keep")) << what;
    }
}
