/*
 * Opens the transport that the connection settings select and returns it as a link of one or two
 * streams, or as a failure status with no streams. ConnectBySettings picks serial, LAN or USB and
 * checks the text fields that method needs before connecting; a LAN link may add a second, control
 * stream.
 */
#include "remote/transport/connect.h"

#include "remote/transport/fd_stream.h"
#include "remote/transport/serial.h"
#include "remote/transport/tcp.h"
#include "remote/transport/usb_registry.h"

#include <string>

namespace quibran::transport {

namespace {

DeviceLink Failure(HRESULT hr) {
    return {hr, nullptr, nullptr};
}

DeviceLink FromStream(StreamResult r) {
    return {r.hr, std::move(r.stream), nullptr};
}

DeviceLink ConnectLan(const ConnectionSettings& s, int timeoutMs) {
    const std::string_view host = FieldText(s.host);
    const std::string_view data = FieldText(s.dataService);
    const std::string_view control = FieldText(s.controlService);
    if (host.empty() || data.empty()) return Failure(E_INVALIDARG);
    // Both connections share the one timeout the caller gave for the link.
    const detail::Deadline deadline(timeoutMs);
    StreamResult dataStream = ConnectTcp(host, data, deadline.remainingMs());
    if (!dataStream.ok()) return Failure(dataStream.hr);
    // The control service is optional: without it the link has the data stream alone.
    if (control.empty()) return FromStream(std::move(dataStream));
    // With 5000 ms in all and 3000 spent on the data connection, the control connection gets 2000.
    // With nothing left, the link fails as timed out without a second attempt.
    const int left = deadline.remainingMs();
    if (left == 0) return Failure(kTimedOut);
    StreamResult controlStream = ConnectTcp(host, control, left);
    // A configured control stream is required, so its failure fails the whole link even though the
    // data stream connected.
    if (!controlStream.ok()) return Failure(controlStream.hr);
    return {S_OK, std::move(dataStream.stream), std::move(controlStream.stream)};
}

} // namespace

DeviceLink ConnectBySettings(const ConnectionSettings& settings, int timeoutMs) {
    switch (static_cast<uint32_t>(settings.method)) {
    // The timeout is not passed on here; it applies to LAN and USB.
    case kMethodSerial: {
        const std::string_view port = FieldText(settings.port);
        if (port.empty()) return Failure(E_INVALIDARG);
        return FromStream(
            OpenSerial(std::string(port), static_cast<uint32_t>(settings.bitRate),
                       static_cast<SerialParity>(static_cast<uint32_t>(settings.parity)),
                       static_cast<FlowControl>(static_cast<uint32_t>(settings.flowControl))));
    }
    case kMethodLanConverter:
        return ConnectLan(settings, timeoutMs);
    case kMethodUsb: {
        const std::string_view serial = FieldText(settings.serialNumber);
        if (!IsValidUsbSerialNumber(serial)) return Failure(E_INVALIDARG);
        return FromStream(ConnectUsb(serial, timeoutMs));
    }
    default:
        return Failure(HRESULT_FROM_WIN32(win32::ERROR_NOT_SUPPORTED));
    }
}

} // namespace quibran::transport
