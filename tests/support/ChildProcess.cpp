/*
 * Runs a test program as a child process via posix_spawn, with standard input from /dev/null and
 * both output streams on pipes. pump polls those pipes into out_ and err_. running reaps the child
 * without blocking and records its Status once. wait drains the pipes until they close or the
 * deadline passes, then waits for the exit through a pidfd and kills the child if it is still
 * alive. The free helpers read /proc to size a child's open files and list leftover files in a
 * folder.
 */
#include "support/ChildProcess.h"

#include <sys/syscall.h>

#include <QDir>
#include <QFile>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The inherited environment, copied by start as the base for the child's.
extern char** environ;

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll treats a negative timeout as waiting forever.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Setting -1 makes a second call harmless, and pump and poll treat -1 as a closed stream.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// timedOut is checked first because wait clears the other fields when it kills.
std::string ChildProcess::Status::describe() const {
    if (timedOut) return "still running at the time limit (killed)";
    if (exited) return "exit status " + std::to_string(code);
    return "ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

// SIGKILL followed by a blocking waitpid leaves no zombie behind.
ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    closeFd(outFd_);
    closeFd(errFd_);
}

// A repeated name overwrites its value, so the last call wins and each name appears once.
void ChildProcess::setEnv(const QByteArray& name, const QByteArray& value) {
    for (auto& [n, v] : env_) {
        if (n == name) {
            v = value;
            return;
        }
    }
    env_.emplace_back(name, value);
}

void ChildProcess::start(const QString& program, const QStringList& args) {
    // argv points into argStore's buffers, so argStore must stay alive through posix_spawn.
    std::vector<QByteArray> argStore{QFile::encodeName(program)};
    for (const QString& a : args) argStore.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    // Inherited entries whose name is overridden are dropped, then the overrides are appended.
    // With PATH set through setEnv, the inherited PATH entry is skipped and only the new one
    // reaches the child.
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('='));
        bool replaced = false;
        for (const auto& [n, v] : env_) replaced = replaced || n == name;
        if (!replaced) envStore.push_back(entry);
    }
    for (const auto& [n, v] : env_) envStore.push_back(n + '=' + v);
    std::vector<char*> envp;
    for (QByteArray& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps these ends out of any child; the dup2 copies onto 1 and 2 do not carry the
    // flag, so the child still has its outputs.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A child that reads input gets end-of-file instead of the test's standard input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // The child starts with default signal actions, whatever the test runner ignores.
    posix_spawnattr_t attr;
    // A full default-signal set and an empty mask undo whatever dispositions and blocking the
    // runner passed down.
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // argv[0] is used as a path with no PATH search, so program must name the file.
    const int error = ::posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The write ends were closed just above, so end-of-file arrives once the child and anything it
    // started close theirs. The read ends are kept even on failure, so the destructor closes them.
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    if (error != 0) {
        // Marked as no child, so the destructor, running and signal skip it.
        pid_ = -1;
        throw std::runtime_error("cannot start " + argStore[0].toStdString() + ": " + std::strerror(error));
    }
}

bool ChildProcess::running() {
    // Any waitpid result other than the pid, including an error, counts as still running.
    if (pid_ <= 0 || reaped_) return false;
    int raw = 0;
    const pid_t r = ::waitpid(pid_, &raw, WNOHANG);
    if (r != pid_) return true;
    reaped_ = true;
    status_.exited = WIFEXITED(raw);
    status_.code = status_.exited ? WEXITSTATUS(raw) : -1;
    // signal stays 0 for a normal exit, and code stays -1 for death by signal.
    status_.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    return false;
}

void ChildProcess::signal(int signal) const {
    // Once reaped the pid could belong to another process, so it is never signalled.
    if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

bool ChildProcess::pump(int timeoutMs) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (outFd_ < 0 && errFd_ < 0) return false;
    // A timeout or poll error returns true; only both streams closed gives false.
    if (::poll(fds, 2, timeoutMs) <= 0) return true;
    const auto drain = [](int& fd, short revents, QByteArray& into) {
        if (fd < 0 || revents == 0) return;
        char buf[4096];
        // At most 4096 bytes per stream per call, so callers loop.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) into.append(buf, n);
        else if (n == 0 || errno != EINTR) closeFd(fd);
    };
    drain(outFd_, fds[0].revents, out_);
    drain(errFd_, fds[1].revents, err_);
    return true;
}

// Searches all output gathered so far, so text read in an earlier call is found at once. 50 ms
// slices let the deadline be checked even when the child is silent.
bool ChildProcess::waitForOutput(const QByteArray& text, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!out_.contains(text)) {
        if (Clock::now() >= deadline || !pump(std::min(remainingMs(deadline), 50))) return out_.contains(text);
    }
    return true;
}

ChildProcess::Status ChildProcess::wait(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The pipes close when the child and whatever it started have ended.
    while (pump(std::min(remainingMs(deadline), 50)) && Clock::now() < deadline) {
    }
    // The pipes may close before the child ends: its end is waited for as
    // an event of its own.
    if (running()) {
        // A pidfd becomes readable when the process ends, so poll waits for the exit up to the
        // time left. If pidfd_open fails, control goes straight to the check below.
        const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (exited >= 0) {
            pollfd p{exited, POLLIN, 0};
            ::poll(&p, 1, std::max(0, remainingMs(deadline)));
            ::close(exited);
        }
    }
    // Still alive at the deadline: killed and reaped, with Status reset so only timedOut is set
    // and describe reports the time limit.
    if (running()) {
        ::kill(pid_, SIGKILL);
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        reaped_ = true;
        status_ = Status{};
        status_.timedOut = true;
    }
    return status_;
}

qint64 ChildProcess::openFileBytes(const QByteArray& folder) const { return testsupport::openFileBytes(pid_, folder); }

// Each /proc fd entry links to an open file; stat on the link reaches the file itself, so its size
// is read even when it has no name left in folder.
qint64 openFileBytes(pid_t pid, const QByteArray& folder) {
    const QByteArray fdDir = "/proc/" + QByteArray::number(pid) + "/fd";
    qint64 largest = -1;
    DIR* dir = ::opendir(fdDir.constData());
    if (!dir) return -1;
    const QByteArray prefix = folder + '/';
    while (const dirent* e = ::readdir(dir)) {
        // Skips "." and "..".
        if (e->d_name[0] == '.') continue;
        const QByteArray link = fdDir + '/' + e->d_name;
        char target[4096];
        // readlink writes no terminator, so the length n bounds the target. The trailing '/' in
        // prefix keeps "/a/b" from matching "/a/bc/x".
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0 || !QByteArray(target, n).startsWith(prefix)) continue;
        struct stat st {};
        if (::stat(link.constData(), &st) == 0 && S_ISREG(st.st_mode)) largest = std::max<qint64>(largest, st.st_size);
    }
    ::closedir(dir);
    // -1 when the /proc folder cannot be opened or no regular file under folder is open.
    return largest;
}

const char* tempPathName(TempPath path) { return path == TempPath::Named ? "named" : "unnamed"; }

void useTempPath(ChildProcess& child, TempPath path) {
    // The child sees "1" for named and "0" for unnamed temporary files.
    child.setEnv("STAVRIX_NAMED_TEMP_FILES", path == TempPath::Named ? "1" : "0");
}

QStringList strayFiles(const QString& folder, const QStringList& keep) {
    QStringList stray;
    // Hidden and System add dot files and special entries, and QDir::Files leaves out folders.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!keep.contains(name)) stray << name;
    return stray;
}

}  // namespace testsupport
