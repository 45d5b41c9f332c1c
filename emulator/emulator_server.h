// The virtual analyzer on its links: it listens where it is told (TCP with an optional
// control port, a pseudo terminal standing for a serial line, a registered USB device socket)
// and serves one client at a time; a client that connects while another is served is told
// the device is busy (GOODBYE) and dropped.
//
// Threads: start() spawns the server thread, stop() ends it (any thread but the server's);
// withDevice runs a function on the analyzer under the server's lock (tests look at the
// capture memory or the setup through it). The analyzer is worked by the server thread only
// between sessions and by the session thread while one runs, always under that lock... except
// during a session, which holds the lock for its whole run: withDevice then waits for it, so
// tests call it between sessions or from the session's own callbacks only.
#pragma once

#include "emulator/device_model.h"
#include "emulator/device_session.h"
#include "remote/transport/listener.h"
#include "remote/transport/stream.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quibran::emu {

struct ServerOptions {
    std::optional<uint16_t> tcpPort;     ///< 0: any free port
    std::optional<uint16_t> controlPort; ///< with tcpPort: the control service
    std::string bindAddress = "127.0.0.1";
    bool pty = false;
    std::optional<std::string> usbSerial; ///< register as this USB device
    DeviceIdentity identity;
    Scenario scenario;
    FaultSwitches faults;
};

class EmulatorServer {
public:
    explicit EmulatorServer(ServerOptions options);
    ~EmulatorServer();
    EmulatorServer(const EmulatorServer&) = delete;
    EmulatorServer& operator=(const EmulatorServer&) = delete;

    /// Opens the listeners and starts serving. Fails when a listener cannot be opened.
    HRESULT start();
    /// Ends serving and closes the listeners (the USB device leaves the registry).
    void stop();

    uint16_t tcpPort() const;
    uint16_t controlPort() const;
    const std::string& ptyPath() const { return ptyPath_; }
    const std::string& usbPath() const;

    /// Sessions that ended so far, and why the last one did.
    uint64_t sessionsEnded() const { return sessionsEnded_.load(); }
    SessionEnd lastSessionEnd() const { return lastEnd_.load(); }

    void withDevice(const std::function<void(VirtualAnalyzer&)>& f);

private:
    void serve();
    void serveOne(transport::StreamPtr stream, transport::Listener* control);

    ServerOptions options_;
    VirtualAnalyzer device_;
    std::mutex deviceMutex_;
    transport::ListenerPtr tcp_;
    transport::ListenerPtr control_;
    transport::ListenerPtr usb_;
    transport::StreamPtr pty_;
    std::string ptyPath_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<DeviceSession*> current_{nullptr};
    std::mutex currentMutex_;
    std::atomic<uint64_t> sessionsEnded_{0};
    std::atomic<SessionEnd> lastEnd_{SessionEnd::ClientLeft};
};

} // namespace quibran::emu
