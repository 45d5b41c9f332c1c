// Value formatters shared by the data information text and the print-out header of the text
// conversion: bit rates, clocks, firmware versions, {mask, value} patterns and ID filter
// entries, each as the short text the analyzer's own tools show.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quibran {

/// A CAN bit rate given in 0.1 bit/s: "9600", "33.33k", "12.5k", "125k", "1M". Zero, negative
/// or above 1 Mbit/s gives "--".
std::string CanRateText(int64_t v);

/// A LIN bit rate or a clock given in 0.1 bit/s or 0.1 Hz: "1041.7", "9600", "250k", "1.5M",
/// "12M"; zero gives "--".
std::string RateAndClockText(uint32_t v);

/// The last `places` decimal digits of x, right-aligned with leading zeros shown as spaces
/// (the last place always keeps its digit): "    6" for 6 in five places. Empty when places
/// is not positive.
std::string FixedWidthNumberText(uint32_t x, int places);

/// One byte of a {care mask, value} pattern.
struct PatternGroup {
    uint8_t mask;
    uint8_t value;
};

/// The lowest `bits` bits of the groups (first group highest), one character per bit: the
/// value bit where the mask bit is set, '*' where it is clear, and a space after each group.
/// With 29 bits over four groups: "1**01 00000000 ******** 1111000* ".
std::string BitPatternText(std::span<const PatternGroup> groups, int bits);

/// An ID filter entry, always 11 characters: "0x1*3      " for a standard (format 0) entry,
/// "0x18FF**00 " for an extended one (any other format); a digit whose mask digit is 0 shows
/// as '*'. A value of 0xFFFFFFFF marks the entry empty: "0x---      " / "0x-------- ".
std::string IdFilterEntryText(uint8_t format, uint32_t mask, uint32_t value);

/// A firmware version word: major in bits 31..20, minor in 19..12, a letter-like digit in
/// 11..8 and a build in 7..0; "1.16", "1.16.05", "1.16a.05" or "1.16a".
std::string FirmwareVersionText(uint32_t w);

} // namespace quibran
