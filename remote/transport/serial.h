// The serial line: a tty in raw mode, 8 data bits, 1 stop bit, the parity and software flow
// control of the connection record. Frames on a serial line are always byte-stuffed so that
// the line's XON (0x11) and XOFF (0x13) never occur in them: 0x11, 0x13 and 0x7D go out as
// 0x7D followed by the byte XOR 0x20. A serial stream does the stuffing itself, so its reader
// and writer see the plain frame bytes. Whatever the flow control, an unescaped 0x11 or 0x13
// that arrives is taken as the other end's flow control and dropped, so the two ends need not
// agree on flow control to understand each other. An escape followed by anything but 0x31,
// 0x33 or 0x5D is a damaged line: read() fails with HRESULT_FROM_WIN32(ERROR_INVALID_DATA)
// rather than deliver a wrong byte.
#pragma once

#include "remote/transport/stream.h"
#include "settings/settings_records.h"

#include <cstdint>
#include <string>

namespace quibran::transport {

/// Whether bitRate is one the line can be set to: a rate termios has a constant for
/// (50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400, 57600,
/// 115200, 230400 and, where the system has them, 460800 .. 4000000).
bool IsSupportedBitRate(uint32_t bitRate);

/// Opens the tty at path (O_NOCTTY, CLOCAL|CREAD, raw mode, 8 data bits, 1 stop bit, the
/// parity with bytes of bad parity dropped; IXON|IXOFF with software flow control) and
/// discards whatever was waiting in it. The line is taken with an advisory lock (flock), so a
/// second OpenSerial of the same line fails with HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION).
/// E_INVALIDARG for an empty path, an unsupported bit rate, parity or flow control code;
/// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when there is no such tty; another folded errno
/// otherwise (a file that is not a tty: HRESULT_FROM_WIN32(ERROR_BAD_DEVICE)).
StreamResult OpenSerial(const std::string& path, uint32_t bitRate, SerialParity parity,
                        FlowControl flowControl);

/// A pseudo-terminal for the virtual analyzer's serial line: master is the device's end (a
/// stuffing stream like the one OpenSerial gives), slavePath the tty a client opens with
/// OpenSerial. The slave is set to raw mode, and the master keeps a descriptor of it open for
/// its whole life, so that the line behaves like a real serial line: a client that closes does
/// not hang it up, reads on master never report Closed, a client's absence shows as silence
/// (and a write that nobody takes times out), and a new client can open the path again.
struct PtyPair {
    HRESULT hr = E_FAIL;
    StreamPtr master;
    std::string slavePath;
};
[[nodiscard]] PtyPair OpenPtyPair();

/// Wraps inner (not null) in the serial line's byte stuffing, for tests and in-process links.
StreamPtr MakeStuffingStream(StreamPtr inner);

} // namespace quibran::transport
