// libquibranrmt: the remote access library through which the program reaches the analyzer over
// USB, LAN or a serial line. Four exports and the reference-counted objects they hand out:
// the remote object (`IZXRemote`), its requests (`IZXRemoteRequest`) and the callback the
// program implements (`IZXRemoteCallback`). Negative results mean failure; the operations of
// each interface are declared in slot order.
//
// Threads: every callback runs on one of the library's own threads (one I/O thread per open
// remote object and a reader thread per connection), never on the caller's thread inside a
// call such as Submit. A request belongs to the library from Submit until its completion
// callback has returned: the caller fills it, submits it, and must not touch its fields until
// OnRequestCompleted shows it back. An open remote object lives until it is closed (Close, or
// ZXUninitializeRemote for every object still open): its I/O thread holds a reference of its
// own while it runs, so releasing the last of the caller's references does not end a link.
#pragma once

#include "platform/hresult.h"

#include <cstdint>

namespace quibran {

struct ConnectionSettings;
class IZXRemoteCallback;

/// Request commands (`nCommand`).
enum RemoteCommand : int32_t {
    kCmdConnect = 1,
    kCmdDisconnect = 2,
    kCmdDeviceCommand = 3, ///< `nKind` = the command value (0x8017)
    kCmdMeasurement = 4,   ///< `nKind` 1 start, 0 stop
    kCmdReceive = 5,       ///< `hTarget` file handle or buffer, `nKind`, `pBuffer` or 0, `cbBuffer`
    kCmdSend = 6,          ///< `hTarget` = `pBuffer` = data, `nKind`, `cbBuffer` length
    kCmdFourWord = 8,      ///< the four words in `nKind`, `pBuffer`, `cbBuffer`, `cbDone`
    kCmdStatusQuery = 9,   ///< `nKind` 0x202; result: `pBuffer` nonzero = error, `cbBuffer` code
    kCmdKeyPress = 12,     ///< `nKind` key code, low byte of `pBuffer` 1 pressed / 0 released
};

/// Data kinds of receive and send requests.
enum RemoteDataKind : uint32_t {
    kKindSetupMain = 0x2000,
    kKindCanFrameTable = 0x6000,
    kKindLinFrameTable = 0x6100,
    kKindUploadInfo = 0x8100,    ///< the device information block ("DINF" chunk)
    kKindUploadRecords = 0x8101, ///< the capture memory's records chunk
    kKindUploadHeader = 0x8102,  ///< the chunk before the records
    kKindUploadEnd = 0x8103,     ///< the end of the capture file
    kKindDeviceValues = 0xE000,
};

inline constexpr uint32_t kStatusMeasuring = 0x100;
inline constexpr uint32_t kStatusQueryCode = 0x202;
inline constexpr uint32_t kDeviceCommandSync = 0x8017;
inline constexpr uint32_t kScreenImageSize = 77368;
inline constexpr uint32_t kUsbDeviceKind = 0x20000;

class IZXRemoteRequest {
public:
    virtual uint32_t AddRef() = 0;  // 0
    virtual uint32_t Release() = 0; // 1

    // The request's fields (the "32-bit" handles and pointers are pointer-sized here).
    int32_t nCommand = 0;
    HRESULT hrResult = 0; ///< set at completion
    uintptr_t hTarget = 0;
    uint32_t nKind = 0;
    uintptr_t pBuffer = 0;
    uint32_t cbBuffer = 0;
    uint32_t cbDone = 0; ///< set at completion

protected:
    ~IZXRemoteRequest() = default;
};

class IZXRemote {
public:
    virtual uint32_t AddRef() = 0;                                         // 0
    virtual uint32_t Release() = 0;                                        // 1
    virtual HRESULT CreateRequest(IZXRemoteRequest** request) = 0;         // 2
    virtual HRESULT SetConnection(const ConnectionSettings* settings) = 0; // 3
    virtual HRESULT Reserved4() = 0;                                       // 4 not used
    virtual HRESULT SetCallback(IZXRemoteCallback* callback) = 0;          // 5
    /// The LCD refresh interval in ms; −1 stops the images.
    virtual HRESULT SetScreenInterval(int32_t ms) = 0;     // 6
    virtual HRESULT Open() = 0;                            // 7
    virtual HRESULT Close() = 0;                           // 8
    virtual HRESULT Submit(IZXRemoteRequest* request) = 0; // 9
    /// Completes a running request with HRESULT_FROM_WIN32(ERROR_CANCELLED).
    virtual HRESULT Cancel(IZXRemoteRequest* request) = 0; // 10
    virtual HRESULT Reserved11() = 0;                      // 11 not used
    /// 0 no link, 1 connected.
    virtual int32_t GetLinkState() = 0; // 12
    /// The analyzer's last status flags (kStatusMeasuring while a measurement runs).
    virtual uint32_t GetDeviceStatus() = 0; // 13
    /// Copies the latest LCD image (kScreenImageSize bytes); S_FALSE when none arrived yet.
    virtual HRESULT GetScreenImage(void* buffer, uint32_t size) = 0; // 14

protected:
    ~IZXRemote() = default;
};

class IZXRemoteCallback {
public:
    /// Returns 1 to accept the analyzer, 0 to refuse it (the connect then fails).
    virtual int32_t OnDeviceIdentified(uint32_t model, uint32_t firmware) = 0; // 0
    virtual void OnPanelReset() = 0;                                           // 1
    virtual void OnLinkStateChanged() = 0;                                     // 2
    virtual void OnRequestCompleted(IZXRemoteRequest* request) = 0;            // 3
    virtual void OnRequestProgress(IZXRemoteRequest* request, uint32_t done,
                                   uint32_t total) = 0;               // 4
    virtual void OnLinkLost() = 0;                                    // 5
    virtual void OnDeviceStatus(uint32_t flags) = 0;                  // 6
    virtual void OnReserved7() = 0;                                   // 7
    virtual void OnScreenUpdated() = 0;                               // 8
    virtual void OnReserved9(uint32_t a, uint32_t b, uint32_t c) = 0; // 9
    /// One data packet of the measurement stream: its 16-bit stream position and records.
    virtual void OnMonitorData(uint32_t sequence, const void* records, uint32_t bytes) = 0; // 10
    virtual void OnReserved11(uint32_t a, uint32_t b) = 0;                                  // 11
    /// Received bytes of a request without a buffer; *bytes may be set to what was taken. A
    /// negative result ends the request with that status.
    virtual HRESULT OnRequestData(IZXRemoteRequest* request, uint32_t reserved, const void* data,
                                  int32_t* bytes) = 0;                                    // 12
    virtual int32_t OnReserved13(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;     // 13
    virtual int32_t OnDeviceValues(uint32_t kind, const void* items, uint32_t bytes) = 0; // 14
    virtual void OnSetupData(const void* data, uint32_t bytes, uint32_t kind) = 0;        // 15
    virtual ~IZXRemoteCallback() = default;                                               // 16
};

/// What ZXEnumUSBDevicesEx reports per device: word 1 the device kind, word 2 the serial
/// number text.
struct ZXUsbDeviceInfo {
    uint32_t size = sizeof(ZXUsbDeviceInfo);
    uint32_t kind = kUsbDeviceKind;
    const char* serialNumber = nullptr;
};

/// Returns 1 to go on with the next device.
using ZXUsbEnumCallback = int32_t (*)(const ZXUsbDeviceInfo* info, void* context);

} // namespace quibran

extern "C" {
/// At start-up; S_OK.
quibran::HRESULT ZXInitializeRemote();
/// Creates a remote object with one reference for the caller.
quibran::HRESULT ZXCreateRemote(quibran::IZXRemote** remote);
/// Calls callback once per attached USB device (filter −1: every kind; only 0x20000 exists).
quibran::HRESULT ZXEnumUSBDevicesEx(int32_t filter, quibran::ZXUsbEnumCallback callback,
                                    void* context);
/// When the program ends; remote objects still open are closed.
void ZXUninitializeRemote();
}
