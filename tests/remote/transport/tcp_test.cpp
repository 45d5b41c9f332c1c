/*
 * Drives the TCP listener and connector over real loopback sockets and checks the results and
 * timing they report. Where the port does not matter, a test listens on port 0, lets the system
 * pick a free one and hands the number back to ConnectTcp as text. Connected pairs come from
 * Accepted, which accepts on a second thread while the connect runs on the test's own, with the
 * client as a and the server as b. A test that needs something the system lacks, such as IPv6
 * loopback, skips itself instead of failing.
 */
#include "remote/transport/tcp.h"

#include "transport_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quibran::transport {
namespace {

using namespace test;

constexpr HRESULT kRefused = HRESULT_FROM_WIN32(win32::ERROR_CONNECTION_REFUSED);

/// A plain IPv4 socket on loopback, for what the transports themselves never make: a port
/// that refuses, a listen queue that is full.
struct RawSocket {
    int fd = -1;
    uint16_t port = 0;
    // The zeroed address asks for port 0, so bind picks a free port and getsockname reads it back
    // into the same struct. Without listen the socket still holds the port, which keeps other
    // sockets off it while connects to it are refused.
    explicit RawSocket(bool listening, int backlog = 0) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        if (listening) {
            EXPECT_EQ(::listen(fd, backlog), 0);
        }
    }
    ~RawSocket() { ::close(fd); }
};

TEST(Tcp, ListenerReportsItsPortAndAcceptedStreamsOutliveIt) {
    ListenResult l = ListenTcp("127.0.0.1", 0);
    ASSERT_TRUE(l.ok()) << std::hex << l.hr;
    EXPECT_EQ(l.hr, S_OK);
    EXPECT_NE(l.listener->port(), 0);
    EXPECT_TRUE(l.listener->path().empty());

    const std::string port = std::to_string(l.listener->port());
    Link link = Accepted(*l.listener, [&] { return ConnectTcp("127.0.0.1", port, 2000); });
    ASSERT_TRUE(link.a && link.b);
    // The write and read below cross the connection after its listener is gone, so a stream must
    // not depend on the listener that accepted it.
    l.listener.reset();
    ASSERT_EQ(link.a->writeAll(Bytes{9, 8, 7}, 1000), S_OK);
    EXPECT_EQ(ReadExactly(*link.b, 3), (Bytes{9, 8, 7}));

    // The port was released with the listener; SO_REUSEADDR lets a new one take it at once.
    ListenResult again = ListenTcp("127.0.0.1", static_cast<uint16_t>(std::stoi(port)));
    EXPECT_TRUE(again.ok()) << std::hex << again.hr;
}

TEST(Tcp, ATakenPortIsReported) {
    ListenResult first = ListenTcp("127.0.0.1", 0);
    ASSERT_TRUE(first.ok());
    // The first listener is still alive here. SO_REUSEADDR helps only once the old listener is
    // closed, so this bind must fail.
    ListenResult second = ListenTcp("127.0.0.1", first.listener->port());
    EXPECT_FALSE(second.ok());
    EXPECT_EQ(second.hr, HRESULT_FROM_WIN32(win32::WSAEADDRINUSE));
}

TEST(Tcp, AcceptTimesOutAndShutdownWakesIt) {
    ListenResult l = ListenTcp("127.0.0.1", 0);
    ASSERT_TRUE(l.ok());
    auto start = Clock::now();
    StreamResult r = l.listener->accept(120);
    EXPECT_EQ(r.hr, kTimedOut);
    EXPECT_FALSE(r.ok());
    // MsSince cuts to whole milliseconds, so the bound stays 10 ms under the 120 asked for.
    EXPECT_GE(MsSince(start), 110);

    start = Clock::now();
    // The waiter writes r and this thread reads it only after join, so the two never touch it at
    // once. The sleep gives the waiter time to block inside accept; if it came late it would still
    // get kStreamShutDown, as the last check shows.
    std::thread waiter([&] { r = l.listener->accept(-1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    l.listener->shutdown();
    waiter.join();
    EXPECT_EQ(r.hr, kStreamShutDown);
    EXPECT_LT(MsSince(start), 3000);
    EXPECT_EQ(l.listener->accept(0).hr, kStreamShutDown);
}

TEST(Tcp, ConnectsByNameAndOverIPv6) {
    ListenResult v4 = ListenTcp("127.0.0.1", 0);
    ASSERT_TRUE(v4.ok());
    // "localhost" may resolve to ::1 first, where nothing listens: the next address is tried.
    const std::string port = std::to_string(v4.listener->port());
    Link byName = Accepted(*v4.listener, [&] { return ConnectTcp("localhost", port, 2000); });
    EXPECT_TRUE(byName.a && byName.b);

    ListenResult v6 = ListenTcp("::1", 0);
    // The lookup by name has been checked by now, so skipping here loses only the IPv6 half.
    if (!v6.ok()) GTEST_SKIP() << "no IPv6 loopback here";
    const std::string port6 = std::to_string(v6.listener->port());
    Link overV6 = Accepted(*v6.listener, [&] { return ConnectTcp("::1", port6, 2000); });
    ASSERT_TRUE(overV6.a && overV6.b);
    ASSERT_EQ(overV6.b->writeAll(Bytes{6}, 1000), S_OK);
    EXPECT_EQ(ReadExactly(*overV6.a, 1), Bytes{6});
}

TEST(Tcp, AServiceMayBeGivenByName) {
    // Any service the system knows by name whose port is free on loopback will do.
    ::setservent(1);
    ListenResult l;
    std::string name;
    while (const servent* s = ::getservent()) {
        if (std::string_view(s->s_proto) != "tcp") continue;
        // s_port is an int that holds the port in network byte order, so it is cut to 16 bits
        // before ntohs turns it round. A port that is taken or needs privileges makes the listen
        // fail, and the loop tries the next entry.
        l = ListenTcp("127.0.0.1", ntohs(static_cast<uint16_t>(s->s_port)));
        if (l.ok()) {
            // The name is copied because getservent may reuse its storage on the next call.
            name = s->s_name;
            break;
        }
    }
    ::endservent();
    if (!l.ok()) GTEST_SKIP() << "no named service port can be listened on here";
    Link link = Accepted(*l.listener, [&] { return ConnectTcp("127.0.0.1", name, 2000); });
    EXPECT_TRUE(link.a && link.b) << name;
}

TEST(Tcp, ConnectFailuresSayWhy) {
    const RawSocket closedPort(false); // bound, never listening: connections are refused
    const std::string refused = std::to_string(closedPort.port);
    struct Case {
        const char* host;
        std::string service;
        HRESULT hr;
    };
    // Names under .invalid are reserved never to resolve, so the first row fails in the lookup and
    // not in the connect. An empty host or service is an argument error, kept apart from a name
    // that is not found.
    const Case cases[] = {
        {"no-such-analyzer.invalid", "5000", HRESULT_FROM_WIN32(win32::WSAHOST_NOT_FOUND)},
        {"127.0.0.1", refused, kRefused},
        {"localhost", refused, kRefused},
        {"127.0.0.1", "no-such-service-name", HRESULT_FROM_WIN32(win32::WSATYPE_NOT_FOUND)},
        {"", "5000", E_INVALIDARG},
        {"127.0.0.1", "", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        const StreamResult r = ConnectTcp(c.host, c.service, 3000);
        EXPECT_FALSE(r.ok()) << c.host << " " << c.service;
        EXPECT_EQ(r.hr, c.hr) << c.host << " " << c.service << ": " << std::hex << r.hr;
    }
}

TEST(Tcp, ConnectGivesUpAtTheTimeoutWhenNobodyAnswers) {
    // A listener that never accepts: once its queue is full, further handshakes go
    // unanswered.
    const RawSocket full(true, 0);
    const std::string port = std::to_string(full.port);
    // Holding the results keeps the connected client ends open until the measured attempt is over.
    std::vector<StreamResult> queued;
    for (int i = 0; i < 4; ++i)
        queued.push_back(ConnectTcp("127.0.0.1", port, 200));

    const auto start = Clock::now();
    const StreamResult r = ConnectTcp("127.0.0.1", port, 300);
    const int waited = MsSince(start);
    // The skip comes before the checks, since a connect that succeeds has no timeout to measure.
    if (r.ok()) GTEST_SKIP() << "this system completes handshakes beyond a full listen queue";
    EXPECT_EQ(r.hr, kTimedOut) << std::hex << r.hr;
    EXPECT_GE(waited, 280);
    EXPECT_LT(waited, 3000);
}

} // namespace
} // namespace quibran::transport
