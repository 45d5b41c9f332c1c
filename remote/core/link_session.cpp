#include "remote/core/link_session.h"

#include <algorithm>
#include <cstring>
#include <variant>

namespace quibran::rmt {

namespace {

constexpr int kWriteTimeoutMs = 5000;
constexpr int kReadPollMs = 200;
constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kSendChunk = 64 * 1024;
constexpr uint32_t kMaxSendBytes = 16u << 20;

LinkSession::Clock::rep Now() {
    return LinkSession::Clock::now().time_since_epoch().count();
}

// The requests that control the device go on the control connection when there is one.
bool IsControl(int32_t command) {
    return command == kCmdDeviceCommand || command == kCmdMeasurement || command == kCmdFourWord ||
           command == kCmdStatusQuery || command == kCmdKeyPress;
}

} // namespace

LinkSession::LinkSession(SessionOwner& owner, transport::DeviceLink link)
    : owner_(owner), link_(std::move(link)) {
    dataIn_.decoder.setKnownTypes(wire::TypesAcceptedBy(wire::Side::Client));
    controlIn_.decoder.setKnownTypes(wire::TypesAcceptedBy(wire::Side::Client));
    controlIn_.control = true;
    lastReceived_ = Now();
    lastSent_ = Now();
}

LinkSession::~LinkSession() {
    stop();
}

HRESULT LinkSession::writeFrame(uint8_t type, std::span<const uint8_t> payload, bool control) {
    if (broken_) return brokenReason_.load();
    const bool onControl = control && link_.control != nullptr;
    HRESULT hr;
    {
        std::lock_guard lock(writeMutex_);
        writeBuffer_.clear();
        uint32_t& sequence = onControl ? controlSequence_ : sendSequence_;
        wire::AppendFrame(writeBuffer_, type, sequence++, payload);
        transport::Stream& stream = onControl ? *link_.control : *link_.data;
        hr = stream.writeAll(writeBuffer_, kWriteTimeoutMs);
    }
    if (FAILED(hr)) {
        breakLink(hr);
        return hr;
    }
    lastSent_ = Now();
    return S_OK;
}

HRESULT LinkSession::handshakeOn(transport::Stream& stream, Incoming& in, bool control,
                                 int timeoutMs, wire::Identify& identify) {
    wire::Hello hello;
    hello.name = "libquibranrmt";
    if (const HRESULT hr =
            writeFrame(static_cast<uint8_t>(wire::MessageType::Hello), hello.Encode(), control);
        FAILED(hr))
        return hr;

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> buffer(kReadChunk);
    wire::Frame frame;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return HRESULT_FROM_WIN32(win32::WAIT_TIMEOUT);
        const transport::ReadResult r = stream.read(buffer, static_cast<int>(left.count()));
        if (r.timedOut()) continue;
        if (r.closed()) return HRESULT_FROM_WIN32(win32::WSAECONNRESET);
        if (r.failed()) return r.hr;
        size_t used = 0;
        while (used < r.bytes) {
            used += in.decoder.feed(std::span(buffer.data() + used, r.bytes - used));
            if (in.decoder.error() != wire::FrameError::None) return kProtocolError;
            if (!in.decoder.next(frame)) continue;
            if (frame.type == static_cast<uint8_t>(wire::MessageType::Goodbye)) {
                // The analyzer serves another client (or refuses us for another reason).
                const auto bye = wire::Goodbye::Decode(frame.payload);
                if (bye && bye->reason == wire::GoodbyeReason::DeviceBusy) return kDeviceBusy;
                return HRESULT_FROM_WIN32(win32::WSAECONNRESET);
            }
            if (frame.type != static_cast<uint8_t>(wire::MessageType::Identify))
                return kProtocolError; // the device speaks first with IDENTIFY
            const auto id = wire::Identify::Decode(frame.payload);
            if (!id) return kProtocolError;
            identify = *id;
            in.leftover.assign(buffer.begin() + static_cast<ptrdiff_t>(used),
                               buffer.begin() + static_cast<ptrdiff_t>(r.bytes));
            lastReceived_ = Now();
            return S_OK;
        }
    }
}

HRESULT LinkSession::handshake(int timeoutMs, wire::Identify& identify) {
    HRESULT hr = handshakeOn(*link_.data, dataIn_, false, timeoutMs, identify);
    if (FAILED(hr)) return hr;
    if (link_.control) {
        wire::Identify second;
        hr = handshakeOn(*link_.control, controlIn_, true, timeoutMs, second);
        if (FAILED(hr)) return hr;
    }
    deviceMaxPayload_ = std::min<uint32_t>(identify.maxPayload, wire::kMaxPayload);
    keepAlive_ = std::chrono::milliseconds(identify.keepAliveMs);
    return S_OK;
}

void LinkSession::start() {
    reader_ = std::thread([this] { readLoop(*link_.data, dataIn_); });
    if (link_.control)
        controlReader_ = std::thread([this] { readLoop(*link_.control, controlIn_); });
}

void LinkSession::stop() {
    if (link_.data) link_.data->shutdown();
    if (link_.control) link_.control->shutdown();
    if (reader_.joinable()) reader_.join();
    if (controlReader_.joinable()) controlReader_.join();
}

void LinkSession::breakLink(HRESULT why) {
    if (broken_.exchange(true)) return;
    brokenReason_ = why;
    if (link_.data) link_.data->shutdown();
    if (link_.control) link_.control->shutdown();
    owner_.sessionBroken();
}

void LinkSession::readLoop(transport::Stream& stream, Incoming& in) {
    tLinkThreadOwner = &owner_;
    if (!in.leftover.empty()) {
        const std::vector<uint8_t> first = std::move(in.leftover);
        if (!consume(in, first)) return;
    }
    std::vector<uint8_t> buffer(kReadChunk);
    while (!broken_) {
        const transport::ReadResult r = stream.read(buffer, kReadPollMs);
        if (r.timedOut()) continue;
        if (r.closed()) {
            breakLink(HRESULT_FROM_WIN32(win32::WSAECONNRESET));
            return;
        }
        if (r.failed()) {
            breakLink(r.hr);
            return;
        }
        lastReceived_ = Now();
        if (!consume(in, std::span(buffer.data(), r.bytes))) return;
    }
}

bool LinkSession::consume(Incoming& in, std::span<const uint8_t> bytes) {
    size_t used = 0;
    for (;;) {
        while (in.decoder.next(in.frame)) {
            handle(in.frame, in.control);
            if (broken_) return false;
        }
        if (in.decoder.error() != wire::FrameError::None) {
            breakLink(kProtocolError);
            return false;
        }
        if (used >= bytes.size()) return true;
        const size_t n = in.decoder.feed(bytes.subspan(used));
        if (n == 0 && in.decoder.error() == wire::FrameError::None) {
            breakLink(kProtocolError); // a decoder that takes nothing and holds no frame
            return false;
        }
        used += n;
    }
}

void LinkSession::handle(const wire::Frame& frame, bool control) {
    const auto message = wire::DecodeMessage(frame);
    if (!message) {
        breakLink(kProtocolError);
        return;
    }
    IZXRemoteCallback* cb = owner_.callback();
    if (const auto* m = std::get_if<wire::MonitorData>(&*message)) {
        if (cb)
            cb->OnMonitorData(m->streamPosition, m->records.data(),
                              static_cast<uint32_t>(m->records.size()));
    } else if (const auto* m = std::get_if<wire::RequestData>(&*message)) {
        onRequestData(*m);
    } else if (const auto* m = std::get_if<wire::RequestProgress>(&*message)) {
        onRequestProgress(*m);
    } else if (const auto* m = std::get_if<wire::RequestDone>(&*message)) {
        onRequestDone(*m);
    } else if (const auto* m = std::get_if<wire::DeviceStatus>(&*message)) {
        owner_.storeDeviceStatus(m->statusFlags);
        if (cb) cb->OnDeviceStatus(m->statusFlags);
    } else if (std::holds_alternative<wire::DeviceValues>(*message)) {
        // The items go on as they stand on the wire: 6 bytes each after the 8-byte head.
        const auto& values = std::get<wire::DeviceValues>(*message);
        if (cb)
            cb->OnDeviceValues(values.kind, frame.payload.data() + 8,
                               static_cast<uint32_t>(frame.payload.size() - 8));
    } else if (const auto* m = std::get_if<wire::ScreenImage>(&*message)) {
        owner_.storeScreenImage(m->image);
        if (cb) cb->OnScreenUpdated();
    } else if (std::holds_alternative<wire::PanelReset>(*message)) {
        if (cb) cb->OnPanelReset();
    } else if (const auto* m = std::get_if<wire::Ping>(&*message)) {
        const wire::Pong pong{m->token};
        (void)writeFrame(static_cast<uint8_t>(wire::MessageType::Pong), pong.Encode(), control);
    } else if (std::holds_alternative<wire::Pong>(*message)) {
        // Keep-alive answered; lastReceived_ was updated by the read.
    } else if (std::holds_alternative<wire::Goodbye>(*message)) {
        breakLink(HRESULT_FROM_WIN32(win32::WSAECONNRESET));
    } else {
        breakLink(kProtocolError); // IDENTIFY again, or a client-side message
    }
}

std::shared_ptr<LinkSession::InFlight> LinkSession::find(uint32_t id) {
    std::lock_guard lock(tableMutex_);
    const auto it = inFlight_.find(id);
    return it == inFlight_.end() ? nullptr : it->second;
}

std::shared_ptr<LinkSession::InFlight> LinkSession::take(uint32_t id) {
    std::lock_guard lock(tableMutex_);
    const auto it = inFlight_.find(id);
    if (it == inFlight_.end()) return nullptr;
    auto entry = std::move(it->second);
    inFlight_.erase(it);
    return entry;
}

void LinkSession::complete(const std::shared_ptr<InFlight>& entry, HRESULT hr,
                           const wire::RequestDone* done) {
    RemoteRequestObject* request = entry->request;
    {
        std::lock_guard lock(entry->deliver);
        if (entry->finished) return;
        entry->finished = true;
        request->hrResult = hr;
        request->cbDone = entry->received;
        if (done) {
            switch (request->nCommand) {
            case kCmdStatusQuery:
                request->pBuffer = done->resultFlag;
                request->cbBuffer = done->resultCode;
                break;
            case kCmdMeasurement:
                request->pBuffer = done->resultFlag;
                break;
            case kCmdSend:
                request->cbDone = done->bytesDone;
                break;
            default:
                break;
            }
        }
    }
    if (IZXRemoteCallback* cb = owner_.callback()) cb->OnRequestCompleted(request);
    request->Release();
}

void LinkSession::onRequestData(const wire::RequestData& m) {
    const auto entry = find(m.requestId);
    if (!entry) return; // a request cancelled here while its data was on the way
    HRESULT stop = S_OK;
    {
        std::lock_guard lock(entry->deliver);
        if (entry->finished) return;
        RemoteRequestObject* request = entry->request;
        if (request->nCommand != kCmdReceive || m.offset != entry->received) {
            stop = kProtocolError;
        } else if (request->pBuffer != 0) {
            if (uint64_t{m.offset} + m.data.size() > request->cbBuffer) {
                stop = kProtocolError; // more than the request has room for
            } else {
                std::memcpy(reinterpret_cast<uint8_t*>(request->pBuffer) + m.offset, m.data.data(),
                            m.data.size());
                entry->received += static_cast<uint32_t>(m.data.size());
            }
        } else if (IZXRemoteCallback* cb = owner_.callback()) {
            int32_t bytes = static_cast<int32_t>(m.data.size());
            const HRESULT hr = cb->OnRequestData(request, 0, m.data.data(), &bytes);
            entry->received += static_cast<uint32_t>(m.data.size());
            if (FAILED(hr)) stop = hr;
        } else {
            entry->received += static_cast<uint32_t>(m.data.size());
        }
    }
    if (stop == kProtocolError) {
        breakLink(kProtocolError);
    } else if (FAILED(stop)) {
        // The receiver refused the data (a file that cannot be written): the device stops,
        // the request ends with the receiver's status.
        if (auto taken = take(m.requestId)) {
            (void)send(wire::Cancel{m.requestId});
            complete(taken, stop, nullptr);
        }
    }
}

void LinkSession::onRequestProgress(const wire::RequestProgress& m) {
    const auto entry = find(m.requestId);
    if (!entry) return;
    std::lock_guard lock(entry->deliver);
    if (entry->finished) return;
    if (IZXRemoteCallback* cb = owner_.callback())
        cb->OnRequestProgress(entry->request, m.done, m.total);
}

void LinkSession::onRequestDone(const wire::RequestDone& m) {
    if (auto entry = take(m.requestId)) complete(entry, m.result, &m);
}

HRESULT LinkSession::begin(RemoteRequestObject* request) {
    // Everything is read from the request before it goes into the table: from then on the
    // reader may complete it at any time.
    wire::Request r;
    std::vector<uint8_t> data; // a send's bytes, taken now: the caller frees them at completion
    switch (request->nCommand) {
    case kCmdDeviceCommand:
        r.command = wire::RequestCommand::DeviceCommand;
        break;
    case kCmdMeasurement:
        r.command = wire::RequestCommand::MeasurementRun;
        break;
    case kCmdReceive:
        r.command = wire::RequestCommand::Receive;
        r.length = request->cbBuffer;
        break;
    case kCmdSend: {
        r.command = wire::RequestCommand::Send;
        r.length = request->cbBuffer;
        if (request->cbBuffer > kMaxSendBytes) return E_INVALIDARG;
        if (request->cbBuffer != 0 && request->pBuffer == 0) return E_POINTER;
        const auto* bytes = reinterpret_cast<const uint8_t*>(request->pBuffer);
        data.assign(bytes, bytes + request->cbBuffer);
        break;
    }
    case kCmdFourWord:
        r.command = wire::RequestCommand::FourWordCommand;
        r.word1 = static_cast<uint32_t>(request->pBuffer);
        r.word2 = request->cbBuffer;
        r.word3 = request->cbDone;
        break;
    case kCmdStatusQuery:
        r.command = wire::RequestCommand::StatusQuery;
        break;
    case kCmdKeyPress:
        r.command = wire::RequestCommand::KeyPress;
        r.word1 = static_cast<uint32_t>(request->pBuffer & 0xFF);
        break;
    default:
        return E_INVALIDARG;
    }
    r.kind = request->nKind;
    const bool control = IsControl(request->nCommand);
    request->cbDone = 0;

    auto entry = std::make_shared<InFlight>();
    entry->request = request;
    {
        std::lock_guard lock(tableMutex_);
        entry->id = nextId_++;
        if (nextId_ == 0) nextId_ = 1;
        inFlight_[entry->id] = entry;
    }
    r.requestId = entry->id;
    HRESULT hr = writeFrame(static_cast<uint8_t>(wire::MessageType::Request), r.Encode(), control);
    // The data of a send follows in pieces the device accepts.
    const size_t piece = std::min<size_t>(kSendChunk, deviceMaxPayload_ - 8);
    for (size_t offset = 0; offset < data.size() && SUCCEEDED(hr);) {
        const size_t n = std::min(piece, data.size() - offset);
        wire::SendData d;
        d.requestId = r.requestId;
        d.offset = static_cast<uint32_t>(offset);
        d.data = std::span(data.data() + offset, n);
        hr = writeFrame(static_cast<uint8_t>(wire::MessageType::SendData), d.Encode());
        offset += n;
    }
    // Not started, or started on a link that just broke: the caller completes it, unless the
    // end of the link already did.
    if (FAILED(hr) && take(r.requestId)) return hr;
    return S_OK;
}

bool LinkSession::cancel(IZXRemoteRequest* request) {
    std::shared_ptr<InFlight> entry;
    {
        std::lock_guard lock(tableMutex_);
        for (auto it = inFlight_.begin(); it != inFlight_.end(); ++it) {
            if (it->second->request != request) continue;
            entry = std::move(it->second);
            inFlight_.erase(it);
            break;
        }
    }
    if (!entry) return false;
    (void)send(wire::Cancel{entry->id});
    complete(entry, HRESULT_FROM_WIN32(win32::ERROR_CANCELLED), nullptr);
    return true;
}

void LinkSession::failAll(HRESULT hr) {
    std::map<uint32_t, std::shared_ptr<InFlight>> all;
    {
        std::lock_guard lock(tableMutex_);
        all.swap(inFlight_);
    }
    for (auto& [id, entry] : all)
        complete(entry, hr, nullptr);
}

bool LinkSession::tick(Clock::time_point now) {
    if (broken_) return false;
    const auto ticks = now.time_since_epoch().count();
    const auto interval = std::chrono::duration_cast<Clock::duration>(keepAlive_).count();
    if (ticks - lastReceived_.load() > 3 * interval) {
        breakLink(HRESULT_FROM_WIN32(win32::WAIT_TIMEOUT));
        return false;
    }
    if (ticks - lastSent_.load() >= interval) {
        const wire::Ping ping{pingToken_++};
        (void)writeFrame(static_cast<uint8_t>(wire::MessageType::Ping), ping.Encode());
        if (link_.control)
            (void)writeFrame(static_cast<uint8_t>(wire::MessageType::Ping), ping.Encode(), true);
    }
    return !broken_;
}

void LinkSession::sayGoodbye(wire::GoodbyeReason reason) {
    wire::Goodbye g;
    g.reason = reason;
    (void)send(g);
}

} // namespace quibran::rmt
