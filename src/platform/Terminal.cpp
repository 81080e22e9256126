#include "platform/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

// Longest line read; a password is far shorter.
constexpr std::size_t kMaxLine = 4096;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What a signal handler needs to put the terminal back: set before the
// handlers are installed, read only by them.
int ttyFd = -1;
struct termios saved {};
struct sigaction previous[sizeof kEndingSignals / sizeof kEndingSignals[0]];

extern "C" void restoreTerminal(int signal) {
    ::tcsetattr(ttyFd, TCSANOW, &saved);
    static const char newline = '\n';
    (void)!::write(ttyFd, &newline, 1);
    for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
        if (kEndingSignals[i] == signal) ::sigaction(signal, &previous[i], nullptr);
    // Blocked while this handler runs; delivered to the program's own
    // action as soon as it returns.
    ::raise(signal);
}

void writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= n;
    }
}

}  // namespace

bool askOnTerminal(const QString& prompt, QString& answer, QString& error) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("there is no terminal to ask on (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct termios quiet {};
    if (::tcgetattr(fd, &saved) != 0) {
        error = QStringLiteral("there is no terminal to ask on (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    ttyFd = fd;
    quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    quiet.c_lflag |= ICANON;

    struct sigaction action {};
    action.sa_handler = restoreTerminal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
        ::sigaction(kEndingSignals[i], nullptr, &previous[i]);
        // A signal the caller chose to ignore stays ignored.
        if (previous[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &action, nullptr);
    }
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    writeAll(fd, prompt.toLocal8Bit());

    QByteArray line;
    for (;;) {
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        if (static_cast<std::size_t>(line.size()) < kMaxLine) line += c;
    }
    if (line.endsWith('\r')) line.chop(1);

    ::tcsetattr(fd, TCSAFLUSH, &saved);
    writeAll(fd, QByteArrayLiteral("\n"));
    for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
        ::sigaction(kEndingSignals[i], &previous[i], nullptr);
    ttyFd = -1;
    ::close(fd);
    answer = QString::fromUtf8(line);
    // The secret leaves no copy behind in the buffer's memory.
    line.fill('\0');
    return true;
}

}  // namespace platform

namespace platform {

int terminalColumns(int fd) {
    if (!::isatty(fd)) return 0;
    struct winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace platform
