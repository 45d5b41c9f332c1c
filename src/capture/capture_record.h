// The 32-byte capture record: one captured event (CAN frame or error frame, LIN frame or part
// of one, input sample, overrun, lost data) exactly as the analyzer delivers and the capture
// data files store it.
#pragma once

#include "platform/le_types.h"

#include <cstddef>
#include <cstdint>

namespace quibran {

#pragma pack(push, 1)
struct CAPTURE_RECORD {
    uint8_t bKind;      ///< record kind; bit 0x10 flags a valid input sample
    uint8_t bInputs;    ///< bit 7 trigger mark (MDCL data); bits 4..1 digital inputs I1..I4
    LeU16 wStatus;      ///< status bits by kind; bit 7 is the trigger mark in MONC data
    LeU32 dwTime;       ///< bit 31 set: free-running counter; clear: time of day
    LeS16 sAnalog1;     ///< analog input 1 in 10 mV
    int8_t cCount;      ///< CAN: data bytes present; LIN: frame progress / response bytes
    uint8_t bFrame;     ///< CAN: flags and DLC; LIN: record form
    LeU32 dwId;         ///< CAN: identifier (standard ones shifted left by 18); LIN: bytes 13..15
    uint8_t abData[10]; ///< CAN: D0..D7, CRC low, CRC high; LIN: response bytes and checksum
    LeS16 sAnalog2;
    LeS16 sAnalog3;
    LeS16 sAnalog4;
};
#pragma pack(pop)

static_assert(sizeof(CAPTURE_RECORD) == 32);
static_assert(alignof(CAPTURE_RECORD) == 1);
static_assert(offsetof(CAPTURE_RECORD, wStatus) == 2);
static_assert(offsetof(CAPTURE_RECORD, dwTime) == 4);
static_assert(offsetof(CAPTURE_RECORD, sAnalog1) == 8);
static_assert(offsetof(CAPTURE_RECORD, cCount) == 10);
static_assert(offsetof(CAPTURE_RECORD, bFrame) == 11);
static_assert(offsetof(CAPTURE_RECORD, dwId) == 12);
static_assert(offsetof(CAPTURE_RECORD, abData) == 16);
static_assert(offsetof(CAPTURE_RECORD, sAnalog2) == 26);
static_assert(offsetof(CAPTURE_RECORD, sAnalog3) == 28);
static_assert(offsetof(CAPTURE_RECORD, sAnalog4) == 30);

constexpr size_t kCaptureRecordSize = sizeof(CAPTURE_RECORD);

enum : uint8_t {
    KIND_CAN1 = 1,
    KIND_CAN2 = 2,
    KIND_LIN1 = 3,
    KIND_LIN2 = 4,
    KIND_SAMPLE = 0x10,
    KIND_OVERRUN = 0x40,
    KIND_LOSTDATA = 0x41,
};

constexpr uint8_t kSampleFlag = 0x10;

/// Reads the record at p (any alignment) from a file image.
inline CAPTURE_RECORD RecordAt(const uint8_t* p) {
    CAPTURE_RECORD r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

/// The effective kind: the sample flag removed when what remains is a positive kind.
constexpr uint8_t NormalizeKind(uint8_t bKind) {
    const uint8_t rest = static_cast<uint8_t>(bKind & 0xEF);
    if ((bKind & kSampleFlag) != 0 && static_cast<int8_t>(rest) >= 1) return rest;
    return bKind;
}

/// Effective kinds that format as CAN (1, 2 and everything at or below 2 as a signed byte).
constexpr bool IsCanKind(uint8_t kind) {
    return static_cast<int8_t>(kind) <= 2;
}
constexpr bool IsLinKind(uint8_t kind) {
    return kind == KIND_LIN1 || kind == KIND_LIN2;
}

} // namespace quibran
