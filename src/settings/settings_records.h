// The settings records held in memory: the connection record handed to the remote access
// library, the monitor buffer settings and the analyzer model record. Packed little-endian
// layouts (the connection record crosses the library boundary byte for byte).
#pragma once

#include "platform/le_types.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quibran {

/// How the analyzer is reached: the method code of `ConnectionSettings`.
enum ConnectionMethod : uint32_t {
    kMethodSerial = 0,
    kMethodLanConverter = 2,
    kMethodUsb = 9,
};

enum SerialParity : uint32_t { kParityNone = 0, kParityOdd = 1, kParityEven = 2 };
enum FlowControl : uint32_t { kFlowNone = 0, kFlowSoftware = 1 };

#pragma pack(push, 1)
/// The connection record (1396 bytes) the remote link passes to the remote access library.
struct ConnectionSettings {
    LeU32 size;           ///< 1396
    LeU32 method;         ///< ConnectionMethod
    char port[260];       ///< serial port name, NUL-terminated
    char host[1025];      ///< host name or address of the LAN converter
    char dataService[32]; ///< data service (port) of the LAN converter
    char controlService[32];
    uint8_t zero1357[3];
    LeS32 reserved1360;    ///< always −1
    char serialNumber[16]; ///< USB device serial number
    LeU32 zero1380;
    LeU32 bitRate;     ///< serial line bit rate
    LeU32 parity;      ///< SerialParity
    LeU32 flowControl; ///< FlowControl
};

/// The monitor buffer settings (272 bytes).
struct BufferSettings {
    LeU32 flags;      ///< kBufferFullStop | kBufferAppend | kBufferWarning
    LeU32 sizeChoice; ///< 0..7: block files of 1M .. 128M
    LeU32 count;      ///< number of block files, 2..2048
    char folder[260]; ///< folder of the block files
};

/// The analyzer model record of the remote link (868 bytes).
struct DeviceModelInfo {
    LeU32 size;      ///< 868
    LeU32 modelCode; ///< `ModelType`
    LeU32 boardCode; ///< option board code, 13 for the CAN/LIN board
    LeU32 firmware;  ///< firmware version, 0 = none
    uint8_t rest[852];
};
#pragma pack(pop)

static_assert(sizeof(ConnectionSettings) == 1396);
static_assert(offsetof(ConnectionSettings, port) == 8);
static_assert(offsetof(ConnectionSettings, host) == 268);
static_assert(offsetof(ConnectionSettings, dataService) == 1293);
static_assert(offsetof(ConnectionSettings, controlService) == 1325);
static_assert(offsetof(ConnectionSettings, reserved1360) == 1360);
static_assert(offsetof(ConnectionSettings, serialNumber) == 1364);
static_assert(offsetof(ConnectionSettings, bitRate) == 1384);
static_assert(offsetof(ConnectionSettings, parity) == 1388);
static_assert(offsetof(ConnectionSettings, flowControl) == 1392);
static_assert(sizeof(BufferSettings) == 272);
static_assert(offsetof(BufferSettings, folder) == 12);
static_assert(sizeof(DeviceModelInfo) == 868);

inline constexpr uint32_t kBufferFullStop = 0x1;
inline constexpr uint32_t kBufferAppend = 0x2;
inline constexpr uint32_t kBufferWarning = 0x4;
inline constexpr uint32_t kBufferMinCount = 2;
inline constexpr uint32_t kBufferMaxCount = 2048;
inline constexpr uint32_t kBoardCanLin = 13;

/// The live connection record before the profile is read: size 1396, USB, "COM1", −1 at 1360,
/// 115200 bit/s, zeros elsewhere.
ConnectionSettings DefaultLiveConnection();
/// The model record before the profile is read: size 868, model 0x20503, board 13.
DeviceModelInfo DefaultModelInfo();

/// Copies text into a fixed, NUL-terminated field: cut to N − 1 bytes (at a UTF-8 character
/// boundary), the rest of the field zeroed.
template <size_t N>
void SetField(char (&field)[N], std::string_view text) {
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

/// The text of a fixed field up to its first NUL (or the whole field).
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}

} // namespace quibran
