// The virtual analyzer serving one client over one link (and its control connection, when
// the client opens one): the handshake, the requests, the measurement stream, the LCD images,
// keep-alive and the fault switches.
//
// A client that sends garbage, oversized frames or nothing at all is dropped: the first bad
// frame ends the session, a client that says nothing for three keep-alive intervals (or no
// HELLO within the handshake time) too. Memory stays bounded: one frame's payload, one
// upload part, and a monitor backlog of at most kMaxBacklogRecords (older records are then
// dropped, which the client sees as a gap in the stream positions, as with a real analyzer
// whose link cannot keep up).
//
// Thread: run() blocks the calling thread until the session ends; stop() may come from any
// thread.
#pragma once

#include "emulator/device_model.h"
#include "remote/transport/listener.h"
#include "remote/transport/stream.h"
#include "remote/wire/messages.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quibran::emu {

inline constexpr size_t kMaxBacklogRecords = 1u << 18;
/// The largest payload the analyzer takes from a client: a SEND_DATA piece of 64 KiB and its
/// head. Anything bigger is refused by the frame header, before a byte of it is held.
inline constexpr uint32_t kDeviceMaxPayload = 64 * 1024 + 8;
inline constexpr size_t kRecordsPerPacket = 256;

/// Why a session ended.
enum class SessionEnd : uint8_t {
    ClientLeft,    ///< GOODBYE, or the client closed the link
    ProtocolError, ///< a damaged or unexpected frame
    Silent,        ///< no HELLO, or nothing for three keep-alive intervals
    WriteFailed,   ///< the client stopped taking data
    FaultClosed,   ///< a fault switch cut the link
    Stopped,       ///< stop() was called
};
std::string_view SessionEndText(SessionEnd e);

class DeviceSession {
public:
    using Clock = std::chrono::steady_clock;

    /// link: the client's stream (the caller keeps it; a pseudo terminal serves one session
    /// after another). control: where a control connection may come from (null: none).
    DeviceSession(VirtualAnalyzer& device, transport::Stream& link,
                  transport::Listener* control = nullptr);
    ~DeviceSession();

    /// Serves the client until the session ends.
    SessionEnd run();
    void stop() { stop_ = true; }

    /// Timeouts, shortened by tests: the handshake wait and the keep-alive interval.
    static void SetTimeouts(int handshakeMs, uint16_t keepAliveMs);

private:
    struct Link {
        transport::Stream* stream = nullptr;
        transport::StreamPtr owned; ///< the control connection's stream
        wire::FrameDecoder decoder{kDeviceMaxPayload};
        wire::Frame frame;
        uint32_t sendSequence = 0;
        std::vector<uint8_t> out;
    };
    struct Upload {
        uint32_t requestId = 0;
        std::vector<uint8_t> data;
        size_t sent = 0;
        uint32_t capacity = 0;
        bool control = false;
    };
    struct Incoming {
        uint32_t kind = 0;
        uint32_t length = 0;
        std::vector<uint8_t> data;
        uint32_t received = 0;
    };

    /// IDENTIFY as this analyzer sends it on every connection.
    wire::Identify identify() const;
    bool handshake();
    bool pump(Link& link, bool control, int timeoutMs);
    bool handle(const wire::Frame& frame, bool control);
    bool onRequest(const wire::Request& r, bool control);
    bool onSendData(const wire::SendData& d);
    template <class M>
    bool send(const M& message, bool control = false);
    bool sendFrame(uint8_t type, std::span<const uint8_t> payload, bool control);
    bool done(uint32_t id, HRESULT hr, uint32_t bytes, bool control, uint32_t flag = 0,
              uint32_t code = 0);
    bool stream(Clock::time_point now);
    bool continueUploads();
    bool periodic(Clock::time_point now);

    VirtualAnalyzer& device_;
    Link data_;
    std::unique_ptr<Link> control_;
    transport::Listener* controlListener_;
    std::atomic<bool> stop_{false};
    SessionEnd end_ = SessionEnd::ClientLeft;

    Clock::time_point connectedAt_{};
    Clock::time_point lastReceived_{};
    Clock::time_point lastSent_{};
    Clock::time_point nextValues_{};
    Clock::time_point nextScreen_{};
    int32_t screenIntervalMs_ = -1;
    uint32_t screenRevisionSent_ = 0;
    uint16_t keepAliveMs_ = 1000;
    uint32_t framesSent_ = 0;
    uint32_t pingToken_ = 0;

    std::vector<uint8_t> readBuffer_;
    std::vector<CAPTURE_RECORD> produced_;
    std::deque<CAPTURE_RECORD> backlog_;
    uint16_t streamPosition_ = 0; ///< bytes produced since the start, modulo 65536
    uint64_t packets_ = 0;        ///< monitor packets made (sent or dropped)

    std::vector<Upload> uploads_;
    std::map<uint32_t, Incoming> incoming_;
};

template <class M>
bool DeviceSession::send(const M& message, bool control) {
    const std::vector<uint8_t> payload = message.Encode();
    return sendFrame(static_cast<uint8_t>(M::kType), payload, control);
}

} // namespace quibran::emu
