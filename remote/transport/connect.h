// Opening the device link the connection record asks for.
#pragma once

#include "remote/transport/stream.h"
#include "settings/settings_records.h"

namespace quibran::transport {

/// The streams of one device link. control is set only for the LAN converter when the record
/// names a control service: that second connection carries the requests that control the
/// device, data the rest.
struct [[nodiscard]] DeviceLink {
    HRESULT hr = E_FAIL;
    StreamPtr data;    ///< set exactly when hr is S_OK
    StreamPtr control; ///< may be null
};

/// Opens the link by the record's method code: kMethodSerial (port, bitRate, parity,
/// flowControl), kMethodLanConverter (host, dataService and optional controlService; both
/// connections within the one timeoutMs), kMethodUsb (serialNumber). Another method gives
/// HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED); an empty port, host or data service, or an invalid
/// serial number, gives E_INVALIDARG. Nothing is left open on failure.
DeviceLink ConnectBySettings(const ConnectionSettings& settings, int timeoutMs);

} // namespace quibran::transport
