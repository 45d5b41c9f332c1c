#include "remote/transport/tcp.h"

#include "remote/transport/fd_stream.h"

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quibran::transport {

namespace {

using detail::UniqueFd;

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const {
        if (list) ::freeaddrinfo(list);
    }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoDeleter>;

struct Resolved {
    HRESULT hr = E_FAIL;
    AddrInfoPtr list;
};

HRESULT ResolveError(int rc, int err) {
    switch (rc) {
    case EAI_SERVICE:
        return HRESULT_FROM_WIN32(win32::WSATYPE_NOT_FOUND);
    case EAI_MEMORY:
        return E_OUTOFMEMORY;
    case EAI_SYSTEM:
        return HresultFromErrno(err);
    default:
        // No such name, no address for it, or no name server that could tell: for the
        // caller all of them mean the name does not resolve.
        return HRESULT_FROM_WIN32(win32::WSAHOST_NOT_FOUND);
    }
}

Resolved ResolveNow(const std::string& host, const std::string& service, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    const int rc =
        ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) return {ResolveError(rc, errno), nullptr};
    return {S_OK, AddrInfoPtr(list)};
}

/// getaddrinfo has no timeout of its own: it runs on a thread of its own, and a caller whose
/// time runs out leaves it behind to finish (and free its answer) by itself.
Resolved Resolve(const std::string& host, const std::string& service, int flags, int timeoutMs) {
    if (timeoutMs < 0) return ResolveNow(host, service, flags);
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        Resolved result;
    };
    auto shared = std::make_shared<Shared>();
    try {
        std::thread([shared, host, service, flags] {
            Resolved r = ResolveNow(host, service, flags);
            const std::lock_guard lock(shared->mutex);
            shared->result = std::move(r);
            shared->finished = true;
            shared->done.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        return ResolveNow(host, service, flags);
    }
    std::unique_lock lock(shared->mutex);
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return shared->finished; }))
        return {kTimedOut, nullptr};
    return std::move(shared->result);
}

/// One connection attempt to one address; kTimedOut when the deadline passes first.
StreamResult ConnectOne(const addrinfo& ai, const detail::Deadline& deadline) {
    UniqueFd fd(::socket(ai.ai_family, ai.ai_socktype, ai.ai_protocol));
    if (!fd || !detail::MakeNonBlocking(fd.get())) return {HresultFromErrno(errno), nullptr};
    detail::SuppressSigpipe(fd.get());
    if (::connect(fd.get(), ai.ai_addr, ai.ai_addrlen) != 0) {
        // EINTR leaves the connection going on in the background, just like EINPROGRESS.
        if (errno != EINPROGRESS && errno != EINTR) return {detail::SocketError(errno), nullptr};
        if (const HRESULT hr = detail::FinishConnect(fd.get(), deadline); FAILED(hr))
            return {hr, nullptr};
    }
    const int on = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return detail::MakeFdStream(std::move(fd), detail::FdKind::Socket);
}

} // namespace

StreamResult ConnectTcp(std::string_view host, std::string_view service, int timeoutMs) {
    if (host.empty() || service.empty()) return {E_INVALIDARG, nullptr};
    const detail::Deadline deadline(timeoutMs);
    Resolved resolved = Resolve(std::string(host), std::string(service), 0, deadline.remainingMs());
    if (FAILED(resolved.hr)) return {resolved.hr, nullptr};

    // Each address in the resolver's order. A refusal means a host answered, which says more
    // than an address family the machine cannot reach ("localhost" as ::1 without IPv6), so a
    // refusal from any address is what is reported.
    constexpr HRESULT kRefused = HRESULT_FROM_WIN32(win32::ERROR_CONNECTION_REFUSED);
    HRESULT failure = HRESULT_FROM_WIN32(win32::WSAHOST_NOT_FOUND);
    for (const addrinfo* ai = resolved.list.get(); ai; ai = ai->ai_next) {
        StreamResult r = ConnectOne(*ai, deadline);
        if (r.ok() || r.hr == kTimedOut) return r;
        if (failure != kRefused) failure = r.hr;
        if (deadline.passed()) return {kTimedOut, nullptr};
    }
    return {failure, nullptr};
}

ListenResult ListenTcp(std::string_view bindAddress, uint16_t port) {
    Resolved resolved =
        Resolve(std::string(bindAddress), std::to_string(port), AI_PASSIVE | AI_NUMERICSERV, -1);
    if (FAILED(resolved.hr)) return {resolved.hr, nullptr};

    HRESULT failure = HRESULT_FROM_WIN32(win32::WSAEADDRNOTAVAIL);
    for (const addrinfo* ai = resolved.list.get(); ai; ai = ai->ai_next) {
        UniqueFd fd(::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol));
        if (!fd || !detail::MakeNonBlocking(fd.get())) {
            failure = HresultFromErrno(errno);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (ai->ai_family == AF_INET6 && bindAddress.empty()) {
            // "Every interface" on IPv6 covers IPv4 as well.
            const int off = 0;
            ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        }
        if (::bind(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd.get(), 16) != 0) {
            failure = HresultFromErrno(errno);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t len = sizeof bound;
        if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
            failure = HresultFromErrno(errno);
            continue;
        }
        const uint16_t boundPort =
            bound.ss_family == AF_INET6
                ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
                : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
        auto listener = std::make_unique<detail::SocketListener>(
            std::move(fd), true, boundPort, detail::SocketListener::BoundFile{});
        if (!listener->valid()) return {HresultFromErrno(listener->wakeError()), nullptr};
        return {S_OK, std::move(listener)};
    }
    return {failure, nullptr};
}

} // namespace quibran::transport
