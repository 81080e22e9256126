/*
 * Runs the export tool as a child process against a chosen port and judges how it came through a
 * fault. ToolRun lays out a folder per run, writes the password file and command line, can put old
 * bytes in the target, starts the child and gathers its exit status, error output, the target's
 * bytes and any stray files into a Result. judge() counts the fault, hands the Result and an
 * Expectation to unsound(), and returns an empty string for a sound run or the fault's label with
 * the reason. Three atomic counters, shared by every caller, feed one summary line after the last
 * test.
 */
#include "faults/FaultCheck.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace faults {
namespace {

// Atomic because the cut test's worker threads call judge() at the same time.
std::atomic<int> faultCount{0};
std::atomic<int> survivedCount{0};
std::atomic<int> lostCount{0};

// The suite's one-line account, after the last case.
class Summary : public ::testing::Environment {
public:
    void TearDown() override {
        std::printf("%d faults, %d survived, %d files lost\n", faultCount.load(), survivedCount.load(),
                    lostCount.load());
        std::fflush(stdout);
    }
};

// Registering in a static initializer makes the summary run after every test; Google Test owns the
// object it is given.
[[maybe_unused]] ::testing::Environment* const summary = ::testing::AddGlobalTestEnvironment(new Summary);

// Bytes as a C string literal, line ends visible.
std::string shown(const QByteArray& bytes) {
    std::string out = "\"";
    // At most 60 bytes are shown, with carriage returns and line feeds escaped, so "a\r\n" comes
    // out as "a\r\n" in visible backslash form.
    for (const char c : bytes.left(60)) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    out += '"';
    if (bytes.size() > 60) out += " (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

// Returns an empty string when the run is sound, otherwise the first rule it broke.
std::string unsound(const Result& r, const Expectation& e) {
    // Where ending unfinished exits 0 too (the wizard's close box), only the bytes tell.
    const bool completed = r.status.exited && r.status.code == 0 && (e.failureExit != 0 || r.file != e.old);
    if (completed) {
        if (!e.mayComplete) return "completed although it could not have";
        if (r.file != e.complete) return "exit 0 but the file holds " + shown(r.file);
        if (!r.stray.isEmpty()) return "exit 0 but left " + r.stray.join(' ').toStdString();
        return {};
    }
    // A run that did not complete must leave the target byte for byte as it was before.
    if (r.file != e.old) return "the old file was lost: it holds " + shown(r.file) + " (" + r.status.describe() + ")";
    if (!r.stray.isEmpty() && !e.mayLeaveTemp) return "left " + r.stray.join(' ').toStdString();
    // A signal expectation settles the verdict by itself: exit codes and the message are not
    // checked.
    if (e.failureSignal != 0) {
        if (r.status.exited || r.status.signal != e.failureSignal)
            return r.status.describe() + ", expected the end by signal " + std::to_string(e.failureSignal);
        return {};
    }
    // A failureExit of 0 or more needs exactly that code; a negative one accepts any non-zero
    // exit.
    if (e.failureExit >= 0 ? !(r.status.exited && r.status.code == e.failureExit)
                           : !(r.status.exited && r.status.code != 0))
        return r.status.describe() + ", expected " +
               (e.failureExit >= 0 ? "exit status " + std::to_string(e.failureExit) : std::string("a non-zero exit"));
    if (e.message) {
        // With no line feed, indexOf gives -1 and left(-1) keeps the whole output.
        const QByteArray first = r.err.left(r.err.indexOf('\n'));
        // The prefix is 16 bytes, so a first line under 24 bytes has fewer than 8 bytes of message
        // after it.
        if (!first.startsWith("stavrix-export: ") || first.startsWith("stavrix-export: warning:") ||
            first.size() < 24)
            return "no clear message: " + shown(r.err);
    }
    return {};
}

}  // namespace

// True only when the child is still alive and its open files under the folder reached the size, so
// the caller can act on a live run; a child that exits first gives false.
bool waitForBytes(testsupport::ChildProcess& child, const QString& folder, qint64 bytes) {
    const QByteArray where = QFile::encodeName(folder);
    testsupport::waitUntil([&] { return !child.running() || child.openFileBytes(where) >= bytes; },
                           std::chrono::seconds(30));
    return child.running() && child.openFileBytes(where) >= bytes;
}

// About 400 MB of padding over 100000 rows, with a short sleep per row so the stream stays slow.
QString slowView() {
    return QStringLiteral("CREATE VIEW slow AS SELECT seq AS id, REPEAT('x', 4000) AS pad, SLEEP(0.0005) AS s "
                          "FROM seq_1_to_100000");
}

QByteArray readFile(const QString& path) {
    // An unreadable target reads as "(missing)", which is then compared like any other content.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

std::string judge(const std::string& fault, const Result& result, const Expectation& expected) {
    ++faultCount;
    std::string wrong = unsound(result, expected);
    if (wrong.empty()) {
        ++survivedCount;
        return {};
    }
    // A file is lost only when it holds neither the old bytes nor the complete export.
    if (result.file != expected.old && result.file != expected.complete) ++lostCount;
    return fault + ": " + wrong;
}

ToolRun::ToolRun(const QString& base, unsigned port, const QString& database, const QString& table,
                 testsupport::TempPath tempPath)
    : folder(base + QStringLiteral("/target")),
      target(folder + QStringLiteral("/out.txt")),
      configHome(base + QStringLiteral("/config")),
      path(tempPath) {
    QDir().mkpath(folder);
    QDir().mkpath(configHome);
    const QString pw = configHome + QStringLiteral("/pw");
    QFile f(pw);
    // If the file cannot be opened, nothing is written and the run goes on without the password.
    if (f.open(QIODevice::WriteOnly)) f.write(qEnvironmentVariable("STAVRIX_TEST_PASSWORD").toUtf8());
    args = {"--server", "127.0.0.1", "--port", QString::number(port), "--user", qEnvironmentVariable("STAVRIX_TEST_USER"),
            "--password-file", pw, "--database", database, "--table", table, "--output", target, "--quiet"};
}

void ToolRun::writeOld(const QByteArray& bytes) const {
    QFile f(target);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

void ToolRun::start(testsupport::ChildProcess& child, const QStringList& extra) const {
    // Points the tool's configuration lookup at this run's own folder, so runs do not share
    // settings.
    child.setEnv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    testsupport::useTempPath(child, path);
    // waitForBytes() reads the tool's /proc entries, which only the
    // superuser may read while the tool keeps itself from being dumped.
    if (::geteuid() != 0) child.setEnv("STAVRIX_ALLOW_CORE_DUMPS", "1");
    child.start(QStringLiteral(STAVRIX_EXPORT_BIN), args + extra);
}

Result ToolRun::finish(testsupport::ChildProcess& child, int timeoutMs) const {
    Result r;
    // Waits for the child before reading anything, so the target and folder are read once the tool
    // is done with them.
    r.status = child.wait(timeoutMs);
    r.err = child.err();
    r.file = readFile(target);
    // Everything in the target folder besides out.txt counts as stray.
    r.stray = testsupport::strayFiles(folder, {QStringLiteral("out.txt")});
    return r;
}

Result ToolRun::run(const QStringList& extra) const {
    testsupport::ChildProcess child;
    start(child, extra);
    return finish(child);
}

}  // namespace faults
