/*
 * Joins two in-process streams through a Unix socket pair. Both ends are made non-blocking before
 * MakeFdStream wraps them, because FdStream relies on its calls returning at once and does its
 * waiting in poll.
 */
#include "remote/transport/stream.h"

#include "remote/transport/fd_stream.h"

#include <cerrno>
#include <sys/socket.h>

namespace quibran::transport {

StreamPair CreateStreamPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return {HresultFromErrno(errno), nullptr, nullptr};
    // Owned from here on, so an early return below closes both ends.
    detail::UniqueFd a(fds[0]);
    detail::UniqueFd b(fds[1]);
    if (!detail::MakeNonBlocking(a.get()) || !detail::MakeNonBlocking(b.get()))
        return {HresultFromErrno(errno), nullptr, nullptr};
    detail::SuppressSigpipe(a.get());
    detail::SuppressSigpipe(b.get());
    StreamResult first = detail::MakeFdStream(std::move(a), detail::FdKind::Socket);
    if (!first.ok()) return {first.hr, nullptr, nullptr};
    StreamResult second = detail::MakeFdStream(std::move(b), detail::FdKind::Socket);
    if (!second.ok()) return {second.hr, nullptr, nullptr};
    return {S_OK, std::move(first.stream), std::move(second.stream)};
}

} // namespace quibran::transport
