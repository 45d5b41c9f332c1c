// The virtual analyzer against clients that misbehave: garbage, frames it cannot take, an
// oversized length field, silence. Each such client is dropped for the reason the server
// reports, nothing it announces is buffered, and the next client is served normally.
#include "emulator/emulator_server.h"

#include "remote/e2e/link_fixture.h"
#include "remote/transport/tcp.h"
#include "remote/wire/messages.h"
#include "remote/wire/wire_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quibran {
namespace {

using namespace std::chrono_literals;
using emu::SessionEnd;
using test::Emulator;
using test::Link;
using Clock = std::chrono::steady_clock;

// A client speaking the wire protocol by hand.
class RawClient {
public:
    explicit RawClient(uint16_t port) {
        transport::StreamResult r = transport::ConnectTcp("127.0.0.1", std::to_string(port), 2000);
        EXPECT_TRUE(r.ok());
        stream_ = std::move(r.stream);
        decoder_.setKnownTypes(wire::TypesAcceptedBy(wire::Side::Client));
    }
    bool write(const std::vector<uint8_t>& bytes) {
        return SUCCEEDED(stream_->writeAll(bytes, 2000));
    }
    /// HELLO, then IDENTIFY, DEVICE_STATUS and PANEL_RESET from the analyzer.
    bool handshake() {
        if (!write(wire::EncodeMessage(wire::Hello{}, sequence_++))) return false;
        for (const auto type : {wire::MessageType::Identify, wire::MessageType::DeviceStatus,
                                wire::MessageType::PanelReset}) {
            const std::optional<wire::Frame> f = nextFrame(2000);
            if (!f || f->type != static_cast<uint8_t>(type)) return false;
        }
        return true;
    }
    uint32_t nextSequence() { return sequence_++; }
    /// The next frame, or nullopt when the stream ended, broke or stayed silent.
    std::optional<wire::Frame> nextFrame(int timeoutMs) {
        std::vector<uint8_t> buffer(4096);
        for (;;) {
            if (auto f = decoder_.next()) return f;
            if (pending_.empty()) {
                const transport::ReadResult r = stream_->read(buffer, timeoutMs);
                if (!r.hasData()) {
                    closed_ = closed_ || r.closed() || r.failed();
                    return std::nullopt;
                }
                pending_.assign(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(r.bytes));
            }
            const size_t used = decoder_.feed(pending_);
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(used));
            if (decoder_.error() != wire::FrameError::None) return std::nullopt;
        }
    }
    /// Reads (and skips frames) until the analyzer closes the link; false when it did not
    /// within the time. A GOODBYE on the way is kept.
    bool waitClosed(std::chrono::milliseconds timeout) {
        const auto until = Clock::now() + timeout;
        while (!closed_ && Clock::now() < until) {
            if (auto f = nextFrame(50); f && f->type == uint8_t(wire::MessageType::Goodbye))
                goodbye = wire::Goodbye::Decode(f->payload);
        }
        return closed_;
    }

    std::optional<wire::Goodbye> goodbye;

private:
    transport::StreamPtr stream_;
    wire::FrameDecoder decoder_;
    std::vector<uint8_t> pending_;
    uint32_t sequence_ = 0;
    bool closed_ = false;
};

std::vector<uint8_t> Text(std::string_view s) {
    return {s.begin(), s.end()};
}

// A frame header with a right header CRC that announces a payload of that length.
std::vector<uint8_t> HeaderAnnouncing(uint32_t length, uint32_t sequence) {
    test::RawFrame f;
    f.type = static_cast<uint8_t>(wire::MessageType::Request);
    f.sequence = sequence;
    f.length = length;
    std::vector<uint8_t> b = test::make_frame(f);
    b.resize(wire::kHeaderSize);
    return b;
}

struct BadClient {
    const char* name;
    bool handshakeFirst;
    /// What to send (after the handshake when handshakeFirst); empty: nothing.
    std::vector<uint8_t> (*bytes)(RawClient&);
    SessionEnd expected;
    bool goodbyeExpected; ///< told why (a protocol error after the handshake)
};

const BadClient kBadClients[] = {
    {"text instead of HELLO", false, [](RawClient&) { return Text("GET / HTTP/1.0\r\n\r\n"); },
     SessionEnd::ProtocolError, false},
    {"huge length before HELLO", false, [](RawClient&) { return HeaderAnnouncing(0xFFFFFF00u, 0); },
     SessionEnd::ProtocolError, false},
    {"HELLO with more behind it", false,
     [](RawClient& c) {
         std::vector<uint8_t> b = wire::EncodeMessage(wire::Hello{}, c.nextSequence());
         wire::AppendMessage(b, wire::Ping{1}, c.nextSequence());
         return b;
     },
     SessionEnd::ProtocolError, false},
    {"PING instead of HELLO", false,
     [](RawClient& c) { return wire::EncodeMessage(wire::Ping{5}, c.nextSequence()); },
     SessionEnd::ProtocolError, false},
    {"nothing at all", false, [](RawClient&) { return std::vector<uint8_t>{}; }, SessionEnd::Silent,
     false},
    {"garbage after the handshake", true, [](RawClient&) { return Text("\x01\x02garbage"); },
     SessionEnd::ProtocolError, true},
    {"huge length after the handshake", true,
     [](RawClient& c) { return HeaderAnnouncing(0x7FFFFFFFu, c.nextSequence()); },
     SessionEnd::ProtocolError, true},
    {"one byte over the protocol's payload bound", true,
     [](RawClient& c) { return HeaderAnnouncing(wire::kMaxPayload + 1, c.nextSequence()); },
     SessionEnd::ProtocolError, true},
    {"a device's message", true,
     [](RawClient& c) { return wire::EncodeMessage(wire::PanelReset{}, c.nextSequence()); },
     SessionEnd::ProtocolError, true},
    {"a wrong sequence number", true,
     [](RawClient& c) {
         c.nextSequence();
         return wire::EncodeMessage(wire::Ping{1}, c.nextSequence());
     },
     SessionEnd::ProtocolError, true},
    {"silence after the handshake", true, [](RawClient&) { return std::vector<uint8_t>{}; },
     SessionEnd::Silent, false},
};

TEST(EmulatorRobustness, ABadClientIsDroppedAndTheNextOneServed) {
    // Short waits, so that the silent clients go quickly: HELLO within 300 ms, then
    // something every three intervals of 100 ms.
    test::ScopedEmulatorTimeouts timeouts(300, 100);
    Emulator emu;
    uint64_t ended = 0;
    for (const BadClient& c : kBadClients) {
        SCOPED_TRACE(c.name);
        {
            RawClient client(emu.server().tcpPort());
            if (c.handshakeFirst) {
                ASSERT_TRUE(client.handshake());
            }
            const std::vector<uint8_t> bytes = c.bytes(client);
            if (!bytes.empty()) {
                ASSERT_TRUE(client.write(bytes));
            }
            // Dropped without waiting for anything more: no payload ever follows a huge
            // header, yet the analyzer is done with the client.
            ASSERT_TRUE(emu.waitSessionsEnded(++ended, 3s));
            EXPECT_EQ(emu.server().lastSessionEnd(), c.expected)
                << emu::SessionEndText(emu.server().lastSessionEnd());
            EXPECT_TRUE(client.waitClosed(2s)) << "the analyzer closed the link";
            if (c.goodbyeExpected) {
                ASSERT_TRUE(client.goodbye.has_value());
                EXPECT_EQ(client.goodbye->reason, wire::GoodbyeReason::ProtocolError);
            }
        }
        // The next client is served as if nothing had happened.
        Link link(emu.settings());
        ASSERT_EQ(link.connect(), S_OK);
        EXPECT_EQ(link.run(kCmdStatusQuery, kStatusQueryCode).hr, S_OK);
        link.run(kCmdDisconnect);
        ASSERT_TRUE(emu.waitSessionsEnded(++ended));
        EXPECT_TRUE(test::ClientWentAway(emu.server().lastSessionEnd()))
            << emu::SessionEndText(emu.server().lastSessionEnd());
    }
}

// A client that announces a huge payload and then pours bytes in: the analyzer refuses the
// header and reads no further, so it never holds more than the header; the bytes that follow
// are not taken from the socket (the writer soon finds the link gone).
TEST(EmulatorRobustness, AHugeLengthFieldIsNeverBuffered) {
    Emulator emu;
    RawClient client(emu.server().tcpPort());
    ASSERT_TRUE(client.handshake());
    ASSERT_TRUE(client.write(HeaderAnnouncing(0x40000000u, client.nextSequence())));
    ASSERT_TRUE(emu.waitSessionsEnded(1, 3s));
    EXPECT_EQ(emu.server().lastSessionEnd(), SessionEnd::ProtocolError);
    // 64 MiB of payload: the write fails long before all of it went, since nobody reads.
    const std::vector<uint8_t> filler(1 << 20, 0x55);
    int written = 0;
    while (written < 64 && client.write(filler))
        ++written;
    EXPECT_LT(written, 64) << written;
}

} // namespace
} // namespace quibran
