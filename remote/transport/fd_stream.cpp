/*
 * Reads, writes and accepts on non-blocking descriptors, with waits that another thread can
 * interrupt. read(), writeAll() and accept() try the system call first and enter WaitFor only when
 * it would block, polling the descriptor together with the wake pipe. shutdown() raises the pipe's
 * flag and makes it readable; the loops test that flag around their system calls, so an
 * interrupted operation reports kStreamShutDown instead of a plain end or error. Descriptors must
 * already be non-blocking when they arrive here, or a call could block where the wake pipe cannot
 * reach it.
 */
#include "remote/transport/fd_stream.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quibran::transport::detail {

namespace {

#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0; // SO_NOSIGPIPE is set on the socket instead
#endif

// POSIX lets the two codes be the same or differ, so both are tested.
bool WouldBlock(int err) {
    return err == EAGAIN || err == EWOULDBLOCK;
}

} // namespace

// release() leaves other at -1, so the descriptor has one owner and is closed once.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

// Closes the old descriptor before taking the new one, so fd must not be the one already held.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

Deadline::Deadline(int timeoutMs) : infinite_(timeoutMs < 0) {
    if (!infinite_) end_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

int Deadline::remainingMs() const {
    if (infinite_) return -1;
    const auto left = end_ - std::chrono::steady_clock::now();
    // A deadline already passed gives 0, never a negative number, which poll would take as no
    // limit.
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    // Rounded up, so that a wait never ends a little before the deadline and spins.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // With 1.2 ms left this gives 2; a remainder too large for int is cut to INT_MAX.
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

WakePipe::WakePipe() {
    int fds[2];
    if (::pipe(fds) != 0) {
        error_ = errno;
        return;
    }
    readEnd_.reset(fds[0]);
    writeEnd_.reset(fds[1]);
    if (!MakeNonBlocking(fds[0]) || !MakeNonBlocking(fds[1])) {
        // errno is saved first, because the closes below may change it.
        error_ = errno;
        readEnd_.reset();
        writeEnd_.reset();
    }
}

void WakePipe::signal() {
    // The first caller alone writes the byte. The flag goes up before the write, so a thread woken
    // by the byte finds signalled() true.
    if (signalled_.exchange(true, std::memory_order_acq_rel)) return;
    const uint8_t byte = 1;
    ssize_t n;
    do
        n = ::write(writeEnd_.get(), &byte, 1);
    while (n < 0 && errno == EINTR);
}

WaitResult WaitFor(int fd, short events, int wakeFd, int timeoutMs) {
    const Deadline deadline(timeoutMs);
    for (;;) {
        // The array is rebuilt on each pass, and remainingMs() shrinks, so repeated EINTR cannot
        // stretch the wait.
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        const int n = ::poll(fds, wakeFd >= 0 ? 2 : 1, deadline.remainingMs());
        if (n < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Failed;
        }
        // The wake pipe is looked at first: when both descriptors are ready, shutdown wins over
        // data.
        if (wakeFd >= 0 && fds[1].revents != 0) return WaitResult::Woken;
        if (fds[0].revents != 0)
            return WaitResult::Ready; // readiness, but also POLLERR / POLLHUP: the call says which
        if (n == 0) return WaitResult::Timeout;
    }
}

bool MakeNonBlocking(int fd) {
    // The present flags are read and kept, since F_SETFL and F_SETFD replace the whole set.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    const int fdFlags = ::fcntl(fd, F_GETFD);
    return fdFlags >= 0 && ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0;
}

void SuppressSigpipe([[maybe_unused]] int fd) {
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
}

HRESULT SocketError(int err) {
    switch (err) {
    case ETIMEDOUT:
        return kTimedOut;
    case EPIPE:
    case ECONNRESET:
        return HRESULT_FROM_WIN32(win32::WSAECONNRESET);
    default:
        return HresultFromErrno(err);
    }
}

// A connect under way makes the socket writable when it ends, whether it succeeded or not;
// SO_ERROR then tells which.
HRESULT FinishConnect(int fd, const Deadline& deadline) {
    switch (WaitFor(fd, POLLOUT, -1, deadline.remainingMs())) {
    case WaitResult::Ready:
        break;
    case WaitResult::Timeout:
        return kTimedOut;
    // No wake descriptor is passed, so Woken does not arise here; the case completes the switch.
    case WaitResult::Woken:
    case WaitResult::Failed:
        return HresultFromErrno(errno);
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    return err == 0 ? S_OK : SocketError(err);
}

FdStream::FdStream(UniqueFd fd, FdKind kind, UniqueFd extraFd)
    : fd_(std::move(fd)), extraFd_(std::move(extraFd)), kind_(kind) {}

ReadResult FdStream::read(std::span<uint8_t> buffer, int timeoutMs) {
    if (wake_.signalled()) return {ReadStatus::Failed, 0, kStreamShutDown};
    // Data in endState_ means that no end has been met yet.
    if (endState_.status != ReadStatus::Data) return endState_;
    if (buffer.empty()) return {ReadStatus::Timeout, 0, S_OK};

    const Deadline deadline(timeoutMs);
    // Reading comes before waiting, so a timeout of 0 still picks up bytes that have already
    // arrived.
    for (;;) {
        const ssize_t n = kind_ == FdKind::Socket
                              ? ::recv(fd_.get(), buffer.data(), buffer.size(), 0)
                              : ::read(fd_.get(), buffer.data(), buffer.size());
        if (n > 0) return {ReadStatus::Data, static_cast<size_t>(n), S_OK};
        // A return of 0 does not set errno, so its old value must not be used.
        const int err = n == 0 ? 0 : errno;
        if (err == EINTR) continue;
        // Our own shutdown(2) also makes recv return 0. Without this second test it would be
        // stored and reported as the peer closing.
        if (wake_.signalled()) return {ReadStatus::Failed, 0, kStreamShutDown};
        if (n == 0 || (kind_ == FdKind::Tty && err == EIO)) {
            endState_ = {ReadStatus::Closed, 0, S_OK};
            return endState_;
        }
        if (!WouldBlock(err)) {
            endState_ = {ReadStatus::Failed, 0, SocketError(err)};
            return endState_;
        }
        switch (WaitFor(fd_.get(), POLLIN, wake_.wakeFd(), deadline.remainingMs())) {
        case WaitResult::Ready:
            break;
        case WaitResult::Timeout:
            return {ReadStatus::Timeout, 0, S_OK};
        case WaitResult::Woken:
            return {ReadStatus::Failed, 0, kStreamShutDown};
        case WaitResult::Failed:
            return {ReadStatus::Failed, 0, SocketError(errno)};
        }
    }
}

HRESULT FdStream::writeAll(std::span<const uint8_t> bytes, int timeoutMs) {
    // Counts the bytes taken so far: if 4 of 10 go out, the next pass sends the remaining 6 from
    // offset 4.
    size_t done = 0;
    while (done < bytes.size()) {
        if (wake_.signalled()) return kStreamShutDown;
        const uint8_t* from = bytes.data() + done;
        const size_t left = bytes.size() - done;
        const ssize_t n = kind_ == FdKind::Socket ? ::send(fd_.get(), from, left, kSendFlags)
                                                  : ::write(fd_.get(), from, left);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // A write that takes nothing is handled as a full descriptor, so it leads to a wait and
        // not to a stale errno.
        const int err = n == 0 ? EAGAIN : errno;
        if (err == EINTR) continue;
        if (wake_.signalled()) return kStreamShutDown;
        if (kind_ == FdKind::Tty && err == EIO) return HRESULT_FROM_WIN32(win32::WSAECONNRESET);
        if (!WouldBlock(err)) return SocketError(err);
        // Each wait gets the whole timeout: it bounds a stall, not the length of the write.
        switch (WaitFor(fd_.get(), POLLOUT, wake_.wakeFd(), timeoutMs)) {
        case WaitResult::Ready:
            break;
        case WaitResult::Timeout:
            return kTimedOut;
        case WaitResult::Woken:
            return kStreamShutDown;
        case WaitResult::Failed:
            return SocketError(errno);
        }
    }
    // A shutdown during the last piece is reported even though every byte was handed over.
    return wake_.signalled() ? kStreamShutDown : S_OK;
}

void FdStream::shutdown() {
    if (wake_.signalled()) return;
    // The flag must be up before shutdown(2), so that a reader whose recv then returns 0 sees it.
    wake_.signal();
    // The peer learns at once that this end is done, as it would from a close.
    if (kind_ == FdKind::Socket) ::shutdown(fd_.get(), SHUT_RDWR);
}

StreamResult MakeFdStream(UniqueFd fd, FdKind kind, UniqueFd extraFd) {
    // On failure the stream is destroyed here, which closes both descriptors. A wakeError() of 0
    // means fd itself was invalid, hence EBADF.
    auto stream = std::make_unique<FdStream>(std::move(fd), kind, std::move(extraFd));
    if (!stream->valid())
        return {HresultFromErrno(stream->wakeError() ? stream->wakeError() : EBADF), nullptr};
    return {S_OK, std::move(stream)};
}

SocketListener::SocketListener(UniqueFd fd, bool tcp, uint16_t port, BoundFile file)
    : fd_(std::move(fd)), tcp_(tcp), port_(port), file_(std::move(file)) {}

SocketListener::~SocketListener() {
    if (file_.path.empty()) return;
    // Only our own socket file goes: another server may have replaced it meanwhile.
    struct stat st {};
    // lstat does not follow a symbolic link, so a link now at this path fails the socket test and
    // is left alone.
    if (::lstat(file_.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        st.st_dev == file_.device && st.st_ino == file_.inode)
        ::unlink(file_.path.c_str());
}

StreamResult SocketListener::accept(int timeoutMs) {
    // One deadline covers the whole call, so abandoned connections do not restart the time.
    const Deadline deadline(timeoutMs);
    for (;;) {
        if (wake_.signalled()) return {kStreamShutDown, nullptr};
        UniqueFd conn(::accept(fd_.get(), nullptr, nullptr));
        if (conn) {
            if (!MakeNonBlocking(conn.get())) return {HresultFromErrno(errno), nullptr};
            SuppressSigpipe(conn.get());
            // Turns off Nagle's algorithm, so small writes are not held back until earlier data is
            // acknowledged.
            if (tcp_) {
                const int on = 1;
                ::setsockopt(conn.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            }
            return MakeFdStream(std::move(conn), FdKind::Socket);
        }
        const int err = errno;
        if (err == EINTR) continue;
        // A connection the client gave up before we took it: wait for the next one.
        if (!WouldBlock(err) && err != ECONNABORTED && err != EPROTO)
            return {HresultFromErrno(err), nullptr};
        switch (WaitFor(fd_.get(), POLLIN, wake_.wakeFd(), deadline.remainingMs())) {
        case WaitResult::Ready:
            break;
        case WaitResult::Timeout:
            return {kTimedOut, nullptr};
        case WaitResult::Woken:
            return {kStreamShutDown, nullptr};
        case WaitResult::Failed:
            return {HresultFromErrno(errno), nullptr};
        }
    }
}

void SocketListener::shutdown() {
    // The listening socket stays open until destruction; accept() is stopped by the flag and the
    // pipe alone.
    wake_.signal();
}

} // namespace quibran::transport::detail
