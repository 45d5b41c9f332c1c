// TCP: the LAN converter's link (client side) and the virtual analyzer's port (server side).
// Every TCP stream has TCP_NODELAY on: frames are written whole and must not wait for the
// Nagle timer.
#pragma once

#include "remote/transport/listener.h"
#include "remote/transport/stream.h"

#include <cstdint>
#include <string_view>

namespace quibran::transport {

/// Connects to host (a name or a numeric IPv4/IPv6 address) at service (a port number or a
/// service name such as "telnet"), trying each address the name resolves to until one answers,
/// all within timeoutMs (negative: no limit; the name lookup counts too). Fails with
///   HRESULT_FROM_WIN32(WSAHOST_NOT_FOUND)  the name does not resolve;
///   HRESULT_FROM_WIN32(WSATYPE_NOT_FOUND)  the service name is unknown;
///   kTimedOut                              no answer within the timeout;
///   HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED)  nothing listens there;
///   E_INVALIDARG                           host or service is empty;
/// or another folded socket error (ERROR_NETWORK_UNREACHABLE, ERROR_HOST_UNREACHABLE ...).
StreamResult ConnectTcp(std::string_view host, std::string_view service, int timeoutMs);

/// Listens on bindAddress (a numeric address or a name; empty: every interface) at port
/// (0: a free port the system picks; Listener::port() tells which). The caller chooses
/// whether that is loopback ("127.0.0.1") or not. SO_REUSEADDR is set so that a restarted
/// server gets its port back at once. HRESULT_FROM_WIN32(WSAEADDRINUSE) when the port is taken.
ListenResult ListenTcp(std::string_view bindAddress, uint16_t port);

} // namespace quibran::transport
