// stavrix-throttle TARGET_PORT MBIT MS
//
// A TCP proxy on 127.0.0.1 that behaves like a slow, distant link in front
// of 127.0.0.1:TARGET_PORT: each direction carries at most MBIT megabits per
// second and delivers every byte MS milliseconds after it has gone onto the
// wire (a one-way delay in each direction: a round trip takes 2 x MS). A
// small queue in front of the wire pushes back on the sender, as a router's
// would. Prints the port it listens on, then serves until it is killed.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;

constexpr std::size_t kChunk = 16 * 1024;
constexpr std::size_t kMinQueue = 256 * 1024;

struct Chunk {
    std::string bytes;
    Clock::time_point due;
};

// One direction of one connection.
struct Pipe {
    int from = -1;
    int to = -1;
    std::deque<Chunk> queue;
    std::size_t queued = 0;
    Clock::time_point wireFree{};
    bool fromEnded = false;
    bool done = false;
};

struct Link {
    Pipe up;    // client to server
    Pipe down;  // server to client
};

struct Shape {
    double bytesPerSecond;
    Nanos delay;
    std::size_t queueLimit;
};

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "stavrix-throttle: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

sockaddr_in loopback(unsigned port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

void tune(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads what the queue has room for; each chunk waits for the wire, takes
// its size over the bandwidth to cross it, then the delay.
void readInto(Pipe& p, const Shape& shape) {
    if (p.fromEnded || p.queued >= shape.queueLimit) return;
    char buf[kChunk];
    const ssize_t n = ::recv(p.from, buf, std::min(sizeof buf, shape.queueLimit - p.queued), 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        p.fromEnded = true;
        return;
    }
    if (n < 0) return;
    const Clock::time_point now = Clock::now();
    const auto onWire = Nanos(static_cast<long long>(static_cast<double>(n) / shape.bytesPerSecond * 1e9));
    p.wireFree = std::max(p.wireFree, now) + onWire;
    p.queue.push_back({std::string(buf, static_cast<std::size_t>(n)), p.wireFree + shape.delay});
    p.queued += static_cast<std::size_t>(n);
}

void deliver(Pipe& p) {
    const Clock::time_point now = Clock::now();
    while (!p.queue.empty() && p.queue.front().due <= now) {
        Chunk& c = p.queue.front();
        const ssize_t n = ::send(p.to, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) p.done = true;
            return;
        }
        p.queued -= static_cast<std::size_t>(n);
        c.bytes.erase(0, static_cast<std::size_t>(n));
        if (!c.bytes.empty()) return;
        p.queue.pop_front();
    }
    if (p.fromEnded && p.queue.empty() && !p.done) {
        ::shutdown(p.to, SHUT_WR);
        p.done = true;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: stavrix-throttle TARGET_PORT MBIT MS\n");
        return 2;
    }
    const unsigned target = static_cast<unsigned>(std::atoi(argv[1]));
    const double mbit = std::atof(argv[2]);
    const double ms = std::atof(argv[3]);
    if (target == 0 || mbit <= 0 || ms < 0) {
        std::fprintf(stderr, "stavrix-throttle: need a port, a positive bandwidth and a delay of 0 or more\n");
        return 2;
    }
    Shape shape;
    shape.bytesPerSecond = mbit * 1e6 / 8;
    shape.delay = Nanos(static_cast<long long>(ms * 1e6));
    // Room for what the link holds in flight, and some.
    shape.queueLimit = std::max(kMinQueue, static_cast<std::size_t>(2 * shape.bytesPerSecond * ms / 1000));
    std::signal(SIGPIPE, SIG_IGN);

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        die("listen");
    std::printf("%u\n", ntohs(addr.sin_port));
    std::fflush(stdout);

    std::list<Link> links;
    std::vector<pollfd> fds;
    std::vector<Pipe*> readers;  // the pipe each fds entry after the first reads for
    for (;;) {
        fds.assign(1, {listener, POLLIN, 0});
        readers.clear();
        Clock::time_point next = Clock::time_point::max();
        for (Link& l : links) {
            for (Pipe* p : {&l.up, &l.down}) {
                const bool wantRead = !p->fromEnded && p->queued < shape.queueLimit;
                const bool due = !p->queue.empty() && p->queue.front().due <= Clock::now();
                // A chunk that is due waits for its socket to take it, not for the clock.
                if (!p->queue.empty() && !due) next = std::min(next, p->queue.front().due);
                fds.push_back({p->from, static_cast<short>(wantRead ? POLLIN : 0), 0});
                readers.push_back(p);
                fds.push_back({p->to, static_cast<short>(due ? POLLOUT : 0), 0});
                readers.push_back(nullptr);
            }
        }
        timespec wait{};
        timespec* timeout = nullptr;
        if (next != Clock::time_point::max()) {
            const auto left = std::max(Nanos(0), std::chrono::duration_cast<Nanos>(next - Clock::now()));
            wait.tv_sec = static_cast<time_t>(left.count() / 1000000000);
            wait.tv_nsec = static_cast<long>(left.count() % 1000000000);
            timeout = &wait;
        }
        if (::ppoll(fds.data(), fds.size(), timeout, nullptr) < 0 && errno != EINTR) die("poll");

        if (fds[0].revents & POLLIN) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client >= 0) {
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                const sockaddr_in to = loopback(target);
                if (::connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                    ::close(client);
                    ::close(server);
                } else {
                    tune(client);
                    tune(server);
                    Link& l = links.emplace_back();
                    l.up.from = l.down.to = client;
                    l.down.from = l.up.to = server;
                }
            }
        }
        for (std::size_t i = 1; i < fds.size(); ++i)
            if (readers[i - 1] && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) readInto(*readers[i - 1], shape);
        for (auto it = links.begin(); it != links.end();) {
            deliver(it->up);
            deliver(it->down);
            if (it->up.done && it->down.done) {
                ::close(it->up.from);
                ::close(it->down.from);
                it = links.erase(it);
            } else {
                ++it;
            }
        }
    }
}
