#include "remote/transport/unix_socket.h"

#include "remote/transport/fd_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quibran::transport {

namespace {

using detail::UniqueFd;

/// How long a connect waits before it tries a full listen queue again.
constexpr int kRetryMs = 10;

HRESULT MakeAddress(const std::string& path, sockaddr_un& addr) {
    if (path.empty()) return E_INVALIDARG;
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return HRESULT_FROM_WIN32(win32::ERROR_FILENAME_EXCED_RANGE);
    std::memcpy(addr.sun_path, path.data(), path.size());
    return S_OK;
}

UniqueFd NewSocket() {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    if (fd && !detail::MakeNonBlocking(fd.get())) fd.reset();
    if (fd) detail::SuppressSigpipe(fd.get());
    return fd;
}

} // namespace

StreamResult ConnectUnix(const std::string& path, int timeoutMs) {
    sockaddr_un addr;
    if (const HRESULT hr = MakeAddress(path, addr); FAILED(hr)) return {hr, nullptr};
    const detail::Deadline deadline(timeoutMs);
    for (;;) {
        UniqueFd fd = NewSocket();
        if (!fd) return {HresultFromErrno(errno), nullptr};
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            return detail::MakeFdStream(std::move(fd), detail::FdKind::Socket);
        const int err = errno;
        if (err == EINPROGRESS || err == EINTR) {
            // Some systems finish a local connect later, like TCP.
            if (const HRESULT hr = detail::FinishConnect(fd.get(), deadline); FAILED(hr))
                return {hr, nullptr};
            return detail::MakeFdStream(std::move(fd), detail::FdKind::Socket);
        }
        if (err != EAGAIN && err != EWOULDBLOCK) return {detail::SocketError(err), nullptr};
        // The listener's queue is full: it lives but is slow to accept. Try again until the
        // time is up.
        const int left = deadline.remainingMs();
        if (left == 0) return {kTimedOut, nullptr};
        ::poll(nullptr, 0, left < 0 ? kRetryMs : std::min(left, kRetryMs));
    }
}

ListenResult ListenUnix(const std::string& path) {
    sockaddr_un addr;
    if (const HRESULT hr = MakeAddress(path, addr); FAILED(hr)) return {hr, nullptr};

    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return {HRESULT_FROM_WIN32(win32::ERROR_FILE_EXISTS), nullptr};
        const StreamResult probe = ConnectUnix(path, 0);
        if (probe.ok() || probe.hr == kTimedOut)
            return {HRESULT_FROM_WIN32(win32::ERROR_ALREADY_EXISTS), nullptr};
        if (probe.hr != HRESULT_FROM_WIN32(win32::ERROR_CONNECTION_REFUSED))
            return {probe.hr, nullptr};
        // Nobody listens: a socket file left behind by a server that did not clean up.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return {HresultFromErrno(errno), nullptr};
    } else if (errno != ENOENT) {
        return {HresultFromErrno(errno), nullptr};
    }

    UniqueFd fd = NewSocket();
    if (!fd) return {HresultFromErrno(errno), nullptr};
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        // Another server got there between the check and the bind.
        if (err == EADDRINUSE) return {HRESULT_FROM_WIN32(win32::ERROR_ALREADY_EXISTS), nullptr};
        return {HresultFromErrno(err), nullptr};
    }
    if (::listen(fd.get(), 16) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        return {HresultFromErrno(err), nullptr};
    }
    detail::SocketListener::BoundFile file{path, 0, 0};
    if (::lstat(path.c_str(), &st) == 0) {
        file.device = st.st_dev;
        file.inode = st.st_ino;
    }
    // From here on the listener owns the socket file and removes it when it goes.
    auto listener =
        std::make_unique<detail::SocketListener>(std::move(fd), false, 0, std::move(file));
    if (!listener->valid()) return {HresultFromErrno(listener->wakeError()), nullptr};
    return {S_OK, std::move(listener)};
}

} // namespace quibran::transport
