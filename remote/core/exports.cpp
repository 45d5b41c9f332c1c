// The library's four exports.
#include "quibranrmt/quibranrmt.h"

#include "remote/core/remote_object.h"
#include "remote/transport/usb_registry.h"

#define QUIBRANRMT_EXPORT __attribute__((visibility("default")))

using namespace quibran;

extern "C" {

QUIBRANRMT_EXPORT HRESULT ZXInitializeRemote() {
    return S_OK;
}

QUIBRANRMT_EXPORT HRESULT ZXCreateRemote(IZXRemote** remote) {
    if (!remote) return E_POINTER;
    *remote = rmt::RemoteObject::Create();
    return S_OK;
}

QUIBRANRMT_EXPORT HRESULT ZXEnumUSBDevicesEx(int32_t filter, ZXUsbEnumCallback callback,
                                             void* context) {
    if (!callback) return E_POINTER;
    if (filter != -1 && static_cast<uint32_t>(filter) != kUsbDeviceKind) return S_OK;
    const transport::UsbDeviceList list = transport::EnumUsbDevices();
    if (FAILED(list.hr)) return list.hr;
    for (const std::string& serial : list.serialNumbers) {
        ZXUsbDeviceInfo info;
        info.serialNumber = serial.c_str();
        if (callback(&info, context) != 1) break;
    }
    return S_OK;
}

QUIBRANRMT_EXPORT void ZXUninitializeRemote() {
    rmt::CloseEveryRemote();
}
}
