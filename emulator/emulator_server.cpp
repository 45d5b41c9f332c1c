#include "emulator/emulator_server.h"

#include "remote/transport/serial.h"
#include "remote/transport/tcp.h"
#include "remote/transport/usb_registry.h"
#include "remote/wire/messages.h"

#include <chrono>

namespace quibran::emu {

namespace {

// Tells a second client that the analyzer is taken, then drops it.
void SendBusy(transport::Stream& stream) {
    wire::Goodbye g;
    g.reason = wire::GoodbyeReason::DeviceBusy;
    const std::vector<uint8_t> frame = wire::EncodeMessage(g, 0);
    (void)stream.writeAll(frame, 500);
    stream.shutdown();
}

const std::string kNoPath;

constexpr auto kBusyGrace = std::chrono::milliseconds(200);

} // namespace

EmulatorServer::EmulatorServer(ServerOptions options)
    : options_(std::move(options)), device_(options_.identity, options_.scenario, options_.faults) {
}

EmulatorServer::~EmulatorServer() {
    stop();
}

HRESULT EmulatorServer::start() {
    if (options_.tcpPort) {
        transport::ListenResult r = transport::ListenTcp(options_.bindAddress, *options_.tcpPort);
        if (!r.ok()) return r.hr;
        tcp_ = std::move(r.listener);
        if (options_.controlPort) {
            transport::ListenResult c =
                transport::ListenTcp(options_.bindAddress, *options_.controlPort);
            if (!c.ok()) return c.hr;
            control_ = std::move(c.listener);
        }
    }
    if (options_.usbSerial) {
        transport::ListenResult r = transport::ListenUsb(*options_.usbSerial);
        if (!r.ok()) return r.hr;
        usb_ = std::move(r.listener);
    }
    if (options_.pty) {
        transport::PtyPair p = transport::OpenPtyPair();
        if (FAILED(p.hr)) return p.hr;
        pty_ = std::move(p.master);
        ptyPath_ = p.slavePath;
    }
    stop_ = false;
    thread_ = std::thread([this] { serve(); });
    return S_OK;
}

void EmulatorServer::stop() {
    stop_ = true;
    {
        std::lock_guard lock(currentMutex_);
        if (DeviceSession* s = current_.load()) s->stop();
    }
    if (tcp_) tcp_->shutdown();
    if (control_) control_->shutdown();
    if (usb_) usb_->shutdown();
    if (thread_.joinable()) thread_.join();
    // Nobody is served any more: the ports close and the USB device leaves the registry, so a
    // client finds no analyzer instead of one that takes the connection and never answers.
    tcp_.reset();
    control_.reset();
    usb_.reset();
}

uint16_t EmulatorServer::tcpPort() const {
    return tcp_ ? tcp_->port() : 0;
}

uint16_t EmulatorServer::controlPort() const {
    return control_ ? control_->port() : 0;
}

const std::string& EmulatorServer::usbPath() const {
    return usb_ ? usb_->path() : kNoPath;
}

void EmulatorServer::withDevice(const std::function<void(VirtualAnalyzer&)>& f) {
    std::lock_guard lock(deviceMutex_);
    f(device_);
}

void EmulatorServer::serveOne(transport::StreamPtr stream, transport::Listener* control) {
    transport::Stream& link = stream ? *stream : *pty_;
    std::lock_guard device(deviceMutex_);
    DeviceSession session(device_, link, control);
    {
        std::lock_guard lock(currentMutex_);
        current_ = &session;
        if (stop_) session.stop();
    }
    const SessionEnd end = session.run();
    {
        std::lock_guard lock(currentMutex_);
        current_ = nullptr;
    }
    if (stream) stream->shutdown();
    lastEnd_ = end;
    ++sessionsEnded_;
}

void EmulatorServer::serve() {
    // One session at a time runs on its own thread, so that the server can turn away a
    // second client while the first is served.
    std::thread session;
    std::atomic<bool> sessionRunning{false};
    auto startSession = [&](transport::StreamPtr stream, transport::Listener* control) {
        if (session.joinable()) session.join();
        sessionRunning = true;
        session = std::thread([this, &sessionRunning, s = std::move(stream), control]() mutable {
            serveOne(std::move(s), control);
            sessionRunning = false;
        });
    };
    while (!stop_) {
        bool accepted = false;
        for (transport::Listener* l : {tcp_.get(), usb_.get()}) {
            if (!l) continue;
            transport::StreamResult r = l->accept(accepted ? 0 : 20);
            if (!r.ok()) continue;
            accepted = true;
            // A client that closed at once (the probe of a USB listing) may still be on its
            // way out: it gets a moment before the newcomer is told the analyzer is busy.
            const auto grace = std::chrono::steady_clock::now() + kBusyGrace;
            while (sessionRunning && std::chrono::steady_clock::now() < grace)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (sessionRunning)
                SendBusy(*r.stream);
            else
                startSession(std::move(r.stream), l == tcp_.get() ? control_.get() : nullptr);
        }
        if (pty_ && !sessionRunning && !stop_) startSession(nullptr, nullptr);
        if (!tcp_ && !usb_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    {
        std::lock_guard lock(currentMutex_);
        if (DeviceSession* s = current_.load()) s->stop();
    }
    if (session.joinable()) session.join();
}

} // namespace quibran::emu
