// A connected byte stream of the device link: TCP, a serial line (byte-stuffed) or a Unix
// socket. Everything the remote access library and the virtual analyzer exchange goes through
// one of these; the frames on top are the wire layer's business.
//
// Threads: at most one thread reads and at most one thread writes at a time (they may be two
// different threads working at once). shutdown() may be called from any thread at any time,
// also while another thread is blocked in read() or writeAll(): it wakes that thread and every
// later read or write fails with kStreamShutDown. The stream must not be destroyed while
// another thread is still inside one of its calls.
#pragma once

#include "platform/hresult.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace quibran::transport {

/// Returned by read() and writeAll() once shutdown() was called (the operation was aborted).
inline constexpr HRESULT kStreamShutDown = HRESULT_FROM_WIN32(win32::ERROR_OPERATION_ABORTED);
/// Returned by writeAll() and ConnectXxx() when the time ran out.
inline constexpr HRESULT kTimedOut = HRESULT_FROM_WIN32(win32::WAIT_TIMEOUT);

enum class ReadStatus : uint8_t {
    Data,    ///< bytes > 0 bytes were stored
    Timeout, ///< nothing arrived within the timeout (bytes == 0, hr == S_OK)
    Closed,  ///< the peer closed its end: no more data will come (hr == S_OK)
    Failed,  ///< the stream broke or was shut down; hr says why
};

struct [[nodiscard]] ReadResult {
    ReadStatus status = ReadStatus::Failed;
    size_t bytes = 0;
    HRESULT hr = S_OK;

    bool hasData() const { return status == ReadStatus::Data; }
    bool timedOut() const { return status == ReadStatus::Timeout; }
    bool closed() const { return status == ReadStatus::Closed; }
    bool failed() const { return status == ReadStatus::Failed; }
};

class Stream {
public:
    virtual ~Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    /// Waits up to timeoutMs (0: do not wait, negative: no limit) until some bytes are there and
    /// stores up to buffer.size() of them. An empty buffer returns Timeout at once.
    /// Once Closed or Failed was returned, every later read returns the same.
    virtual ReadResult read(std::span<uint8_t> buffer, int timeoutMs) = 0;

    /// Writes every byte, retrying partial writes. timeoutMs bounds each wait for the stream
    /// to take more bytes (negative: no limit), so a peer that stops reading cannot hold the
    /// writer for ever, while a slow line that keeps taking bytes does not time out a large
    /// write. Returns S_OK, kTimedOut (some bytes may have gone out: the stream is then of no
    /// further use), kStreamShutDown, or the failure (a peer that closed its end:
    /// HRESULT_FROM_WIN32(WSAECONNRESET)). Never raises SIGPIPE.
    [[nodiscard]] virtual HRESULT writeAll(std::span<const uint8_t> bytes, int timeoutMs) = 0;

    /// Wakes a blocked read or write; later calls fail with kStreamShutDown. Any thread;
    /// calling it again does nothing.
    virtual void shutdown() = 0;

protected:
    Stream() = default;
};

using StreamPtr = std::unique_ptr<Stream>;

/// What the connect and open functions return: hr is S_OK exactly when stream is set.
struct [[nodiscard]] StreamResult {
    HRESULT hr = E_FAIL;
    StreamPtr stream;

    bool ok() const { return stream != nullptr; }
};

/// Two streams connected to each other (a socket pair), for tests and in-process links.
struct StreamPair {
    HRESULT hr = E_FAIL;
    StreamPtr first;
    StreamPtr second;
};
[[nodiscard]] StreamPair CreateStreamPair();

} // namespace quibran::transport
