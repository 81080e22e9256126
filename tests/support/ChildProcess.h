#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport {

// A program run as a child process with its standard output and error
// caught, for fault tests that signal, watch or outwait it from any thread
// (no event loop needed, unlike QProcess).
class ChildProcess {
public:
    // How the child ended: exited with code, or ended by signal.
    struct Status {
        bool exited = false;
        int code = -1;
        int signal = 0;
        bool timedOut = false;
        std::string describe() const;
    };

    ChildProcess() = default;
    ~ChildProcess();  // a child still running is killed and reaped
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Added to (or replacing in) the test's own environment.
    void setEnv(const QByteArray& name, const QByteArray& value);
    // Throws std::runtime_error when the program cannot be started.
    void start(const QString& program, const QStringList& args);
    pid_t pid() const { return pid_; }
    bool running();

    void signal(int signal) const;
    // Waits for the end, killing the child after timeoutMs.
    Status wait(int timeoutMs = 60000);

    const QByteArray& out() const { return out_; }
    const QByteArray& err() const { return err_; }

    // Bytes of the child's temporary file in folder (see below).
    qint64 openFileBytes(const QByteArray& folder) const;
    // Reads the output pipes until the child has written a line containing
    // text to standard output; false if it ended or timeoutMs passed first.
    bool waitForOutput(const QByteArray& text, int timeoutMs);

private:
    bool pump(int timeoutMs);  // one poll of the pipes; false once both are closed

    std::vector<std::pair<QByteArray, QByteArray>> env_;
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    QByteArray out_;
    QByteArray err_;
    bool reaped_ = false;
    Status status_;
};

// Bytes in the largest regular file process pid holds open inside folder,
// counted also while the file has no name: how far an export has got with
// its temporary file. -1 when it holds none.
qint64 openFileBytes(pid_t pid, const QByteArray& folder);

// Which way the export makes its temporary file: with no name (where the
// file system can) or under a hidden name beside the target, as on file
// systems that cannot make unnamed files.
enum class TempPath { Unnamed, Named };
const char* tempPathName(TempPath path);
// Makes the child take that path.
void useTempPath(ChildProcess& child, TempPath path);

// The files in folder (hidden ones too) other than those named in keep.
QStringList strayFiles(const QString& folder, const QStringList& keep);

}  // namespace testsupport
