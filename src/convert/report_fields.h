// Field writers shared by the text and CSV report lines and their time texts: digit-pair and
// hex-pair tables, zero-padded decimals with printf's widening, and the record bits both
// layouts read. Writers take a position in a line buffer and return the position after what
// they wrote.
#pragma once

#include "capture/capture_record.h"
#include "capture/digit_tables.h"
#include "capture/record_cell.h"
#include "capture/record_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quibran::detail {

// CAN frame flags (bFrame) and status bits (wStatus).
constexpr uint8_t kReportCanExtended = 0x80;
constexpr uint8_t kReportCanRemote = 0x40;
constexpr uint8_t kReportCanDetail = 0x20;
constexpr uint8_t kReportCanErrorFrame = 0x30;
constexpr uint16_t kReportCanStdIdValid = 0x0400;
constexpr uint16_t kReportCanExtIdValid = 0x0800;
constexpr uint16_t kReportCanDlcValid = 0x1000;
constexpr uint16_t kReportCanDataValid = 0x2000;
constexpr uint16_t kReportCanCrcValid = 0x4000;

// LIN record forms (bFrame) and status bits (wStatus).
constexpr uint8_t kReportLinOrdinary = 0;
constexpr uint8_t kReportLinHeaderless = 2;
constexpr uint16_t kReportLinSyncError = 0x0001;
constexpr uint16_t kReportLinIdError = 0x0002;

// Trigger marks: bInputs bit 7 in MDCL data, wStatus bit 7 in MONC data.
constexpr uint8_t kReportTriggerInputs = 0x80;
constexpr uint16_t kReportTriggerStatus = 0x0080;

constexpr char kReportSpaces[] = "                                                            "
                                 "                                                            ";
static_assert(sizeof kReportSpaces > 64);

template <size_t N>
inline char* PutFixed(char* p, const char (&text)[N]) {
    std::memcpy(p, text, N - 1);
    return p + (N - 1);
}

inline char* PutSpaces(char* p, size_t n) {
    std::memcpy(p, kReportSpaces, n);
    return p + n;
}

/// "%02X" of v.
inline char* PutHexPair(char* p, uint8_t v) {
    std::memcpy(p, &kHexPairs[static_cast<size_t>(v) * 2], 2);
    return p + 2;
}

/// "%02d" of v < 100.
inline char* PutDecPair(char* p, uint32_t v) {
    std::memcpy(p, &kDigitPairs[static_cast<size_t>(v) * 2], 2);
    return p + 2;
}

/// "%03d" of v < 1000.
inline char* PutDec3(char* p, uint32_t v) {
    *p = static_cast<char>('0' + v / 100);
    return PutDecPair(p + 1, v % 100);
}

/// "%0<width>d" of an unsigned value: at least width digits, more when the value needs them.
inline char* PutDecPadded(char* p, uint32_t v, int width) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = n; i < width; ++i)
        *p++ = '0';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

/// "%01d" of a signed value in -128 ... 127 (a DLC or a configured data length).
inline char* PutSmallSigned(char* p, int v) {
    if (v >= 0 && v < 10) {
        *p = static_cast<char>('0' + v);
        return p + 1;
    }
    if (v < 0) {
        *p++ = '-';
        v = -v;
    }
    return PutDecPadded(p, static_cast<uint32_t>(v), 1);
}

/// The three-digit "%03X" of a standard identifier (dwId >> 18), four digits when stray bits
/// above the base identifier make it larger.
inline char* PutStandardId(char* p, uint32_t id) {
    if (id >= 0x1000) {
        *p++ = kHexPairs[(id >> 12) * 2 + 1];
        id &= 0x0FFF;
    }
    *p = kHexPairs[(id >> 8) * 2 + 1];
    return PutHexPair(p + 1, static_cast<uint8_t>(id));
}

/// "%08X" of an extended identifier's 32-bit word.
inline char* PutExtendedId(char* p, uint32_t id) {
    p = PutHexPair(p, static_cast<uint8_t>(id >> 24));
    p = PutHexPair(p, static_cast<uint8_t>(id >> 16));
    p = PutHexPair(p, static_cast<uint8_t>(id >> 8));
    return PutHexPair(p, static_cast<uint8_t>(id));
}

/// FormatAnalog and FormatInputs texts looked up instead of formatted: an analog text depends
/// only on the clamped tenths of a volt, the inputs text only on bits 4..1.
struct ReportFieldTables {
    char analog[1999][8]; // six characters and two spaces, by AnalogToDeciVolts + 999
    char inputs[16][4];   // by (bInputs >> 1) & 15
};

/// The tables, built on first use from FormatAnalog and FormatInputs.
const ReportFieldTables& FieldTables();

/// The six-character analog text of value, followed by two spaces.
inline const char* AnalogText8(const ReportFieldTables& t, int16_t value) {
    return t.analog[AnalogToDeciVolts(value) + 999];
}

/// The four digits I1 I2 I3 I4 of bInputs.
inline const char* InputsText4(const ReportFieldTables& t, uint8_t bInputs) {
    return t.inputs[(bInputs >> 1) & 15];
}

inline bool HasTriggerMark(const CAPTURE_RECORD& r, uint32_t chunkTag) {
    if (chunkTag == FourCc("MDCL")) return (r.bInputs & kReportTriggerInputs) != 0;
    if (chunkTag == FourCc("MONC")) return (r.wStatus & kReportTriggerStatus) != 0;
    return false;
}

inline bool IsCanErrorFrame(uint8_t frame) {
    return (frame & kReportCanErrorFrame) == kReportCanErrorFrame;
}

/// The CAN data bytes shown: cCount clipped to the eight columns, none for an error frame
/// that broke off before its data.
inline int CanShownBytes(const CAPTURE_RECORD& r) {
    if (IsCanErrorFrame(r.bFrame) && (r.wStatus & kReportCanDataValid) == 0) return 0;
    const int count = r.cCount;
    return count < 0 ? 0 : (count > 8 ? 8 : count);
}

/// An error frame shows its identifier only once the identifier was complete.
inline bool CanIdShown(const CAPTURE_RECORD& r) {
    const uint8_t frame = r.bFrame;
    if (!IsCanErrorFrame(frame)) return true;
    const uint16_t valid =
        (frame & kReportCanExtended) != 0 ? kReportCanExtIdValid : kReportCanStdIdValid;
    return (r.wStatus & valid) != 0;
}

inline bool CanDlcShown(const CAPTURE_RECORD& r) {
    return !IsCanErrorFrame(r.bFrame) || (r.wStatus & kReportCanDlcValid) != 0;
}

inline bool CanCrcShown(const CAPTURE_RECORD& r) {
    const uint8_t frame = r.bFrame;
    if ((frame & kReportCanDetail) == 0) return false;
    return !IsCanErrorFrame(frame) || (r.wStatus & kReportCanCrcValid) != 0;
}

/// What the DATA columns of a LIN record show: the bytes and their error bits.
struct LinShownBytes {
    int count;      // 0 ... 8
    uint32_t error; // bit i set: byte i is flagged as erroneous
};

inline LinShownBytes LinDataBytes(const CAPTURE_RECORD& r) {
    const int count = r.cCount;
    if (count <= 0) return {0, 0};
    const uint32_t status = r.wStatus;
    int n;
    uint32_t error;
    if (r.bFrame == kReportLinHeaderless) {
        n = count;
        error = status;
    } else {
        // The last response byte is the checksum, unless it is the only one.
        n = count == 1 ? 1 : count - 1;
        error = status >> 2;
    }
    return {n > 8 ? 8 : n, error};
}

/// The LIN checksum: the last response byte, record byte 15 + cCount. False when the record
/// has none (fewer than two response bytes, a headerless run, or a count that points past the
/// 10-byte data field, as in the frame list).
inline bool LinChecksum(const CAPTURE_RECORD& r, uint8_t& value, bool& error) {
    const int count = r.cCount;
    if (count <= 1 || r.bFrame == kReportLinHeaderless) return false;
    if (count > static_cast<int>(sizeof r.abData)) return false;
    value = BytesOf(r)[15 + count];
    const int bit = count - 1; // in wStatus >> 2, which has 14 bits
    error = bit < 14 && ((static_cast<uint32_t>(r.wStatus) >> (2 + bit)) & 1) != 0;
    return true;
}

inline const LinChannelFormat& LinChannel(const LinChannelFormat (&lin)[2], uint8_t kind) {
    return lin[kind == KIND_LIN2 ? 1 : 0];
}

inline bool LinDlcShown(const CAPTURE_RECORD& r, const LinChannelFormat& channel) {
    return channel.frameEndMode == 1 && r.cCount >= -1 && r.bFrame == kReportLinOrdinary;
}

inline int LinConfiguredLength(const CAPTURE_RECORD& r, const LinChannelFormat& channel) {
    return channel.dataLength[(r.dwId >> 8) & 0x3F];
}

} // namespace quibran::detail
