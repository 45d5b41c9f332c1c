// Unix stream sockets: the stand-in for the USB link (see usb_registry.h) and a general local
// link.
#pragma once

#include "remote/transport/listener.h"
#include "remote/transport/stream.h"

#include <string>

namespace quibran::transport {

/// Connects to the socket file at path within timeoutMs (negative: no limit). Fails with
/// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when there is no such file,
/// HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED) when nothing listens on it, kTimedOut when the
/// listener's queue stays full, HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE) for a path
/// longer than a socket address holds.
StreamResult ConnectUnix(const std::string& path, int timeoutMs);

/// Listens on a socket file at path. A socket file already there is replaced only when
/// nothing listens on it (a stale one left by a crashed server); a live one gives
/// HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), a file that is not a socket
/// HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) (it is never removed). The listener removes its socket
/// file when it is destroyed (unless the file was replaced by another one meanwhile).
ListenResult ListenUnix(const std::string& path);

} // namespace quibran::transport
