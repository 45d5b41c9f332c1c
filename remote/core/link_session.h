// One connection of a remote object to an analyzer: its streams, the frames going out and
// coming in, the requests in flight on it.
//
// Threads: the remote object's I/O thread creates the session, runs the handshake, starts
// requests, cancels them, sends keep-alives and finally stops the session; the session's own
// reader thread takes the frames that arrive and runs the callbacks for them. Requests are
// completed by whichever thread takes them out of the table of requests in flight (the reader
// on REQUEST_DONE, the I/O thread on a cancel, a failed start or the end of the link); a
// request's data is delivered under its own lock, so no data reaches a request after it was
// completed.
#pragma once

#include "quibranrmt/quibranrmt.h"
#include "remote/core/remote_request.h"
#include "remote/transport/connect.h"
#include "remote/wire/messages.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quibran::rmt {

/// The status of a link dropped for what the peer sent (a damaged or unexpected frame).
inline constexpr HRESULT kProtocolError = HRESULT_FROM_WIN32(win32::ERROR_INVALID_DATA);
/// The status of a connect the analyzer turned away because it serves another client
/// (ERROR_BUSY).
inline constexpr HRESULT kDeviceBusy = HRESULT_FROM_WIN32(170);

/// The owner whose I/O or reader thread this is (null on other threads): a call that would wait
/// for the library's threads is made asynchronous when it comes from one of them.
inline thread_local const void* tLinkThreadOwner = nullptr;

/// What the session needs from the remote object that owns it.
class SessionOwner {
public:
    virtual IZXRemoteCallback* callback() const = 0;
    /// The link broke (reader or writer found it; any thread): the owner's I/O thread tears
    /// the session down and reports the loss.
    virtual void sessionBroken() = 0;
    /// The analyzer's status and LCD image, kept by the owner for GetDeviceStatus and
    /// GetScreenImage.
    virtual void storeDeviceStatus(uint32_t flags) = 0;
    virtual void storeScreenImage(std::span<const uint8_t> image) = 0;

protected:
    ~SessionOwner() = default;
};

class LinkSession {
public:
    using Clock = std::chrono::steady_clock;

    LinkSession(SessionOwner& owner, transport::DeviceLink link);
    ~LinkSession(); ///< stops the reader if it still runs
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    /// HELLO, then waits for IDENTIFY (I/O thread, before start()).
    HRESULT handshake(int timeoutMs, wire::Identify& identify);
    /// Starts the reader thread.
    void start();
    /// Shuts the streams down and joins the reader (I/O thread; never the reader itself).
    void stop();

    /// Starts a request on the wire; on failure the request is not taken (the caller completes
    /// it).
    HRESULT begin(RemoteRequestObject* request);
    /// Cancels a request in flight: true when it was in flight (it is then completed with
    /// HRESULT_FROM_WIN32(ERROR_CANCELLED) and the device told to stop).
    bool cancel(IZXRemoteRequest* request);
    /// Completes every request in flight with hr.
    void failAll(HRESULT hr);

    /// Keep-alive: a PING when nothing was sent for the interval; false when nothing arrived
    /// for three intervals (the link is then broken).
    bool tick(Clock::time_point now);
    /// Sends a message (any thread; the writes are serialised). A failed write breaks the
    /// link.
    template <class M>
    HRESULT send(const M& message);
    /// GOODBYE before a disconnect.
    void sayGoodbye(wire::GoodbyeReason reason);

    bool broken() const { return broken_.load(); }
    HRESULT brokenReason() const { return brokenReason_.load(); }

private:
    struct InFlight {
        RemoteRequestObject* request = nullptr; ///< the library's reference
        uint32_t id = 0;
        std::mutex deliver;    ///< held while data or progress reaches the request
        bool finished = false; ///< under deliver
        uint32_t received = 0; ///< bytes delivered so far (under deliver)
    };

    // Each stream's decoder and the bytes the handshake read past IDENTIFY: the readers go on
    // from there.
    struct Incoming {
        wire::FrameDecoder decoder;
        std::vector<uint8_t> leftover;
        wire::Frame frame; ///< reused for every frame
        bool control = false;
    };

    void readLoop(transport::Stream& stream, Incoming& in);
    /// Feeds bytes into a decoder and handles the frames; false at a protocol fault.
    bool consume(Incoming& in, std::span<const uint8_t> bytes);
    void handle(const wire::Frame& frame, bool control);
    void onRequestData(const wire::RequestData& m);
    void onRequestProgress(const wire::RequestProgress& m);
    void onRequestDone(const wire::RequestDone& m);
    std::shared_ptr<InFlight> find(uint32_t id);
    std::shared_ptr<InFlight> take(uint32_t id);
    /// Completes and releases a request taken out of the table.
    void complete(const std::shared_ptr<InFlight>& entry, HRESULT hr,
                  const wire::RequestDone* done);
    void breakLink(HRESULT why);
    /// Writes a frame on the data stream, or on the control stream when control is set and
    /// the link has one.
    HRESULT writeFrame(uint8_t type, std::span<const uint8_t> payload, bool control = false);
    HRESULT handshakeOn(transport::Stream& stream, Incoming& in, bool control, int timeoutMs,
                        wire::Identify& identify);

    SessionOwner& owner_;
    transport::DeviceLink link_;
    std::thread reader_;
    std::thread controlReader_;

    std::mutex writeMutex_; // guards the sequence numbers, the write buffer and the writes
    uint32_t sendSequence_ = 0;
    uint32_t controlSequence_ = 0;
    std::vector<uint8_t> writeBuffer_;
    Incoming dataIn_;
    Incoming controlIn_;

    std::mutex tableMutex_; // guards inFlight_ and nextId_
    std::map<uint32_t, std::shared_ptr<InFlight>> inFlight_;
    uint32_t nextId_ = 1;

    uint32_t deviceMaxPayload_ = wire::kMaxPayload;
    std::chrono::milliseconds keepAlive_{1000};
    std::atomic<Clock::rep> lastReceived_{0};
    std::atomic<Clock::rep> lastSent_{0};
    std::atomic<bool> broken_{false};
    std::atomic<HRESULT> brokenReason_{S_OK};
    std::atomic<uint32_t> pingToken_{0};
};

template <class M>
HRESULT LinkSession::send(const M& message) {
    const std::vector<uint8_t> payload = message.Encode();
    return writeFrame(static_cast<uint8_t>(M::kType), payload);
}

} // namespace quibran::rmt
