/*
 * Exercises FileOutput on a real filesystem: writing into a FIFO, and the hidden temporary file
 * beside the target and its removal on every exit that runs code. It checks what a replacement
 * keeps of the old file (mode bits, owner, group, ACL, extended attributes), name-length limits,
 * folder permission rules, and commitAll across several files. Most tests open a target, append,
 * then commit or discard, and inspect the folder with hiddenFiles. Tests that need another user or
 * a signal run the output_file_child program, which prints ready or opened and takes commands on
 * stdin. Several tests skip unless run as the superuser.
 */
#include "export/ExportFixture.h"
#include "export/output/Commit.h"
#include "support/FileOutput.h"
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

// Set to 1 to force the named temporary-file path; without it the tests expect no hidden file
// while writing.
constexpr const char* kNamedSwitch = "STAVRIX_NAMED_TEMP_FILES";
// 3 << 20 is 3145728 bytes, the size checked on the held temporary file.
constexpr qint64 kHeldBytes = 3 << 20;  // what output_file_child writes

bool namedPathForced() { return qEnvironmentVariableIntValue(kNamedSwitch) == 1; }

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// Dot names only, hidden and system files included, so the temporary file's leading-dot name is
// found.
QStringList hiddenFiles(const QString& dir) {
    return QDir(dir).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// A failed stat leaves st zeroed, so a missing file reads as mode 0 instead of raising an error.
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
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, -1);
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // 0 means every writer has closed. A negative result, such as EAGAIN on the non-blocking
        // descriptor, loops back to poll.
        if (n == 0) return bytes;
        if (n > 0) bytes.append(chunk, n);
    }
}

}  // namespace

TEST(FileTargets, PipeWithoutReaderFailsAtOnceWithAClearMessage) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(encoded(fifo).constData(), 0600), 0);
    FileOutput out;
    // Started before the open, so an open that blocks waiting for a reader is noticed.
    PipeWatchdog watchdog(encoded(fifo));
    try {
        out.open(fifo);
        ADD_FAILURE() << "opened a pipe that no program reads";
    } catch (const core::Failure& f) {
        // ENXIO is the error POSIX gives when a FIFO is opened for writing without blocking and
        // has no reader.
        EXPECT_EQ(f.code(), core::fileError(ENXIO));
        EXPECT_EQ(f.description(), QStringLiteral("The output file \"%1\" is a pipe that no program reads.").arg(fifo));
    }
    watchdog.stop();
    EXPECT_FALSE(watchdog.fired()) << "the open waited for a reader";
}

TEST(FileTargets, PipeWithReaderGetsEveryByteWithWritesWaitingForIt) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(encoded(fifo).constData(), 0600), 0);
    // The reader opens first and without blocking, so neither its own open nor the writer's open
    // waits.
    const int reader = ::open(encoded(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // Far more than the pipe holds: the writer must wait for the reader.
    QByteArray expected;
    // Three buffers of numbered lines, far more than the pipe holds at once.
    for (int i = 0; expected.size() < 3 * qsizetype(exporter::OutputBuffer::kBufferSize); ++i)
        expected += QByteArray::number(i) + ",row\r\n";

    FileOutput out;
    out.open(fifo);
    auto writer = std::async(std::launch::async, [&] {
        try {
            out.append(expected.constData(), static_cast<std::size_t>(expected.size()));
            out.commit();
        } catch (...) {
            out.discard();  // closed, so that the reader sees the end
            throw;
        }
    });
    // drain runs on this thread while the writer fills the pipe; it returns only once the write
    // end is closed.
    const QByteArray received = drain(reader);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);  // megabytes: not worth printing
    // Any exception from the writer thread surfaces here.
    EXPECT_NO_THROW(writer.get());
    ::close(reader);
}

TEST(FileTargets, TemporaryFileHasANameOnlyOnTheNamedPathAndNeverStays) {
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
            FileOutput out;
            out.open(target);
            out.append("new\r\n");
            // While the file is open, a hidden file exists only on the named path.
            EXPECT_EQ(hiddenFiles(dir.path()).size(), namedPathForced() ? 1 : 0) << c.what;
            if (c.commit) out.commit();
        }
        // Once FileOutput is destroyed, committed or not, no temporary file remains.
        EXPECT_TRUE(hiddenFiles(dir.path()).isEmpty()) << c.what;
        // readAll yields "(missing)" for an absent file, as these tests use it.
        const QByteArray kept = c.existing ? QByteArray("old") : QByteArray("(missing)");
        EXPECT_EQ(readAll(target), c.commit ? QByteArray("new\r\n") : kept) << c.what;
    }
}

TEST(FileTargets, ReplacedFileKeepsItsBitsButNeverItsSpecialBits) {
    // Setuid (4000), setgid (2000) and sticky (1000) are dropped and the permission bits carry
    // over: 06711 becomes 0711.
    const std::pair<mode_t, mode_t> cases[] = {
        {04755, 0755}, {02750, 0750}, {06711, 0711}, {01644, 0644}, {0640, 0640}, {0600, 0600},
    };
    for (const auto& [oldMode, newMode] : cases) {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        writeFile(target, "old");
        ASSERT_EQ(::chmod(encoded(target).constData(), oldMode), 0);
        // Makes sure the filesystem kept the special bits, or the check below would prove nothing.
        ASSERT_EQ(statOf(target).st_mode & 07777, oldMode) << "cannot set the bits under test";
        FileOutput out;
        out.open(target);
        out.append("new\r\n");
        out.commit();
        EXPECT_EQ(readAll(target), QByteArray("new\r\n"));
        EXPECT_EQ(statOf(target).st_mode & 07777, newMode) << std::oct << oldMode;
    }
}

TEST(FileTargets, ReplacedFileKeepsItsOwnerAndGroupWhenTheProcessMay) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser may give a file to another owner";
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.txt"));
    writeFile(target, "old");
    // Arbitrary ids with no account behind them; only the superuser may give these away.
    ASSERT_EQ(::chown(encoded(target).constData(), 12345, 23456), 0);
    ASSERT_EQ(::chmod(encoded(target).constData(), 06640), 0);
    FileOutput out;
    out.open(target);
    out.append("new\r\n");
    out.commit();
    const struct stat st = statOf(target);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
    // The special bits of 06640 are gone and 0640 remains.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(FileTargets, GroupThatCannotBeKeptGetsNoMoreThanEveryone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to run the replacement as another user";
    constexpr uid_t kUser = 65534;
    constexpr gid_t kGroup = 65534;
    // The old file's group is one the replacing user is not in.
    const std::pair<mode_t, mode_t> cases[] = {{0640, 0600}, {0664, 0644}, {04754, 0744}, {0666, 0666}};
    for (const auto& [oldMode, newMode] : cases) {
        QTemporaryDir dir;
        // 0777 so the unprivileged child may create its temporary file in the folder.
        ASSERT_EQ(::chmod(encoded(dir.path()).constData(), 0777), 0);
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        writeFile(target, "old");
        // Owned by kUser with group 0, so the replacement cannot keep that group.
        ASSERT_EQ(::chown(encoded(target).constData(), kUser, 0), 0);
        ASSERT_EQ(::chmod(encoded(target).constData(), oldMode), 0);

        QProcess child;
        // The child replaces the target while running as kUser with group kGroup.
        child.start(QStringLiteral(OUTPUT_FILE_CHILD_BIN),
                    {QStringLiteral("replace"), target, QString::number(kUser), QString::number(kGroup)});
        ASSERT_TRUE(child.waitForFinished(60000));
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
TEST(FileTargets, NamedTemporaryFileIsRemovedOnEveryWayOutThatRunsCode) {
    enum class Way { Signal, ProgramEnd, Return };
    struct Case {
        bool named;
        Way way;
        int signal;
        bool leftBehind;
    };
    // The first real-time signal after those the program reserves for itself.
    const int realTime = SIGRTMIN + platform::TerminationSignals::kReservedRealtimeSignals;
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
        // Set or removed explicitly, so the parent's environment cannot pick the path.
        if (c.named) env.insert(QLatin1String(kNamedSwitch), QStringLiteral("1"));
        else env.remove(QLatin1String(kNamedSwitch));
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(dir.path());
        child.start(QStringLiteral(OUTPUT_FILE_CHILD_BIN), {QStringLiteral("hold"), target});
        ASSERT_TRUE(child.waitForReadyRead(60000)) << what << child.readAllStandardError().toStdString();
        // ready means the child has written and holds its temporary file.
        ASSERT_EQ(child.readAllStandardOutput(), QByteArray("ready\n")) << what;

        const QStringList held = hiddenFiles(dir.path());
        // Only the named path shows a hidden file while it is held.
        ASSERT_EQ(held.size(), c.named ? 1 : 0) << what;
        if (c.named) {
            EXPECT_EQ(QFileInfo(dir.filePath(held[0])).size(), kHeldBytes) << what;
        }

        switch (c.way) {
            case Way::Signal: ::kill(static_cast<pid_t>(child.processId()), c.signal); break;
            // end\n asks the child to end the program; closing stdin makes it return normally
            // instead.
            case Way::ProgramEnd: child.write("end\n"); break;
            case Way::Return: child.closeWriteChannel(); break;
        }
        ASSERT_TRUE(child.waitForFinished(60000)) << what;
        if (c.way == Way::Signal) {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << what;
            EXPECT_EQ(child.exitCode(), c.signal) << what;  // ended by the signal itself
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << what;
            EXPECT_EQ(child.exitCode(), 0) << what;
        }
        EXPECT_EQ(readAll(target), QByteArray("keep")) << what;
        EXPECT_EQ(hiddenFiles(dir.path()).size(), c.leftBehind ? 1 : 0) << what;
        // Only the target is left, plus the temporary file in the SIGKILL case.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
                  c.leftBehind ? 2 : 1) << what;
    }
}

namespace {

struct Ran {
    // Stays -1 when the tool timed out or crashed, so any exit-code check then fails.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Ran runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // A timeout or a crash gives the default Ran, with no output.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return {};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// output_file_child replacing target as that user, of group 65534.
Ran replaceAs(const QString& target, uid_t user) {
    return runTool(QStringLiteral(OUTPUT_FILE_CHILD_BIN), {"replace", target, QString::number(user), "65534"});
}

}  // namespace

// The temporary name is longer than the target's: every name the folder
// allows must still work on both paths, the hidden name a dot, the start of
// the target's name in whole characters, a dot and random letters. A name
// longer than the folder allows fails at once, saying so.
TEST(FileTargets, EveryNameTheFolderAllowsWorksAndALongerOneFailsAtOnce) {
    QTemporaryDir dir;
    // pathconf may return -1; the floor of 20 keeps the name arithmetic below positive.
    const long max = std::max(::pathconf(encoded(dir.path()).constData(), _PC_NAME_MAX), 20L);
    const QString e = QStringLiteral("\u00e9");  // two bytes in UTF-8
    // With max 255: 240, 241 and 255 ASCII bytes; 127 é as 254 bytes; x plus those as 255 bytes.
    // Too long are 256 d and 128 é as 256 bytes.
    const std::vector<std::pair<QString, bool>> names{
        {QString(max - 15, 'a'), true}, {QString(max - 14, 'b'), true}, {QString(max, 'c'), true},
        {e.repeated((max - 1) / 2), true}, {'x' + e.repeated((max - 1) / 2), true},
        {QString(max + 1, 'd'), false}, {e.repeated(max / 2 + 1), false},
    };
    for (const auto& [name, allowed] : names) {
        for (const bool existing : {false, true}) {
            const QString target = dir.filePath(name);
            const std::string what = std::to_string(encoded(name).size()) + (existing ? " bytes, existing" : " bytes");
            // Only allowed names are created beforehand; a name that is too long cannot be.
            if (existing && allowed) writeFile(target, "old");
            FileOutput out;
            try {
                out.open(target);
                const QStringList held = hiddenFiles(dir.path());
                ASSERT_EQ(held.size(), namedPathForced() ? 1 : 0) << what;
                if (!held.isEmpty()) {
                    const QByteArray hidden = encoded(held[0]);
                    // The hidden name must fit the limit, must not split a UTF-8 character (the
                    // round trip through QString keeps it equal), must hold a prefix of the
                    // target's name between the leading dot and the last dot, and must end in at
                    // least 8 random characters.
                    const qsizetype dot = hidden.lastIndexOf('.');
                    EXPECT_LE(hidden.size(), max) << what;
                    EXPECT_EQ(QString::fromUtf8(hidden).toUtf8(), hidden) << what << ": not whole characters";
                    EXPECT_TRUE(dot > 1 && encoded(name).startsWith(hidden.mid(1, dot - 1))) << what;
                    EXPECT_GE(hidden.size() - dot - 1, 8) << what << ": few random letters";
                }
                out.append("new\r\n");
                out.commit();
                EXPECT_TRUE(allowed) << what;
                EXPECT_EQ(readAll(target), QByteArray("new\r\n")) << what;
            } catch (const core::Failure& f) {
                EXPECT_FALSE(allowed) << what << ": " << f.what();
                // A name that is too long is refused at open with ENAMETOOLONG and this exact
                // wording.
                EXPECT_EQ(f.code(), core::fileError(ENAMETOOLONG)) << what;
                EXPECT_EQ(f.description(),
                          QStringLiteral("The name of the output file \"%1\" is too long: its folder allows names of "
                                         "at most %2 bytes, and this one has %3.")
                              .arg(target, QString::number(max), QString::number(encoded(name).size())));
            }
            // Clears the folder so that each name starts empty.
            QFile::remove(target);
            EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty()) << what;
        }
    }
}

// In a folder with the sticky bit, as /tmp has, only the superuser, the
// folder's owner and the file's owner may replace a file, and in any folder
// only who may make files there: anyone else hears so before any row is
// written, the old file as it was.
TEST(FileTargets, FolderRulesRefuseAReplacementAtOpenUnlessTheUserMay) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make files of other users";
    // Three distinct ids, so the folder's owner, the file's owner and anyone else differ.
    constexpr uid_t kFolderOwner = 23456, kFileOwner = 34567, kOther = 65534;
    const QString sticky = QStringLiteral("The output file \"%1\" cannot be replaced: it belongs to another user, in a "
                                          "folder with the sticky bit where only the file's owner, the folder's owner "
                                          "or the superuser may replace it.\n");
    const QString closed =
        QStringLiteral("The output file \"%1\" cannot be created: no new file may be made in its folder (Permission "
                       "denied).\n");
    struct Case {
        const char* what;
        mode_t folderMode;
        bool existing;
        uid_t user;
        QString refusal;  // empty: replaced
    };
    const std::vector<Case> cases{
        {"sticky, someone else's file", 01777, true, kOther, sticky},
        {"sticky, the file's owner", 01777, true, kFileOwner, {}},
        {"sticky, the folder's owner", 01777, true, kFolderOwner, {}},
        {"sticky, a new file", 01777, false, kOther, {}},
        {"not sticky, someone else's file", 0777, true, kOther, {}},
        {"closed folder, the file's owner", 0755, true, kFileOwner, closed},
        {"closed folder, a new file", 0755, false, kOther, closed},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        // The folder belongs to kFolderOwner; its mode comes from the case.
        ASSERT_EQ(::chown(encoded(dir.path()).constData(), kFolderOwner, 0), 0);
        ASSERT_EQ(::chmod(encoded(dir.path()).constData(), c.folderMode), 0);
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        if (c.existing) {
            writeFile(target, "old");
            ASSERT_EQ(::chown(encoded(target).constData(), kFileOwner, 0), 0);
            // 0666, so the file's own permissions never refuse and only the folder's rules decide.
            ASSERT_EQ(::chmod(encoded(target).constData(), 0666), 0);  // anyone may write it
        }
        const Ran r = replaceAs(target, c.user);
        // A refusal exits with 1 and prints its message on stderr. Because it comes at open,
        // opened is never printed.
        EXPECT_EQ(r.exitCode, c.refusal.isEmpty() ? 0 : 1) << c.what << ": " << r.err.toStdString();
        EXPECT_EQ(r.out, c.refusal.isEmpty() ? QByteArray("opened\n") : QByteArray()) << c.what;
        EXPECT_EQ(r.err, c.refusal.isEmpty() ? QByteArray() : c.refusal.arg(target).toUtf8()) << c.what;
        // On refusal the old file stays as it was, and a new file stays absent.
        EXPECT_EQ(readAll(target), c.refusal.isEmpty() ? QByteArray("new\r\n")
                                   : c.existing       ? QByteArray("old")
                                                      : QByteArray("(missing)"))
            << c.what;
        EXPECT_TRUE(hiddenFiles(dir.path()).isEmpty()) << c.what;
    }
}

// A file the user may not write is refused with the reason said once, and
// where the folder's sticky bit is what stands in the way, with that rule.
TEST(FileTargets, AFileThatMayNotBeWrittenSaysWhySo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make files of other users";
    constexpr uid_t kFileOwner = 34567, kOther = 65534;
    const QString sticky = QStringLiteral("The output file \"%1\" cannot be replaced: it belongs to another user, in a "
                                          "folder with the sticky bit where only the file's owner, the folder's owner "
                                          "or the superuser may replace it.\n");
    const QString unwritable = QStringLiteral("The output file \"%1\" cannot be written (Permission denied).\n");
    // In the sticky folder the sticky rule is reported; in a 0777 folder the plain write
    // permission is.
    for (const auto& [folderMode, refusal] : {std::pair{mode_t{01777}, sticky}, std::pair{mode_t{0777}, unwritable}}) {
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(encoded(dir.path()).constData(), folderMode), 0);
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        writeFile(target, "old");
        ASSERT_EQ(::chown(encoded(target).constData(), kFileOwner, 0), 0);
        // 0644, so kOther may not write it.
        ASSERT_EQ(::chmod(encoded(target).constData(), 0644), 0);  // its owner's alone to write
        const Ran r = replaceAs(target, kOther);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_EQ(r.err, refusal.arg(target).toUtf8());
        EXPECT_EQ(readAll(target), QByteArray("old"));
        EXPECT_TRUE(hiddenFiles(dir.path()).isEmpty());
    }
}

namespace {

// The ACL as getfacl shows it, numbers for names.
QByteArray aclOf(const QString& path) {
    // --numeric makes the ids comparable whether or not they have names.
    return runTool(QStringLiteral("getfacl"), {"--omit-header", "--numeric", path}).out;
}

// The extended attributes (the ACL among them), in hex.
QByteArray attributesOf(const QString& path) {
    // In hex, so binary attribute values compare exactly.
    return runTool(QStringLiteral("getfattr"), {"--absolute-names", "--dump", "--match=-", "--encoding=hex", path}).out;
}

}  // namespace

// A replaced file keeps its ACL and extended attributes. The reported fault:
// with an ACL the mode's group bits are the ACL's mask, and the new file
// gave them to the group, more than it had. Where the process may not keep
// the group (another user replaces the file), the ACL's group entry gets no
// more than everyone has; what cannot be set is a warning.
TEST(FileTargets, ReplacedFileKeepsItsAccessControlListAndExtendedAttributes) {
    // A probe file: the test skips where setfacl or setfattr fail, as on a filesystem without ACLs
    // or user attributes.
    QTemporaryDir probe;
    writeFile(probe.filePath("f"), "");
    for (const auto& [tool, args] : {std::pair<QString, QStringList>{"setfacl", {"-m", "u:65534:r"}},
                                     std::pair<QString, QStringList>{"setfattr", {"-n", "user.a", "-v", "1"}}}) {
        const Ran r = runTool(tool, args + QStringList{probe.filePath("f")});
        if (r.exitCode != 0) GTEST_SKIP() << tool.toStdString() << " fails here: " << (r.err + r.out).toStdString();
    }
    // An empty expected ACL means the ACL must stay as it was.
    const QString asBefore;
    struct Case {
        const char* what;
        uid_t user;  // 0: this process; otherwise the old file is that user's, its group one he is not in
        mode_t mode;
        std::vector<QStringList> setfacl, setfattr;  // on the old file
        QStringList folderDefault;                    // setfacl for the folder, once the old file is there
        QString acl;                                  // expected after
        QString warning;
    };
    // In "group not kept", 0640 with a named user at rw- has mask rw-. Afterwards group:: is ---,
    // like other, and the mask stays rw- for the named user.
    const std::vector<Case> cases{
        {"named user with more than the group", 0, 0640, {{"-m", "u:65534:rw-"}}, {}, {}, asBefore, {}},
        {"named group, mask below the group", 0, 0664, {{"-m", "g:65534:r--,m::r--"}}, {}, {}, asBefore, {}},
        {"attributes and ACL", 0, 0600, {{"-m", "u:65534:rw-"}},
         {{"-n", "user.one", "-v", "1"}, {"-n", "user.bytes", "-v", "0x00ff0d0a"}}, {}, asBefore, {}},
        {"no ACL, a folder default", 0, 0640, {}, {}, {"-d", "-m", "u:65534:rwx"}, asBefore, {}},
        {"group not kept", 65534, 0640, {{"-m", "u:12345:rw-"}}, {}, {},
         "user::rw-\nuser:12345:rw-\ngroup::---\nmask::rw-\nother::---\n\n", {}},
        {"group not kept, everyone reads", 65534, 0664, {{"-m", "g:12345:r--"}}, {}, {},
         "user::rw-\ngroup::r--\ngroup:12345:r--\nmask::rw-\nother::r--\n\n", {}},
        {"an attribute only the superuser sets", 65534, 0644, {}, {{"-n", "security.stavrix", "-v", "1"}}, {},
         "user::rw-\ngroup::r--\nother::r--\n\n",
         "warning: The output file \"%1\" did not keep its extended attribute security.stavrix (Operation not "
         "permitted).\n"},
    };
    for (const Case& c : cases) {
        // Cases with another user need the superuser; the others still run.
        if (c.user != 0 && ::geteuid() != 0) {
            std::printf("skipped \"%s\": needs the superuser to replace as another user\n", c.what);
            continue;
        }
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(encoded(dir.path()).constData(), 0777), 0);
        const QString target = dir.filePath(QStringLiteral("out.txt"));
        writeFile(target, "old");
        if (c.user != 0) {
            ASSERT_EQ(::chown(encoded(target).constData(), c.user, 0), 0);
        }
        ASSERT_EQ(::chmod(encoded(target).constData(), c.mode), 0);
        for (const QStringList& a : c.setfacl) ASSERT_EQ(runTool("setfacl", a + QStringList{target}).exitCode, 0);
        for (const QStringList& a : c.setfattr) ASSERT_EQ(runTool("setfattr", a + QStringList{target}).exitCode, 0);
        if (!c.folderDefault.isEmpty()) {
            ASSERT_EQ(runTool("setfacl", c.folderDefault + QStringList{dir.path()}).exitCode, 0);
        }
        // Captured before the replacement for the comparisons below.
        const QByteArray acl = aclOf(target);
        const QByteArray attributes = attributesOf(target);
        const mode_t mode = statOf(target).st_mode & 07777;
        if (c.user == 0) {
            FileOutput out;
            out.open(target);
            out.append("new\r\n");
            out.commit();
            EXPECT_EQ(out.warnings(), QStringList()) << c.what;
        } else {
            const Ran r = replaceAs(target, c.user);
            EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.err.toStdString();
            // A warning that cannot be avoided goes to stdout, before opened.
            EXPECT_EQ(r.out, (c.warning.isEmpty() ? QByteArray() : c.warning.arg(target).toUtf8()) + "opened\n")
                << c.what;
            // The file takes the child's group, 65534.
            EXPECT_EQ(statOf(target).st_gid, 65534u) << c.what;
        }
        EXPECT_EQ(readAll(target), QByteArray("new\r\n")) << c.what;
        EXPECT_EQ(aclOf(target), c.acl.isEmpty() ? acl : c.acl.toUtf8()) << c.what;
        // Mode and attributes are compared only where the ACL is expected unchanged.
        if (c.acl.isEmpty()) {
            EXPECT_EQ(attributesOf(target), attributes) << c.what;
            EXPECT_EQ(statOf(target).st_mode & 07777, mode) << c.what;
        }
    }
}

// A signal ignored when the program starts (nohup, a background job) stays
// ignored: the program and its held file go on.
TEST(FileTargets, SignalsIgnoredAtStartStayIgnored) {
    for (const int signal : {SIGUSR1, SIGALRM, SIGRTMIN + platform::TerminationSignals::kReservedRealtimeSignals}) {
        QTemporaryDir dir;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(kNamedSwitch), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // Runs in the child before exec; an ignored signal stays ignored across exec.
        child.setChildProcessModifier([signal] { ::signal(signal, SIG_IGN); });
        child.start(QStringLiteral(OUTPUT_FILE_CHILD_BIN), {QStringLiteral("hold"), dir.filePath("out.txt")});
        ASSERT_TRUE(child.waitForReadyRead(60000)) << signal;
        // Discards the ready line, so the next read sees only pong.
        child.readAll();
        ::kill(static_cast<pid_t>(child.processId()), signal);
        // Had the signal ended it, it would not answer.
        child.write("ping\n");
        EXPECT_TRUE(child.waitForReadyRead(60000) && child.readAll().contains("pong")) << strsignal(signal) << " ended it";
        // The held temporary file is still there after the signal.
        EXPECT_EQ(hiddenFiles(dir.path()).size(), 1) << signal;
        child.closeWriteChannel();
        EXPECT_TRUE(child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit) << signal;
    }
}

// Several files take their targets' places all or none: a swap that fails
// after others were made puts those back, old bytes and no stray name; a
// finished file that waits for the others holds no descriptor.
TEST(FileTargets, SeveralFilesReplaceAllOrPutBackTheOldOnes) {
    QTemporaryDir dir;
    // new.txt does not exist beforehand, and c.txt is last, so three swaps are made before the
    // failure.
    const QStringList names{"a.txt", "b.txt", "new.txt", "c.txt"};
    std::vector<std::unique_ptr<FileOutput>> files;
    std::vector<exporter::OutputTarget*> all;
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (name != QStringLiteral("new.txt")) writeFile(path, "old " + name.toUtf8());
        files.push_back(std::make_unique<FileOutput>());
        files.back()->open(path);
        files.back()->append("new " + name.toStdString());
        // Each file is finished and parked before commitAll, as in a multi-file export.
        files.back()->finish();
        files.back()->target().park();
        all.push_back(&files.back()->target());
    }
    // The last one's finished file goes before its turn comes.
    const QStringList hidden = QDir(dir.path()).entryList({QStringLiteral(".c.txt.*")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(hidden.size(), 1);
    ASSERT_TRUE(QFile::remove(dir.filePath(hidden.front())));
    // The failed commit must put back every swap already made.
    EXPECT_THROW(exporter::commitAll(all), core::Failure);
    for (const QString& name : names)
        EXPECT_EQ(readAll(dir.filePath(name)), name == QStringLiteral("new.txt") ? "(missing)" : "old " + name.toUtf8())
            << name.toStdString();
    // discard removes any temporary files still left.
    for (const auto& f : files) f->discard();
    // No hidden name remains, and new.txt is absent again.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.txt", "b.txt", "c.txt"}));

    // And when every swap can be made, every file is new.
    std::vector<std::unique_ptr<FileOutput>> again;
    all.clear();
    for (const QString& name : names) {
        again.push_back(std::make_unique<FileOutput>());
        again.back()->open(dir.filePath(name));
        again.back()->append("new " + name.toStdString());
        again.back()->finish();
        again.back()->target().park();
        all.push_back(&again.back()->target());
    }
    // Every swap succeeds this time, so every file is replaced and new.txt appears.
    exporter::commitAll(all);
    for (const QString& name : names) EXPECT_EQ(readAll(dir.filePath(name)), "new " + name.toUtf8());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.txt", "b.txt", "c.txt", "new.txt"}));
}
