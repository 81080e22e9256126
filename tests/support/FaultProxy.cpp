/*
 * Relays bytes between each accepted client and its own connection to the server port on a single
 * poll thread, applying the fault that was set when the client was accepted. The constructor binds
 * a loopback listener on a kernel-chosen port, opens a wake pipe and starts run(). The destructor
 * writes to that pipe so run() returns before any socket is closed. Server bytes go through
 * take(), which patches the greeting for StripTls and marks a link cutting or stalled once its
 * limit is reached. flush() sends queued bytes under countLock, adds them to the shared totals and
 * wakes waiters; each pass of run() rebuilds the poll set from links, handles events, then closes
 * and erases finished links.
 */
#include "support/FaultProxy.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {
namespace {

// Upper bound of one recv; readServer lowers it further for a limited link.
constexpr std::size_t kChunk = 64 * 1024;
constexpr unsigned char kClientSslHighByte = 0x08;  // CLIENT_SSL is 0x0800 of the capability flags

sockaddr_in loopback(unsigned port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// Every socket the loop touches is non-blocking, so a recv or send with nothing ready returns
// EAGAIN instead of holding up the single thread that serves all links.
void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Resets the descriptor to -1, so run() and the destructor can both call this on the same field
// and only the first call closes it; poll also skips a negative entry.
void closeSocket(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Where the capability flags of a protocol-10 greeting begin, counted from
// the packet's first byte, or 0 while not enough of it has arrived.
std::size_t capabilityOffset(const std::string& greeting) {
    const std::size_t versionStart = 4 + 1;  // packet header, protocol version
    // The search starts after the 4-byte header and the protocol byte, at the NUL-terminated
    // version string.
    const std::size_t nul = greeting.find('\0', versionStart);
    if (nul == std::string::npos) return 0;
    // Example: if the version's NUL is at index 11, the offset is 11 + 1 + 4 + 8 + 1 = 25, and 25
    // is returned only once at least 27 bytes have arrived, so both flag bytes are present.
    const std::size_t offset = nul + 1 + 4 + 8 + 1;  // thread id, scramble part 1, filler
    return greeting.size() >= offset + 2 ? offset : 0;
}

// Per-connection state. fault and limit are copied at accept, so setFault affects only later
// connections. While a side's queue is non-empty, run() stops reading the opposite side, which
// keeps each queue to about one chunk.
struct Link {
    int client = -1;
    int server = -1;
    FaultProxy::Fault fault = FaultProxy::Fault::None;
    qint64 limit = 0;
    qint64 fromServer = 0;  // bytes of the server's stream taken so far
    std::string toClient;
    std::string toServer;
    std::string greeting;  // held back until its capability flags are patched
    bool greetingDone = false;
    bool stalled = false;
    bool cutting = false;     // the limit is reached: flush, then end
    bool clientGone = false;  // read end or error from the client
    bool serverGone = false;
    bool finished = false;

    // Only Cut and Stall count server bytes against limit; StripTls and None never do.
    bool limited() const { return fault == FaultProxy::Fault::Cut || fault == FaultProxy::Fault::Stall; }
};

}  // namespace

struct FaultProxy::Impl {
    unsigned serverPort = 0;
    unsigned port = 0;
    int listener = -1;
    // A pipe whose read end is the first poll entry, so the destructor's one-byte write ends
    // run().
    int wake[2] = {-1, -1};
    // Guards fault and limit between setFault on the caller's thread and accept() on the proxy
    // thread.
    std::mutex faultLock;
    Fault fault = Fault::None;
    qint64 limit = 0;
    // Held across each send and its count, so a total read after the other
    // side has the bytes includes them.
    mutable std::mutex countLock;
    // Bytes actually sent to clients, summed over all links; Link::fromServer instead counts bytes
    // received from one server.
    qint64 fromServer = 0;
    qint64 toServer = 0;
    // Atomic so connections() reads it without a lock. It is still incremented under countLock, so
    // a waiter cannot check it and then miss the notify.
    std::atomic<int> accepted{0};
    // Told of every accepted connection and every byte delivered.
    mutable std::condition_variable counted;
    // A list, so the Link pointers in run()'s owners stay valid while accept() appends during an
    // event pass.
    std::list<Link> links;
    std::thread thread;

    void run();
    void accept();
    void readServer(Link& l);
    void readClient(Link& l);
    void take(Link& l, const char* data, std::size_t size);
    bool flush(int fd, std::string& pending, qint64& counter);
};

FaultProxy::FaultProxy(unsigned serverPort, Fault fault, qint64 n) : d_(std::make_unique<Impl>()) {
    d_->serverPort = serverPort;
    d_->fault = fault;
    d_->limit = n;
    d_->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel choose; getsockname then reads back the chosen port.
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    if (d_->listener < 0 || ::bind(d_->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(d_->listener, 16) != 0 || ::getsockname(d_->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe(d_->wake) != 0)
        throw std::runtime_error(std::string("fault proxy: ") + std::strerror(errno));
    d_->port = ntohs(addr.sin_port);
    setNonBlocking(d_->listener);
    // Started last, after every field is set, because run() reads listener, wake and serverPort
    // without a lock.
    d_->thread = std::thread([this] { d_->run(); });
}

FaultProxy::~FaultProxy() {
    const char stop = 0;
    (void)!::write(d_->wake[1], &stop, 1);
    d_->thread.join();
    for (Link& l : d_->links) {
        closeSocket(l.client);
        closeSocket(l.server);
    }
    closeSocket(d_->listener);
    closeSocket(d_->wake[0]);
    closeSocket(d_->wake[1]);
}

unsigned FaultProxy::port() const { return d_->port; }

void FaultProxy::setFault(Fault fault, qint64 n) {
    std::lock_guard<std::mutex> lock(d_->faultLock);
    d_->fault = fault;
    d_->limit = n;
}

qint64 FaultProxy::bytesFromServer() const {
    std::lock_guard<std::mutex> lock(d_->countLock);
    return d_->fromServer;
}
qint64 FaultProxy::bytesToServer() const {
    std::lock_guard<std::mutex> lock(d_->countLock);
    return d_->toServer;
}
int FaultProxy::connections() const { return d_->accepted.load(); }

// The predicate runs with countLock held, so it may read fromServer directly; the result is the
// predicate's value when the wait ends.
bool FaultProxy::waitFor(const std::function<bool()>& reached, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(d_->countLock);
    return d_->counted.wait_for(lock, timeout, reached);
}

bool FaultProxy::waitForConnections(int n, std::chrono::milliseconds timeout) const {
    return waitFor([&] { return d_->accepted.load() >= n; }, timeout);
}

bool FaultProxy::waitForBytesFromServer(qint64 n, std::chrono::milliseconds timeout) const {
    return waitFor([&] { return d_->fromServer >= n; }, timeout);
}

// Takes every pending connection until accept fails, which is EAGAIN once the non-blocking
// listener's backlog is empty.
void FaultProxy::Impl::accept() {
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        {
            std::lock_guard<std::mutex> lock(countLock);
            // Counted before the server connection is made, so waitForConnections can return
            // before the upstream connect.
            ++accepted;
            counted.notify_all();
        }
        Link l;
        l.client = fd;
        {
            std::lock_guard<std::mutex> lock(faultLock);
            l.fault = fault;
            l.limit = limit;
        }
        // TCP_NODELAY on both ends, so small protocol packets are passed on at once.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setNonBlocking(fd);
        // A zero limit with no server: Stall holds the client open unanswered, and Cut shuts the
        // client's write side on the first pass.
        if (l.limited() && l.limit == 0) {
            if (l.fault == Fault::Stall) l.stalled = true;  // nobody behind it
            else l.cutting = true;
        } else {
            l.server = ::socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in to = loopback(serverPort);
            // This connect to the server is made before the socket becomes non-blocking. If it is
            // refused, the link is cut, so the client gets an orderly end.
            if (::connect(l.server, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                closeSocket(l.server);
                l.cutting = true;
            } else {
                ::setsockopt(l.server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                setNonBlocking(l.server);
            }
        }
        links.push_back(std::move(l));
    }
}

// Bytes of the server's stream: patched, limited, queued for the client.
void FaultProxy::Impl::take(Link& l, const char* data, std::size_t size) {
    if (l.fault == Fault::StripTls && !l.greetingDone) {
        l.greeting.append(data, size);
        const std::size_t at = capabilityOffset(l.greeting);
        if (at == 0) return;
        // The second flag byte holds bits 8 to 15; only that one bit is cleared.
        l.greeting[at + 1] = static_cast<char>(static_cast<unsigned char>(l.greeting[at + 1]) & ~kClientSslHighByte);
        l.toClient += l.greeting;
        // The held greeting is counted in one step. After greetingDone, every later byte takes the
        // plain path below.
        l.fromServer += static_cast<qint64>(l.greeting.size());
        l.greeting.clear();
        l.greetingDone = true;
        return;
    }
    l.toClient.append(data, size);
    l.fromServer += static_cast<qint64>(size);
    // Cut sets cutting, so run() flushes toClient and then ends the link; Stall sets stalled, so
    // nothing more is forwarded either way.
    if (l.limited() && l.fromServer >= l.limit) {
        if (l.fault == Fault::Cut) l.cutting = true;
        else l.stalled = true;
    }
}

void FaultProxy::Impl::readServer(Link& l) {
    char buf[kChunk];
    std::size_t want = sizeof buf;
    // Example: with limit 100 and 60 bytes taken, the next recv asks for at most 40, so fromServer
    // stops at exactly 100.
    if (l.limited()) want = std::min<std::size_t>(want, static_cast<std::size_t>(l.limit - l.fromServer));
    const ssize_t n = ::recv(l.server, buf, want, 0);
    // A zero read or a hard error marks the server gone; EAGAIN and EINTR are ignored.
    if (n > 0) take(l, buf, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EAGAIN && errno != EINTR)) l.serverGone = true;
}

void FaultProxy::Impl::readClient(Link& l) {
    char buf[kChunk];
    const ssize_t n = ::recv(l.client, buf, sizeof buf, 0);
    if (n > 0) {
        // Once the link is cut or stalled the client's bytes go nowhere.
        if (!l.cutting && !l.stalled) l.toServer.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        l.clientGone = true;
    }
}

// Sends until pending is empty or the socket would block, erasing each sent prefix so partial
// sends resume correctly. It returns false only on a hard error. counter is Impl::fromServer or
// Impl::toServer.
bool FaultProxy::Impl::flush(int fd, std::string& pending, qint64& counter) {
    std::lock_guard<std::mutex> lock(countLock);
    while (!pending.empty()) {
        const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (n < 0) return errno == EAGAIN || errno == EINTR;
        counter += n;
        pending.erase(0, static_cast<std::size_t>(n));
        counted.notify_all();
    }
    return true;
}

void FaultProxy::Impl::run() {
    std::vector<pollfd> fds;
    // Holds two entries per link, client then server, so entry i belongs to owners[i - 2].
    std::vector<Link*> owners;  // per entry of fds after the first two
    for (;;) {
        // The wake pipe is entry 0 and the listener entry 1, as the checks after poll expect.
        fds.assign({{wake[0], POLLIN, 0}, {listener, POLLIN, 0}});
        owners.clear();
        for (Link& l : links) {
            short c = 0, s = 0;
            const bool forwarding = !l.stalled && !l.cutting;
            if (!l.toClient.empty()) c |= POLLOUT;
            // A cut or stalled link still reads the client: its close ends the link.
            if (!l.clientGone && (l.toServer.empty() || !forwarding)) c |= POLLIN;
            if (l.server >= 0) {
                if (!l.toServer.empty()) s |= POLLOUT;
                // The server is read only while toClient is empty, so a slow client holds back the
                // server instead of growing the queue.
                if (forwarding && !l.serverGone && l.toClient.empty()) s |= POLLIN;
            }
            fds.push_back({l.client, c, 0});
            owners.push_back(&l);
            fds.push_back({l.server, s, 0});  // a negative fd is ignored by poll
            owners.push_back(&l);
        }
        // Waits with no timeout. After EINTR the revents stay zero and the loop rebuilds; any
        // other poll error ends the thread.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[0].revents) return;
        if (fds[1].revents & POLLIN) accept();

        for (std::size_t i = 2; i < fds.size(); ++i) {
            Link& l = *owners[i - 2];
            // Pairs begin at index 2, so even indexes are client sockets.
            const bool isClient = (i % 2) == 0;
            const short ev = fds[i].revents;
            if (ev == 0) continue;
            if (isClient) {
                if (ev & POLLOUT && !flush(l.client, l.toClient, fromServer)) l.clientGone = true;
                if (ev & (POLLIN | POLLHUP | POLLERR)) readClient(l);
            } else {
                if (ev & POLLOUT && !flush(l.server, l.toServer, toServer)) l.serverGone = true;
                if (ev & (POLLIN | POLLHUP | POLLERR)) readServer(l);
            }
        }

        for (Link& l : links) {
            if (l.serverGone) closeSocket(l.server);  // nothing more to read; a stalled client stays
            // This runs only after every byte up to the limit has been flushed to the client.
            if (l.cutting && l.toClient.empty()) {
                // Everything up to the cut is delivered: end the server side,
                // send the client an orderly end and wait for it to close.
                closeSocket(l.server);
                ::shutdown(l.client, SHUT_WR);
            }
            // After the server closes, the link ends only when the client has everything queued
            // and the link is not stalled; a stalled link lasts until the client closes.
            const bool serverDone = l.serverGone && l.toClient.empty() && !l.stalled;
            if (l.clientGone || serverDone) l.finished = true;
        }
        // Links are erased only after all of this pass's decisions; owners is rebuilt next pass
        // and never holds an erased link.
        for (auto it = links.begin(); it != links.end();) {
            if (it->finished) {
                closeSocket(it->client);
                closeSocket(it->server);
                it = links.erase(it);
            } else {
                ++it;
            }
        }
    }
}

}  // namespace testsupport
