#include "db/OptionFiles.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString write(const QTemporaryDir& dir, const char* name, const QByteArray& text) {
    QFile f(dir.filePath(QLatin1String(name)));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return f.fileName();
}

QStringList fields(const db::OptionFileLogin& l) {
    return {l.host, l.user, l.password, l.database, QString::number(l.port)};
}

// A listener on 127.0.0.1 that counts the connections that reach it.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    unsigned port = 0;
    Listener() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 8);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
    bool reached() const {
        const int c = ::accept(fd, nullptr, nullptr);
        if (c >= 0) ::close(c);
        return c >= 0;
    }
};

}  // namespace

TEST(OptionFiles, GroupsAndFilesOverrideInTheClientsOrder) {
    QTemporaryDir dir;
    const QString main = write(dir, "main.cnf",
                               "[client]\nhost=db.example\nuser=ann\npassword=\"p w#1\"\nport=3310\n"
                               "[mysqldump]\nuser=not-ours\n"
                               "[stavrix-export]\nuser=bob\ndatabase=shop\n");
    const QString extra = write(dir, "extra.cnf", "[client]\nport=3311\n[stavrix-export]\npassword=extra\n");
    const QString unrelated = write(dir, "unrelated.cnf", "[mysqld]\nport=1\n");
    const QString included = write(dir, "included.cnf", ("[client]\nuser=included\n!include " + main + "\n").toUtf8());

    const struct {
        db::OptionFileChoice choice;
        QStringList expected;
    } cases[] = {
        {{"stavrix-export", false, main, {}}, {"db.example", "bob", "p w#1", "shop", "3310"}},
        {{"other-tool", false, main, {}}, {"db.example", "ann", "p w#1", "", "3310"}},
        {{"stavrix-export", false, main, extra}, {"db.example", "bob", "extra", "shop", "3311"}},
        {{"stavrix-export", false, unrelated, {}}, {"", "", "", "", "0"}},
        {{"stavrix-export", false, included, {}}, {"db.example", "bob", "p w#1", "shop", "3310"}},
        {{"stavrix-export", true, main, extra}, {"", "", "", "", "0"}},
        {{"stavrix-export", false, dir.filePath("missing.cnf"), {}}, {"", "", "", "", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice.onlyFile.toStdString() + " " + c.choice.group.toStdString());
        EXPECT_EQ(fields(db::readOptionFiles(c.choice)), c.expected);
    }
}

// Reading the files connects to nothing, whatever protocol, host and port
// they name.
TEST(OptionFiles, ReadingConnectsNowhere) {
    QTemporaryDir dir;
    Listener listener;
    for (const char* protocol : {"tcp", "socket", "pipe", "memory", "default"}) {
        SCOPED_TRACE(protocol);
        const QString file = write(dir, "tcp.cnf",
                                   QStringLiteral("[client]\nprotocol=%1\nhost=127.0.0.1\nport=%2\nuser=u\npassword=p\n"
                                                  "connect-timeout=100\nsocket=/nonexistent.sock\n")
                                       .arg(QLatin1String(protocol))
                                       .arg(listener.port)
                                       .toUtf8());
        const db::OptionFileLogin read = db::readOptionFiles({"stavrix-export", false, file, {}});
        EXPECT_EQ(fields(read), (QStringList{"127.0.0.1", "u", "p", "", QString::number(listener.port)}));
        EXPECT_FALSE(listener.reached());
    }
}
