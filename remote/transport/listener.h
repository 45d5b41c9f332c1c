// A listening endpoint that hands out connected streams: a TCP port, a Unix socket or a
// registered USB device socket.
//
// Threads: one thread at a time calls accept(); shutdown() may come from any thread, also while
// accept() waits, and wakes it. The listener must not be destroyed while a thread is inside
// accept(). Streams already accepted live on independently of the listener.
#pragma once

#include "remote/transport/stream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quibran::transport {

class Listener {
public:
    virtual ~Listener() = default;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    /// Waits up to timeoutMs (0: do not wait, negative: no limit) for the next connection.
    /// Fails with kTimedOut when none came, kStreamShutDown after shutdown().
    virtual StreamResult accept(int timeoutMs) = 0;
    /// Wakes a waiting accept(); later accepts fail with kStreamShutDown. Any thread.
    virtual void shutdown() = 0;

    /// The bound TCP port (the one chosen when 0 was asked for); 0 for a Unix socket.
    virtual uint16_t port() const { return 0; }
    /// The socket file of a Unix socket listener; empty for TCP.
    virtual const std::string& path() const;

protected:
    Listener() = default;
};

using ListenerPtr = std::unique_ptr<Listener>;

/// What the listen functions return: hr is S_OK exactly when listener is set.
struct [[nodiscard]] ListenResult {
    HRESULT hr = E_FAIL;
    ListenerPtr listener;

    bool ok() const { return listener != nullptr; }
};

} // namespace quibran::transport
