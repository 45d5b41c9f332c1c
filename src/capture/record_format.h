// Field formatters for capture records: time stamps (absolute and differences), analog input
// values and the digital inputs. Every formatter writes a NUL-terminated text of at most 19
// characters into a 20-byte cell buffer and returns its length; no field value, however
// garbled, can make it write more.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quibran {

/// Size of a cell text buffer: 19 characters and the terminating NUL.
constexpr size_t kCellTextSize = 20;

/// The previous time stamp passed for the first row: there is none to subtract.
constexpr uint32_t kNoPreviousTime = 0xFFFFFFFF;

/// Time-stamp modes of the device block that change how time stamps read.
enum : uint8_t {
    kTimeModeClockSeconds = 2, ///< clock time stamps shown without the tenth of a second
    kTimeModeCounter100us = 4, ///< counter time stamps count 100 us
    kTimeModeCounter10us = 5,  ///< counter time stamps count 10 us
};

/// The absolute time text of dwTime: "sss.mmm.uuu" style for counter stamps (bit 31 set),
/// "hh:mm:ss" or "hh:mm:sst" for time-of-day stamps.
size_t FormatTimeStamp(char (&out)[kCellTextSize], uint32_t dwTime, uint8_t timeMode);

/// The difference dwTime - previous in the layout of dwTime's form and the mode; a dash
/// pattern when previous is kNoPreviousTime. Differences that stay negative after the wrap
/// correction are shown as printf's "%03d" and friends show negative numbers.
size_t FormatTimeDelta(char (&out)[kCellTextSize], uint32_t dwTime, uint32_t previous,
                       uint8_t timeMode);

/// floor((v + 5) / 10): 10 mV counts to tenths of a volt, rounded half up, not clamped.
constexpr int32_t AnalogToDeciVoltsUnclamped(int16_t v) {
    const int32_t n = static_cast<int32_t>(v) + 5;
    // C division truncates toward zero; step down for negative non-multiples to get the floor.
    return n >= 0 ? n / 10 : -((-n + 9) / 10);
}

/// Tenths of a volt clamped to -999 ... +999 (the -99.9 V ... +99.9 V the views show).
constexpr int32_t AnalogToDeciVolts(int16_t v) {
    const int32_t d = AnalogToDeciVoltsUnclamped(v);
    return d > 999 ? 999 : (d < -999 ? -999 : d);
}

/// The six-character analog text: "   0.0", "  +1.5", " -12.3", " +99.9".
size_t FormatAnalog(char (&out)[kCellTextSize], int16_t v);

/// The four-character digital input text I1 I2 I3 I4 from bits 4, 3, 2, 1 ("1001").
size_t FormatInputs(char (&out)[kCellTextSize], uint8_t bInputs);

} // namespace quibran
