// Internals of the transports: descriptors, the wake pipe that lets shutdown() reach a thread
// blocked in poll(2), and the stream and listener over a non-blocking descriptor.
#pragma once

#include "remote/transport/listener.h"
#include "remote/transport/stream.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace quibran::transport::detail {

/// Owns one descriptor; closes it on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

/// A point in time a wait must not pass; "never" when built from a negative timeout.
class Deadline {
public:
    explicit Deadline(int timeoutMs);
    /// Milliseconds left, rounded up (0 once passed); -1 when there is no limit.
    int remainingMs() const;
    bool passed() const { return remainingMs() == 0; }

private:
    bool infinite_ = false;
    std::chrono::steady_clock::time_point end_{};
};

/// A self-pipe: signal() makes wakeFd() readable for good (it is never drained), so every
/// poll that includes it returns at once from then on.
class WakePipe {
public:
    WakePipe();
    bool valid() const { return readEnd_ && writeEnd_; }
    /// The errno of a failed construction (0 when valid).
    int error() const { return error_; }
    int wakeFd() const { return readEnd_.get(); }
    void signal();
    bool signalled() const { return signalled_.load(std::memory_order_acquire); }

private:
    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    int error_ = 0;
    std::atomic<bool> signalled_{false};
};

enum class WaitResult : uint8_t { Ready, Timeout, Woken, Failed };
/// Waits until fd shows one of events (POLLIN / POLLOUT; errors and hang-up count as ready),
/// wakeFd becomes readable, or timeoutMs passes; EINTR is retried with the time left.
/// Sets errno on Failed.
WaitResult WaitFor(int fd, short events, int wakeFd, int timeoutMs);

/// Sets O_NONBLOCK and FD_CLOEXEC; false (errno set) on failure.
bool MakeNonBlocking(int fd);
/// Turns off SIGPIPE for a socket where the system has a socket option for it.
void SuppressSigpipe(int fd);

enum class FdKind : uint8_t {
    Socket, ///< recv/send with MSG_NOSIGNAL, shutdown(2) on shutdown()
    Tty,    ///< read/write; EIO (the other side of a pty hung up) counts as closed
};

/// A stream over one non-blocking descriptor. extraFd, when given, is kept open for the
/// stream's life (the pty master keeps its slave open with it).
class FdStream final : public Stream {
public:
    FdStream(UniqueFd fd, FdKind kind, UniqueFd extraFd = UniqueFd());
    bool valid() const { return fd_ && wake_.valid(); }
    int wakeError() const { return wake_.error(); }

    ReadResult read(std::span<uint8_t> buffer, int timeoutMs) override;
    HRESULT writeAll(std::span<const uint8_t> bytes, int timeoutMs) override;
    void shutdown() override;

private:
    UniqueFd fd_;
    UniqueFd extraFd_;
    FdKind kind_;
    WakePipe wake_;
    ReadResult endState_{ReadStatus::Data, 0, S_OK}; ///< reader only: sticky Closed / Failed
};

/// Wraps a connected descriptor as a stream; fails (E_OUTOFMEMORY or the errno) when the
/// wake pipe cannot be made.
StreamResult MakeFdStream(UniqueFd fd, FdKind kind, UniqueFd extraFd = UniqueFd());

/// A listening socket. For a Unix socket, the socket file (identified by device and inode) is
/// removed on destruction when it is still the one bound here.
class SocketListener final : public Listener {
public:
    struct BoundFile {
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
    };
    SocketListener(UniqueFd fd, bool tcp, uint16_t port, BoundFile file);
    ~SocketListener() override;
    bool valid() const { return fd_ && wake_.valid(); }
    int wakeError() const { return wake_.error(); }

    StreamResult accept(int timeoutMs) override;
    void shutdown() override;
    uint16_t port() const override { return port_; }
    const std::string& path() const override { return file_.path; }

private:
    UniqueFd fd_;
    bool tcp_;
    uint16_t port_;
    BoundFile file_;
    WakePipe wake_;
};

/// The HRESULT for errno value err, with the socket meanings the transports report
/// (ETIMEDOUT is kTimedOut, EPIPE and ECONNRESET are WSAECONNRESET).
HRESULT SocketError(int err);

/// Waits until a non-blocking connect that is under way (EINPROGRESS or EINTR) finishes or
/// the deadline passes: S_OK when it connected, kTimedOut, or the connect's failure.
HRESULT FinishConnect(int fd, const Deadline& deadline);

} // namespace quibran::transport::detail
