// The pieces the end-to-end tests share: connection records for each transport, a remote
// object with a recording callback, the virtual analyzer on the transport a test asks for,
// and scoped changes of the timeouts and of the USB registry folder.
#pragma once

#include "quibranrmt/quibranrmt.h"

#include "emulator/device_session.h"
#include "emulator/emulator_server.h"
#include "remote/core/remote_object.h"
#include "remote/transport/transport_test_support.h"
#include "settings/settings_records.h"
#include "support/remote_callback.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace quibran::test {

using namespace std::chrono_literals;

inline constexpr const char* kEmuSerial = "ZX7100E0001";

/// Polls pred until it holds or the time is up (for state no callback announces).
template <class Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline ConnectionSettings TcpSettings(uint16_t port, std::optional<uint16_t> control = {}) {
    ConnectionSettings c = DefaultLiveConnection();
    c.method = kMethodLanConverter;
    SetField(c.host, "127.0.0.1");
    SetField(c.dataService, fmt::format("{}", port));
    if (control) SetField(c.controlService, fmt::format("{}", *control));
    return c;
}

inline ConnectionSettings SerialSettings(const std::string& tty) {
    ConnectionSettings c = DefaultLiveConnection();
    c.method = kMethodSerial;
    SetField(c.port, tty);
    c.bitRate = 115200;
    c.parity = kParityNone;
    c.flowControl = kFlowNone;
    return c;
}

inline ConnectionSettings UsbSettings(const std::string& serialNumber) {
    ConnectionSettings c = DefaultLiveConnection();
    c.method = kMethodUsb;
    SetField(c.serialNumber, serialNumber);
    return c;
}

/// A remote object with a recording callback, closed and released at the end; by then no
/// callback may have run on the test's thread.
struct Link {
    IZXRemote* remote = nullptr;
    RecordingCallback cb;

    explicit Link(const ConnectionSettings& settings) {
        EXPECT_EQ(ZXCreateRemote(&remote), S_OK);
        EXPECT_EQ(remote->SetConnection(&settings), S_OK);
        EXPECT_EQ(remote->SetCallback(&cb), S_OK);
    }
    ~Link() {
        if (remote) {
            remote->Close();
            remote->Release();
        }
        EXPECT_EQ(cb.locked([&] { return cb.callsOnOwnerThread; }), 0)
            << "a callback ran on the caller's thread";
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    /// Submits a request (the four words of command 8 are kind, buffer, size and word3).
    HRESULT submit(int32_t command, uint32_t kind = 0, uintptr_t buffer = 0, uint32_t size = 0,
                   uint32_t word3 = 0) {
        IZXRemoteRequest* r = nullptr;
        EXPECT_EQ(remote->CreateRequest(&r), S_OK);
        r->nCommand = command;
        r->nKind = kind;
        r->pBuffer = buffer;
        r->cbBuffer = size;
        r->cbDone = word3;
        const HRESULT hr = remote->Submit(r);
        r->Release();
        return hr;
    }
    HRESULT connect() {
        EXPECT_EQ(remote->Open(), S_OK);
        return connectAgain();
    }
    /// A connect on an object that is open already.
    HRESULT connectAgain() {
        const size_t before = count(kCmdConnect);
        EXPECT_EQ(submit(kCmdConnect), S_OK);
        Completion c;
        if (!cb.waitCompletion(kCmdConnect, c, before)) return E_FAIL;
        return c.hr;
    }
    size_t count(int32_t command) {
        return cb.locked([&] {
            size_t n = 0;
            for (const Completion& c : cb.completions)
                n += c.command == command;
            return n;
        });
    }
    /// Submits and waits for the completion.
    Completion run(int32_t command, uint32_t kind = 0, uintptr_t buffer = 0, uint32_t size = 0,
                   uint32_t word3 = 0) {
        const size_t before = count(command);
        EXPECT_EQ(submit(command, kind, buffer, size, word3), S_OK);
        Completion c;
        EXPECT_TRUE(cb.waitCompletion(command, c, before)) << "command " << command;
        return c;
    }
};

/// The transports the analyzer can be reached over.
enum class Transport { Tcp, TcpControl, Pty, Usb };

inline const char* TransportName(Transport t) {
    switch (t) {
    case Transport::Tcp:
        return "Tcp";
    case Transport::TcpControl:
        return "TcpControl";
    case Transport::Pty:
        return "Pty";
    case Transport::Usb:
        return "Usb";
    }
    return "";
}

/// The virtual analyzer listening on one transport. For USB the registry is a fresh folder
/// ($XDG_RUNTIME_DIR points there while the emulator lives).
class Emulator {
public:
    explicit Emulator(emu::ServerOptions o = {}, Transport t = Transport::Tcp) : transport_(t) {
        switch (t) {
        case Transport::Tcp:
            o.tcpPort = 0;
            break;
        case Transport::TcpControl:
            o.tcpPort = 0;
            o.controlPort = 0;
            break;
        case Transport::Pty:
            o.pty = true;
            break;
        case Transport::Usb:
            runtime_ = std::make_unique<TempDir>();
            runtimeEnv_ =
                std::make_unique<transport::test::ScopedRuntimeDir>(runtime_->path().string());
            o.usbSerial = o.identity.serialNumber;
            break;
        }
        server_ = std::make_unique<emu::EmulatorServer>(std::move(o));
        EXPECT_EQ(server_->start(), S_OK);
    }
    ~Emulator() {
        server_->stop();
        server_.reset(); // the registry's socket goes before its folder and the variable
    }

    emu::EmulatorServer& server() { return *server_; }
    ConnectionSettings settings() const {
        switch (transport_) {
        case Transport::Tcp:
            return TcpSettings(server_->tcpPort());
        case Transport::TcpControl:
            return TcpSettings(server_->tcpPort(), server_->controlPort());
        case Transport::Pty:
            return SerialSettings(server_->ptyPath());
        case Transport::Usb:
            break;
        }
        return UsbSettings(kEmuSerial);
    }
    /// Waits until n sessions have ended.
    bool waitSessionsEnded(uint64_t n, std::chrono::milliseconds timeout = 10s) {
        return WaitUntil([&] { return server_->sessionsEnded() >= n; }, timeout);
    }

private:
    Transport transport_;
    std::unique_ptr<TempDir> runtime_;
    std::unique_ptr<transport::test::ScopedRuntimeDir> runtimeEnv_;
    std::unique_ptr<emu::EmulatorServer> server_;
};

/// Whether a session ended because the client went: it said GOODBYE, or it closed while the
/// analyzer was still writing (right after the handshake, say), which the analyzer sees as a
/// failed write. Not a protocol error, not silence.
inline bool ClientWentAway(emu::SessionEnd end) {
    return end == emu::SessionEnd::ClientLeft || end == emu::SessionEnd::WriteFailed;
}

/// The library's connect timeout for one test.
class ScopedConnectTimeout {
public:
    explicit ScopedConnectTimeout(int ms) : saved_(rmt::ConnectTimeout()) {
        rmt::SetConnectTimeout(ms);
    }
    ~ScopedConnectTimeout() { rmt::SetConnectTimeout(saved_); }
    ScopedConnectTimeout(const ScopedConnectTimeout&) = delete;
    ScopedConnectTimeout& operator=(const ScopedConnectTimeout&) = delete;

private:
    int saved_;
};

/// The emulator's handshake wait and keep-alive interval for one test (back to the defaults
/// at the end).
class ScopedEmulatorTimeouts {
public:
    ScopedEmulatorTimeouts(int handshakeMs, uint16_t keepAliveMs) {
        emu::DeviceSession::SetTimeouts(handshakeMs, keepAliveMs);
    }
    ~ScopedEmulatorTimeouts() { emu::DeviceSession::SetTimeouts(5000, 1000); }
    ScopedEmulatorTimeouts(const ScopedEmulatorTimeouts&) = delete;
    ScopedEmulatorTimeouts& operator=(const ScopedEmulatorTimeouts&) = delete;
};

/// Stream positions that did not follow on from the packet before, and the records they
/// skipped (positions count bytes modulo 65536).
struct StreamGaps {
    int gaps = 0;
    uint64_t skippedRecords = 0;
    uint64_t records = 0;
};
inline StreamGaps CountGaps(const std::vector<RecordingCallback::Packet>& packets) {
    StreamGaps g;
    uint32_t expected = 0;
    for (const auto& p : packets) {
        if (p.position != expected) {
            ++g.gaps;
            g.skippedRecords += ((p.position - expected) & 0xFFFF) / 32;
        }
        g.records += p.bytes / 32;
        expected = (p.position + p.bytes) & 0xFFFF;
    }
    return g;
}

} // namespace quibran::test
