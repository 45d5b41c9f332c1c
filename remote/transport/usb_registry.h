// The USB stand-in: a device registers by listening on the Unix socket
// <registry>/<serial number>.sock; the client lists and connects to those sockets.
//
// The registry is $XDG_RUNTIME_DIR/quibran/usb, or /tmp/quibran-<uid>/usb when that variable is
// unset or empty. Since anyone who can write in it could plant a device for us, its folders are
// created with mode 0700 and refused (HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)) when they are
// not directories (a symbolic link included), are owned by another user, or are writable by
// group or others: this applies to the usb folder and to its quibran parent (quibran or
// quibran-<uid>).
#pragma once

#include "remote/transport/listener.h"
#include "remote/transport/stream.h"

#include <string>
#include <string_view>
#include <vector>

namespace quibran::transport {

/// The longest serial number a device may register under.
inline constexpr size_t kMaxUsbSerialLength = 15;

/// 1..15 characters, each A-Z, a-z, 0-9, '_' or '-'.
bool IsValidUsbSerialNumber(std::string_view serialNumber);

struct [[nodiscard]] RegistryFolder {
    HRESULT hr = E_FAIL;
    std::string path; ///< set when hr is S_OK
};
/// The registry folder, created (mode 0700) when missing and checked as above.
RegistryFolder UsbRegistryFolder();

/// Registers a device: listens on <registry>/<serialNumber>.sock (a stale file replaced, as
/// ListenUnix does; a live device with the same serial number gives
/// HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)). The socket file goes with the listener.
/// E_INVALIDARG for an invalid serial number. Every connection a client makes is accepted,
/// the short probes of EnumUsbDevices too: a device must expect connections that close
/// without a word.
ListenResult ListenUsb(std::string_view serialNumber);

struct [[nodiscard]] UsbDeviceList {
    HRESULT hr = E_FAIL;
    std::vector<std::string> serialNumbers; ///< sorted
};
/// The serial numbers whose sockets accept a connection now (each is probed with a
/// connection that is closed at once); stale files, other files and invalid names are
/// skipped. An empty (or not yet created) registry gives S_OK and no devices.
UsbDeviceList EnumUsbDevices();

/// Connects to the device registered as serialNumber within timeoutMs. E_INVALIDARG for an
/// invalid serial number; HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED) when no such device
/// is registered or its socket is stale.
StreamResult ConnectUsb(std::string_view serialNumber, int timeoutMs);

} // namespace quibran::transport
