// Helpers of the transport tests: reading an exact count, a background thread's result, and
// the pairs of connected streams every kind of link gives.
#pragma once

#include "remote/transport/listener.h"
#include "remote/transport/serial.h"
#include "remote/transport/stream.h"
#include "remote/transport/tcp.h"
#include "remote/transport/unix_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quibran::transport::test {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

inline int MsSince(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

/// Reads until n bytes came, the peer closed, or nothing arrived for timeoutMs.
inline Bytes ReadExactly(Stream& s, size_t n, int timeoutMs = 5000) {
    Bytes out(n);
    size_t got = 0;
    while (got < n) {
        const ReadResult r = s.read(std::span(out).subspan(got), timeoutMs);
        if (!r.hasData()) break;
        got += r.bytes;
    }
    out.resize(got);
    return out;
}

/// Every byte value, several times over, in an order that is not a plain count.
inline Bytes Pattern(size_t n, uint32_t seed = 1) {
    Bytes b(n);
    uint32_t x = seed;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

/// Points $XDG_RUNTIME_DIR (and with it the USB registry) at folder while it lives.
class ScopedRuntimeDir {
public:
    explicit ScopedRuntimeDir(const std::string& folder) {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~ScopedRuntimeDir() {
        if (saved_)
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    ScopedRuntimeDir(const ScopedRuntimeDir&) = delete;
    ScopedRuntimeDir& operator=(const ScopedRuntimeDir&) = delete;

private:
    std::optional<std::string> saved_;
};

/// Two connected ends of one kind of link; keep holds whatever must outlive them.
struct Link {
    StreamPtr a;
    StreamPtr b;
    std::shared_ptr<void> keep;
};

enum class LinkKind { SocketPair, Tcp, Unix, Pty };

inline const char* LinkKindName(LinkKind k) {
    switch (k) {
    case LinkKind::SocketPair:
        return "SocketPair";
    case LinkKind::Tcp:
        return "Tcp";
    case LinkKind::Unix:
        return "Unix";
    case LinkKind::Pty:
        return "Pty";
    }
    return "?";
}

/// A connect on this thread, an accept on another (so that neither waits for the other).
inline Link Accepted(Listener& listener, const std::function<StreamResult()>& connect) {
    auto accepted = std::async(std::launch::async, [&] { return listener.accept(5000); });
    StreamResult client = connect();
    StreamResult server = accepted.get();
    EXPECT_TRUE(client.ok()) << std::hex << client.hr;
    EXPECT_TRUE(server.ok()) << std::hex << server.hr;
    return {std::move(client.stream), std::move(server.stream), nullptr};
}

/// a is the client (or the device side of a pty), b the other end.
inline Link MakeLink(LinkKind kind, const std::string& folder) {
    switch (kind) {
    case LinkKind::SocketPair: {
        StreamPair p = CreateStreamPair();
        EXPECT_EQ(p.hr, S_OK);
        return {std::move(p.first), std::move(p.second), nullptr};
    }
    case LinkKind::Tcp: {
        ListenResult l = ListenTcp("127.0.0.1", 0);
        EXPECT_TRUE(l.ok()) << std::hex << l.hr;
        const std::string port = std::to_string(l.listener->port());
        return Accepted(*l.listener, [&] { return ConnectTcp("127.0.0.1", port, 5000); });
    }
    case LinkKind::Unix: {
        const std::string path = folder + "/link.sock";
        ListenResult l = ListenUnix(path);
        EXPECT_TRUE(l.ok()) << std::hex << l.hr;
        return Accepted(*l.listener, [&] { return ConnectUnix(path, 5000); });
    }
    case LinkKind::Pty: {
        PtyPair pty = OpenPtyPair();
        EXPECT_EQ(pty.hr, S_OK);
        StreamResult client = OpenSerial(pty.slavePath, 115200, kParityNone, kFlowSoftware);
        EXPECT_TRUE(client.ok()) << std::hex << client.hr;
        return {std::move(client.stream), std::move(pty.master), nullptr};
    }
    }
    return {};
}

} // namespace quibran::transport::test
