// A raw peer for the failure tests: a TCP listener on loopback that takes one connection,
// writes what it was given (junk, a hand-built frame, or nothing) and then holds the
// connection until the client goes, so that the client's verdict is about the bytes and not
// about a closed socket.
#pragma once

#include "remote/transport/tcp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace quibran::test {

class RawPeer {
public:
    /// closeAfterWrite: the peer closes right after writing instead of waiting for the client.
    explicit RawPeer(std::vector<uint8_t> bytes, bool closeAfterWrite = false)
        : bytes_(std::move(bytes)), closeAfterWrite_(closeAfterWrite) {
        transport::ListenResult l = transport::ListenTcp("127.0.0.1", 0);
        EXPECT_TRUE(l.ok());
        listener_ = std::move(l.listener);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawPeer() {
        stop_ = true;
        listener_->shutdown();
        thread_.join();
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    uint16_t port() const { return listener_->port(); }
    bool accepted() const { return accepted_.load(); }
    /// Whether the client closed its end (seen before the peer gave up waiting).
    bool clientClosed() const { return clientClosed_.load(); }

private:
    void serve() {
        transport::StreamResult r = listener_->accept(10000);
        if (!r.ok()) return;
        accepted_ = true;
        if (!bytes_.empty()) (void)r.stream->writeAll(bytes_, 2000);
        if (closeAfterWrite_) return;
        // Hold on (reading what the client says) until it closes, at most 10 s.
        std::vector<uint8_t> sink(4096);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            const transport::ReadResult rr = r.stream->read(sink, 50);
            if (rr.closed() || rr.failed()) {
                clientClosed_ = true;
                return;
            }
        }
    }

    std::vector<uint8_t> bytes_;
    bool closeAfterWrite_;
    transport::ListenerPtr listener_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> accepted_{false};
    std::atomic<bool> clientClosed_{false};
    std::thread thread_;
};

} // namespace quibran::test
