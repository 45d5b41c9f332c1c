/*
 * Runs one client's session on a single thread: run() waits for HELLO, answers it, then loops
 * through reading, taking in a control connection and sending what is due. Frames that pump()
 * decodes go to handle(), which answers at once or leaves work in uploads_, incoming_ or the
 * screen timer for later turns. periodic() does that timed work in bounded portions, so a long
 * upload or stream does not keep the loop from reading. In the methods that return bool, false
 * ends the session and end_ must already hold the reason; a refused request is merely answered
 * with an error and returns true.
 */
#include "emulator/device_session.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <variant>

namespace quibran::emu {

namespace {

// Shared by all sessions and atomic, since SetTimeouts may run on another thread than a session.
// The handshake time is read when handshake() begins, the keep-alive interval when a session is
// constructed.
std::atomic<int> handshakeTimeoutMs{5000};
std::atomic<uint16_t> keepAliveIntervalMs{1000};

constexpr int kWriteTimeoutMs = 2000;
constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kDataPiece = 64 * 1024;
// With kDataPiece this bounds one call of continueUploads() to 256 KiB of data.
constexpr size_t kPiecesPerTurn = 4;
// With 256 records a packet, one pass of stream() sends at most 16384 records.
constexpr size_t kPacketsPerTurn = 64;
constexpr uint32_t kMaxSendLength = 64 * 1024;
constexpr auto kValuesEvery = std::chrono::seconds(1);
constexpr auto kMinScreenGap = std::chrono::milliseconds(50);

bool IsSetupKind(uint32_t kind) {
    return kind == 0x2000 || kind == 0x6000 || kind == 0x6100;
}

bool IsUploadKind(uint32_t kind) {
    return kind >= 0x8100 && kind <= 0x8103;
}

} // namespace

std::string_view SessionEndText(SessionEnd e) {
    switch (e) {
    case SessionEnd::ClientLeft:
        return "the client left";
    case SessionEnd::ProtocolError:
        return "the client sent a damaged or unexpected frame";
    case SessionEnd::Silent:
        return "the client said nothing";
    case SessionEnd::WriteFailed:
        return "the client stopped taking data";
    case SessionEnd::FaultClosed:
        return "a fault switch closed the link";
    case SessionEnd::Stopped:
        return "stopped";
    }
    // Reached just for a value that is none of the enumerators; without a default label a compiler
    // can still warn when a new enumerator has no text.
    return "";
}

// Sessions that already exist keep their keep-alive interval. It is clamped to the range IDENTIFY
// allows because identify() announces it to the client; the handshake time is taken as given.
void DeviceSession::SetTimeouts(int handshakeMs, uint16_t keepAliveMs) {
    handshakeTimeoutMs = handshakeMs;
    keepAliveIntervalMs = std::clamp<uint16_t>(keepAliveMs, wire::Identify::kMinKeepAliveMs,
                                               wire::Identify::kMaxKeepAliveMs);
}

DeviceSession::DeviceSession(VirtualAnalyzer& device, transport::Stream& link,
                             transport::Listener* control)
    : device_(device), controlListener_(control), readBuffer_(kReadChunk) {
    // The data link borrows the caller's stream and leaves owned empty, so ending the session does
    // not destroy the stream.
    data_.stream = &link;
    data_.decoder.setKnownTypes(wire::TypesAcceptedBy(wire::Side::Device));
    // Fixed for the session's life: the interval told to the client in IDENTIFY has to be the one
    // periodic() judges its silence by.
    keepAliveMs_ = keepAliveIntervalMs.load();
}

DeviceSession::~DeviceSession() = default;

// Frames and writes one message, with a sequence number counted separately for each link. When the
// write fails it sets end_ itself, so callers just pass the false on.
bool DeviceSession::sendFrame(uint8_t type, std::span<const uint8_t> payload, bool control) {
    // An answer meant for a control connection that has gone meanwhile falls back to the data
    // link, for example the rest of an upload requested there.
    Link& link = control && control_ ? *control_ : data_;
    link.out.clear();
    wire::AppendFrame(link.out, type, link.sendSequence++, payload);
    // Counts the frames of both links together, so corruptEveryNthFrame = 10 damages the 10th,
    // 20th and 30th frame sent, whichever link carries them.
    ++framesSent_;
    const uint32_t every = device_.faults().corruptEveryNthFrame;
    if (every != 0 && framesSent_ % every == 0) link.out.back() ^= 0x5A; // the payload CRC
    if (const HRESULT hr = link.stream->writeAll(link.out, kWriteTimeoutMs); FAILED(hr)) {
        // A client that closed its end left; one that stopped reading failed the write.
        end_ = hr == HRESULT_FROM_WIN32(win32::WSAECONNRESET) ? SessionEnd::ClientLeft
                                                              : SessionEnd::WriteFailed;
        return false;
    }
    lastSent_ = Clock::now();
    return true;
}

wire::Identify DeviceSession::identify() const {
    wire::Identify id;
    id.modelCode = device_.reportedModel();
    id.firmwareVersion = device_.reportedFirmware();
    id.optionBoardCode = device_.identity().board;
    // Cut to 16 characters; a longer serial number loses its end.
    id.serialNumber = device_.identity().serialNumber.substr(0, 16);
    id.keepAliveMs = keepAliveMs_;
    // The same limit the links' decoders are built with, so the client learns the size above which
    // its frames are refused.
    id.maxPayload = kDeviceMaxPayload;
    return id;
}

// Answers a request. bytes is the amount transferred, also when the transfer was cancelled or cut;
// flag and code carry the extra result that starting a measurement and the status query give.
bool DeviceSession::done(uint32_t id, HRESULT hr, uint32_t bytes, bool control, uint32_t flag,
                         uint32_t code) {
    wire::RequestDone d;
    d.requestId = id;
    d.result = hr;
    d.bytesDone = bytes;
    d.resultFlag = flag;
    d.resultCode = code;
    return send(d, control);
}

// Does at most one read and handles all frames completed by it. A timeout counts as success, so
// the caller's loop goes on to its timed work.
bool DeviceSession::pump(Link& link, bool control, int timeoutMs) {
    // One buffer for every read: pump runs every few milliseconds while data streams.
    std::vector<uint8_t>& buffer = readBuffer_;
    const transport::ReadResult r = link.stream->read(buffer, timeoutMs);
    if (r.timedOut()) return true;
    if (!r.hasData()) {
        if (control) { // the control connection went; the data link goes on
            // This destroys the object link refers to, so nothing may touch link after it.
            control_.reset();
            return true;
        }
        end_ = SessionEnd::ClientLeft;
        return false;
    }
    // Any bytes from either link count as a sign of life, even part of a frame.
    lastReceived_ = Clock::now();
    size_t used = 0;
    for (;;) {
        // Finished frames are taken out before more bytes are fed, because feed() may consume less
        // than it is offered; used keeps the place in the buffer.
        while (link.decoder.next(link.frame))
            if (!handle(link.frame, control)) return false;
        if (link.decoder.error() != wire::FrameError::None) {
            wire::Goodbye g;
            g.reason = wire::GoodbyeReason::ProtocolError;
            (void)send(g, control);
            // Set after the GOODBYE, since a failed write would have put its own reason into end_.
            end_ = SessionEnd::ProtocolError;
            return false;
        }
        if (used >= r.bytes) return true;
        used += link.decoder.feed(std::span(buffer.data() + used, r.bytes - used));
    }
}

bool DeviceSession::handshake() {
    // One fixed deadline for the whole HELLO: a client that sends it byte by byte gains no extra
    // time.
    const auto deadline = Clock::now() + std::chrono::milliseconds(handshakeTimeoutMs.load());
    std::vector<uint8_t> buffer(4096);
    while (!stop_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            end_ = SessionEnd::Silent;
            return false;
        }
        // Waits at most 100 ms at a time, so that stop() is noticed long before the deadline.
        const transport::ReadResult r =
            data_.stream->read(buffer, static_cast<int>(std::min<int64_t>(left, 100)));
        if (r.timedOut()) continue;
        if (!r.hasData()) {
            end_ = SessionEnd::ClientLeft;
            return false;
        }
        size_t used = 0;
        while (used < r.bytes) {
            used += data_.decoder.feed(std::span(buffer.data() + used, r.bytes - used));
            if (data_.decoder.error() != wire::FrameError::None) {
                end_ = SessionEnd::ProtocolError;
                return false;
            }
            // No whole frame yet: feed the rest of this read, or go back for another one.
            if (!data_.decoder.next(data_.frame)) continue;
            const auto hello = data_.frame.type == static_cast<uint8_t>(wire::MessageType::Hello)
                                   ? wire::Hello::Decode(data_.frame.payload)
                                   : std::nullopt;
            // Bytes left over after HELLO in the same read mean the client did not wait for
            // IDENTIFY.
            if (!hello || used != r.bytes) {
                // Only HELLO may come first, and nothing before our answer.
                end_ = SessionEnd::ProtocolError;
                return false;
            }
            lastReceived_ = Clock::now();
            wire::DeviceStatus status;
            status.statusFlags = device_.statusFlags();
            // IDENTIFY has to be the first answer; the && stops at the first write that fails.
            return send(identify()) && send(status) && send(wire::PanelReset{});
        }
    }
    end_ = SessionEnd::Stopped;
    return false;
}

SessionEnd DeviceSession::run() {
    connectedAt_ = lastReceived_ = lastSent_ = Clock::now();
    if (!handshake()) return end_;
    if (device_.faults().stall) {
        // Says nothing more and answers nothing, until the client goes.
        std::vector<uint8_t> sink(4096);
        // Neither the keep-alive check nor the other fault switches run in here; the loop ends
        // when the client goes or stop() is called.
        while (!stop_) {
            const transport::ReadResult r = data_.stream->read(sink, 100);
            if (!r.hasData() && !r.timedOut()) return SessionEnd::ClientLeft;
        }
        return SessionEnd::Stopped;
    }
    while (!stop_) {
        const bool busy = device_.measuring() || !uploads_.empty();
        // A flood does not wait for the client between turns: the link alone sets its pace.
        const bool flooding = device_.measuring() && device_.faults().floodRecords != 0;
        // The read doubles as the loop's pause: up to 20 ms when idle, 2 ms while measuring or
        // uploading so data keeps flowing, none in a flood.
        if (!pump(data_, false, flooding ? 0 : busy ? 2 : 20)) return end_;
        // One control connection at a time; once it has gone, a later turn can accept another.
        // accept(0) does not hold up the data link.
        if (!control_ && controlListener_) {
            transport::StreamResult c = controlListener_->accept(0);
            if (c.ok()) {
                control_ = std::make_unique<Link>();
                control_->owned = std::move(c.stream);
                // stream points into owned, so both have to live and go together in the same Link.
                control_->stream = control_->owned.get();
                control_->decoder.setKnownTypes(wire::TypesAcceptedBy(wire::Side::Device));
            }
        }
        if (control_ && !pump(*control_, true, 0)) return end_;
        if (!periodic(Clock::now())) return end_;
    }
    return SessionEnd::Stopped;
}

bool DeviceSession::handle(const wire::Frame& frame, bool control) {
    const auto message = wire::DecodeMessage(frame);
    if (!message) {
        end_ = SessionEnd::ProtocolError;
        return false;
    }
    if (const auto* hello = std::get_if<wire::Hello>(&*message)) {
        (void)hello;
        // The data link had its HELLO in handshake(), so a second one is an error. On the control
        // connection it is accepted while sendSequence is 0, that is, before anything was sent
        // there. Testing control first keeps control_ from being used when it is null.
        if (!control || control_->sendSequence != 0) {
            end_ = SessionEnd::ProtocolError;
            return false;
        }
        return send(identify(), true);
    }
    if (const auto* ping = std::get_if<wire::Ping>(&*message))
        return send(wire::Pong{ping->token}, control);
    if (std::holds_alternative<wire::Pong>(*message)) return true;
    if (std::holds_alternative<wire::Goodbye>(*message)) {
        end_ = SessionEnd::ClientLeft;
        return false;
    }
    if (const auto* r = std::get_if<wire::Request>(&*message)) return onRequest(*r, control);
    if (const auto* d = std::get_if<wire::SendData>(&*message)) return onSendData(*d);
    if (const auto* c = std::get_if<wire::Cancel>(&*message)) {
        for (auto it = uploads_.begin(); it != uploads_.end(); ++it) {
            if (it->requestId != c->requestId) continue;
            // Moved out before the erase, because the answer still needs its id, byte count and
            // link.
            const Upload up = std::move(*it);
            uploads_.erase(it);
            return done(up.requestId, HRESULT_FROM_WIN32(win32::ERROR_CANCELLED),
                        static_cast<uint32_t>(up.sent), up.control);
        }
        // A transfer from the client is dropped with what has arrived; pieces still on their way
        // find no entry in onSendData() and are ignored.
        if (const auto in = incoming_.find(c->requestId); in != incoming_.end()) {
            const uint32_t got = in->second.received;
            incoming_.erase(in);
            return done(c->requestId, HRESULT_FROM_WIN32(win32::ERROR_CANCELLED), got, false);
        }
        return true; // unknown or finished: nothing to do
    }
    if (const auto* s = std::get_if<wire::ScreenInterval>(&*message)) {
        // A negative interval turns the LCD images off, as periodic() tests for >= 0.
        screenIntervalMs_ = s->intervalMs;
        nextScreen_ = Clock::now();
        // Forgets which screen the client has, so an unchanged panel is sent again unless its
        // revision is itself 0.
        screenRevisionSent_ = 0;
        return true;
    }
    end_ = SessionEnd::ProtocolError; // a message only a device sends
    return false;
}

bool DeviceSession::onRequest(const wire::Request& r, bool control) {
    const auto now = Clock::now();
    switch (r.command) {
    case wire::RequestCommand::DeviceCommand:
        return done(r.requestId, S_OK, 0, control);
    case wire::RequestCommand::MeasurementRun: {
        wire::DeviceStatus status;
        if (r.kind == 1) {
            const bool was = device_.measuring();
            // Starting a measurement that already runs changes nothing: the stream keeps its
            // position and the answer carries flag 0.
            if (!was) {
                // The flood streams what the memory held before the start.
                std::vector<CAPTURE_RECORD> flood;
                if (device_.faults().floodRecords != 0)
                    flood.assign(device_.memory().begin(), device_.memory().end());
                device_.startMeasurement(now);
                // Loaded after the start, so that the saved records are what the memory holds when
                // the flood reads it.
                if (!flood.empty()) device_.loadMemory(std::move(flood));
                // Records and counts of an earlier run must not leak into this one: stream()
                // derives the flood's progress and the packet faults from packets_, and the client
                // follows streamPosition_ from 0.
                backlog_.clear();
                streamPosition_ = 0;
                packets_ = 0;
                nextValues_ = now + kValuesEvery;
            }
            status.statusFlags = device_.statusFlags();
            // Flag 1: the run started and the program should fetch the setup it runs by.
            return done(r.requestId, S_OK, 0, control, was ? 0 : 1) && send(status);
        }
        if (r.kind == 0) {
            if (device_.measuring()) {
                // The first pass sends what was measured up to now while the measurement still
                // runs, the second what the device yields once stopped. Both precede the answer to
                // the request.
                if (!stream(now)) return false;
                device_.stopMeasurement(now);
                if (!stream(now)) return false;
            }
            status.statusFlags = device_.statusFlags();
            wire::DeviceValues values;
            values.kind = wire::kDeviceValuesMeasurement;
            for (const auto& [key, value] : device_.deviceValues(now))
                values.items.push_back({key, value});
            return done(r.requestId, S_OK, 0, control) && send(values) && send(status);
        }
        return done(r.requestId, E_INVALIDARG, 0, control);
    }
    case wire::RequestCommand::Receive: {
        std::vector<uint8_t> data;
        if (IsSetupKind(r.kind))
            data = device_.setupBlock(r.kind);
        else if (IsUploadKind(r.kind))
            data = device_.uploadPart(r.kind);
        else
            return done(r.requestId, E_INVALIDARG, 0, control);
        // The part is fetched whole at the time of the request and waits behind earlier uploads;
        // the call below may therefore still be serving another request.
        Upload up;
        up.requestId = r.requestId;
        up.capacity = r.length;
        up.control = control;
        up.data = std::move(data);
        uploads_.push_back(std::move(up));
        return continueUploads();
    }
    case wire::RequestCommand::Send:
        // A valid SEND gets no answer yet: onSendData() gives it when the last byte is in. An id
        // already in use is refused, as its entry would be overwritten.
        if (!IsSetupKind(r.kind) || r.length == 0 || r.length > kMaxSendLength ||
            incoming_.count(r.requestId) != 0)
            return done(r.requestId, E_INVALIDARG, 0, control);
        incoming_[r.requestId] = Incoming{r.kind, r.length, {}, 0};
        return true;
    case wire::RequestCommand::FourWordCommand: {
        // kind serves as the first word of the clock command: March 2024 arrives as 2024 | 3 << 16
        // = 0x000307E8.
        const uint32_t words[4] = {r.kind, r.word1, r.word2, r.word3};
        return done(r.requestId, device_.setClock(words, now) ? S_OK : E_INVALIDARG, 0, control);
    }
    case wire::RequestCommand::StatusQuery: {
        if (r.kind != 0x202) return done(r.requestId, E_INVALIDARG, 0, control);
        const uint32_t code = device_.faults().statusErrorCode;
        // The query itself succeeds even when it reports an error; flag 1 says that code holds
        // one.
        return done(r.requestId, S_OK, 0, control, code != 0 ? 1 : 0, code);
    }
    case wire::RequestCommand::KeyPress:
        device_.panel().key(static_cast<uint8_t>(r.kind), r.word1 != 0);
        return done(r.requestId, S_OK, 0, control);
    }
    return done(r.requestId, E_INVALIDARG, 0, control);
}

bool DeviceSession::onSendData(const wire::SendData& d) {
    const auto it = incoming_.find(d.requestId);
    if (it == incoming_.end()) return true; // cancelled: the rest of its data is ignored
    Incoming& in = it->second;
    // Pieces must follow each other without gap or overlap and stay within the announced length:
    // with 60 of 100 bytes in, a piece must start at 60 and hold at most 40. The 64-bit sum cannot
    // wrap around.
    if (d.offset != in.received || uint64_t{in.received} + d.data.size() > in.length) {
        end_ = SessionEnd::ProtocolError;
        return false;
    }
    in.data.insert(in.data.end(), d.data.begin(), d.data.end());
    in.received += static_cast<uint32_t>(d.data.size());
    if (in.received < in.length) return true;
    const bool ok = device_.acceptSetupBlock(in.kind, in.data);
    // Copied first, because the erase destroys the entry that in and it refer to.
    const uint32_t id = it->first, length = in.length;
    incoming_.erase(it);
    return done(id, ok ? S_OK : E_INVALIDARG, length, false);
}

// Serves just the oldest upload, so parts go out one after another in the order requested. A 300
// KiB part with enough room sends 256 KiB in one call, then 44 KiB and its RequestDone in the
// next. An empty part is answered at once with 0 bytes.
bool DeviceSession::continueUploads() {
    if (uploads_.empty()) return true;
    Upload& up = uploads_.front();
    const size_t limit = std::min<size_t>(up.data.size(), up.capacity);
    for (size_t n = 0; n < kPiecesPerTurn && up.sent < limit; ++n) {
        const size_t piece = std::min(kDataPiece, limit - up.sent);
        wire::RequestData d;
        d.requestId = up.requestId;
        d.offset = static_cast<uint32_t>(up.sent);
        d.data = std::span(up.data.data() + up.sent, piece);
        if (!send(d, up.control)) return false;
        up.sent += piece;
        {
            wire::RequestProgress p;
            p.requestId = up.requestId;
            p.done = static_cast<uint32_t>(up.sent);
            // The total is the part's full size, even when the request has room for less; done
            // then stops short of it.
            p.total = static_cast<uint32_t>(up.data.size());
            if (!send(p, up.control)) return false;
        }
    }
    if (up.sent < limit) return true;
    // A part larger than the request's room is cut there and fails: a cut capture must not
    // pass for a whole one.
    const HRESULT hr =
        up.data.size() > up.capacity ? HRESULT_FROM_WIN32(win32::ERROR_MORE_DATA) : S_OK;
    // up refers to the first element, which the erase removes.
    const Upload finished = std::move(up);
    uploads_.erase(uploads_.begin());
    return done(finished.requestId, hr, static_cast<uint32_t>(finished.sent), finished.control);
}

// Collects new records in the backlog and sends up to kPacketsPerTurn packets from it; what is
// left waits for the next call.
bool DeviceSession::stream(Clock::time_point now) {
    const FaultSwitches& faults = device_.faults();
    produced_.clear();
    if (faults.floodRecords != 0) {
        // The bench's flood: a turn's worth of the capture memory whenever the last one went
        // out, until floodRecords were sent. Every packet but the last is full, so the packets
        // made so far tell where the flood stands.
        const std::span<const CAPTURE_RECORD> memory = device_.memory();
        const uint64_t sent = packets_ * kRecordsPerPacket;
        if (backlog_.empty() && !memory.empty() && sent < faults.floodRecords) {
            // With floodRecords = 20000 the first pass takes 16384 records. The second takes 3616,
            // as 14 full packets and one of 32, after which packets_ is 79 and 79 * 256 = 20224
            // ends the flood.
            const uint64_t n =
                std::min<uint64_t>(kPacketsPerTurn * kRecordsPerPacket, faults.floodRecords - sent);
            for (uint64_t i = 0; i < n; ++i)
                produced_.push_back(memory[(sent + i) % memory.size()]);
        }
    } else {
        device_.produce(now, produced_);
    }
    backlog_.insert(backlog_.end(), produced_.begin(), produced_.end());
    if (backlog_.size() > kMaxBacklogRecords) {
        // The link cannot keep up: the oldest records are lost, the positions jump.
        const size_t drop = backlog_.size() - kMaxBacklogRecords;
        backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<ptrdiff_t>(drop));
        // The position moves on as if the dropped records had been sent: 100 records of 32 bytes
        // add 3200, modulo 65536. Without this the client could not see the gap.
        streamPosition_ = static_cast<uint16_t>(streamPosition_ + drop * sizeof(CAPTURE_RECORD));
        device_.countLostPacket();
    }
    std::vector<uint8_t> bytes;
    for (size_t p = 0; p < kPacketsPerTurn && !backlog_.empty(); ++p) {
        const size_t n = std::min(kRecordsPerPacket, backlog_.size());
        bytes.resize(n * sizeof(CAPTURE_RECORD));
        // Copied one by one, since a deque does not keep its elements in one contiguous block.
        for (size_t i = 0; i < n; ++i)
            std::memcpy(bytes.data() + i * sizeof(CAPTURE_RECORD), &backlog_[i],
                        sizeof(CAPTURE_RECORD));
        backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<ptrdiff_t>(n));
        ++packets_;
        if (faults.dropEveryNthPacket != 0 && packets_ % faults.dropEveryNthPacket == 0) {
            device_.countLostPacket();
        } else {
            wire::MonitorData m;
            m.streamPosition = streamPosition_;
            m.records = bytes;
            if (!send(m)) return false;
        }
        // Advances for a withheld packet too, which is what makes it show as a gap. A full packet
        // adds 8192, so eight of them bring the position back to where it was.
        streamPosition_ = static_cast<uint16_t>(streamPosition_ + bytes.size());
        if (faults.closeAfterPackets != 0 && packets_ >= faults.closeAfterPackets) {
            end_ = SessionEnd::FaultClosed;
            return false;
        }
    }
    return true;
}

// The timed part of each turn. The checks that end the session come first, so nothing more is sent
// to a client that is already given up.
bool DeviceSession::periodic(Clock::time_point now) {
    const auto keepAlive = std::chrono::milliseconds(keepAliveMs_);
    if (now - lastReceived_ > 3 * keepAlive) {
        end_ = SessionEnd::Silent;
        return false;
    }
    const FaultSwitches& faults = device_.faults();
    // Counted from the start of run(), so the time the handshake took is included.
    if (faults.closeAfterSeconds != 0 &&
        now - connectedAt_ >= std::chrono::seconds(faults.closeAfterSeconds)) {
        end_ = SessionEnd::FaultClosed;
        return false;
    }
    // Any frame sent on either link puts the next PING off, so a busy stream needs none. When one
    // is due, both links get it, each with its own token.
    if (now - lastSent_ >= keepAlive) {
        if (!send(wire::Ping{pingToken_++})) return false;
        if (control_ && !send(wire::Ping{pingToken_++}, true)) return false;
    }
    if (device_.measuring()) {
        if (!stream(now)) return false;
        if (now >= nextValues_) {
            // Reckoned from now and not from the missed time, so a delayed turn is not followed by
            // a burst of values.
            nextValues_ = now + kValuesEvery;
            wire::DeviceValues values;
            values.kind = wire::kDeviceValuesMeasurement;
            for (const auto& [key, value] : device_.deviceValues(now))
                values.items.push_back({key, value});
            if (!send(values)) return false;
        }
    }
    if (!continueUploads()) return false;
    if (screenIntervalMs_ >= 0 && now >= nextScreen_) {
        // An interval of 0 ms gives an image at most every 50 ms, one of 200 ms stays 200 ms.
        nextScreen_ = now + std::max<std::chrono::milliseconds>(
                                std::chrono::milliseconds(screenIntervalMs_), kMinScreenGap);
        device_.refreshPanel(true, now);
        // The panel is refreshed each time, but rendered and sent just when its revision differs
        // from the last one sent.
        if (device_.panel().revision() != screenRevisionSent_) {
            // The message merely views this buffer, so it has to stay unchanged until send()
            // returns; one per thread keeps sessions on different threads apart.
            static thread_local uint8_t image[kLcdImageSize];
            device_.panel().render(image);
            screenRevisionSent_ = device_.panel().revision();
            wire::ScreenImage s;
            s.image = std::span<const uint8_t>(image, kLcdImageSize);
            if (!send(s)) return false;
        }
    }
    return true;
}

} // namespace quibran::emu
