#include "setup/setup_value_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>

namespace quibran {

namespace detail {

// A four-digit count of 10 bit/s as kbit/s with at most two decimals: 3333 "33.33k",
// 1250 "12.5k", 5000 "50k".
std::string TensToKiloText(int64_t h) {
    const int64_t whole = h / 100;
    const int64_t frac = h % 100;
    if (frac == 0) return fmt::format("{}k", whole);
    if (frac % 10 == 0) return fmt::format("{}.{}k", whole, frac / 10);
    return fmt::format("{}.{:02}k", whole, frac);
}

// A four-digit count of 100 bit/s (or Hz) as kilo with at most one decimal: 1250 "125k",
// 3333 "333.3k".
std::string HundredsToKiloText(int64_t t) {
    const int64_t whole = t / 10;
    const int64_t frac = t % 10;
    if (frac == 0) return fmt::format("{}k", whole);
    return fmt::format("{}.{}k", whole, frac);
}

// Digits of c with trailing zeros removed down to keep digits, a '.' after the first keep
// digits when more remain, then "M".
std::string MegaText(uint32_t c, std::size_t keep) {
    std::string digits = fmt::format("{}", c);
    while (digits.size() > keep && digits.back() == '0') {
        digits.pop_back();
    }
    if (digits.size() > keep) digits.insert(keep, 1, '.');
    digits += 'M';
    return digits;
}

} // namespace detail

std::string CanRateText(int64_t v) {
    if (v <= 0 || v > 10000000) return "--";
    if (v < 100000) return fmt::format("{}", (v + 5) / 10);
    if (v < 1000000) {
        const int64_t h = (v + 50) / 100;
        // 999950 and up round to 10000 tens, which the next range shows as "100k".
        if (h < 10000) return detail::TensToKiloText(h);
    }
    if (v < 10000000) {
        const int64_t t = (v + 500) / 1000;
        if (t < 10000) return detail::HundredsToKiloText(t);
    }
    return "1M";
}

std::string RateAndClockText(uint32_t v) {
    if (v == 0) return "--";
    if (v < 100000 && v % 10 != 0) return fmt::format("{}.{}", v / 10, v % 10);
    if (v < 1000000) return fmt::format("{}", v / 10);
    if (v < 10000000) return detail::HundredsToKiloText(v / 1000);
    if (v < 100000000) return detail::MegaText(v / 10000, 1);
    return detail::MegaText(v / 100000, 2);
}

std::string FixedWidthNumberText(uint32_t x, int places) {
    if (places <= 0) return {};
    const auto width = static_cast<std::size_t>(places);
    std::string text = fmt::format("{:0{}}", x, width);
    if (text.size() > width) text.erase(0, text.size() - width);
    for (std::size_t i = 0; i + 1 < text.size() && text[i] == '0'; ++i) {
        text[i] = ' ';
    }
    return text;
}

std::string BitPatternText(std::span<const PatternGroup> groups, int bits) {
    std::string text;
    text.reserve(groups.size() * 9);
    for (const PatternGroup& group : groups) {
        for (int bit = 7; bit >= 0; --bit) {
            const auto select = static_cast<uint8_t>(1u << bit);
            if ((group.mask & select) == 0) {
                text += '*';
            } else {
                text += (group.value & select) != 0 ? '1' : '0';
            }
        }
        text += ' ';
    }
    // Only the lowest bits are shown; the text starts at the highest of them.
    const int64_t drop = static_cast<int64_t>(groups.size()) * 8 - bits;
    if (drop > 0) text.erase(0, std::min(static_cast<std::size_t>(drop), text.size()));
    return text;
}

std::string IdFilterEntryText(uint8_t format, uint32_t mask, uint32_t value) {
    const bool extended = format != 0;
    if (value == 0xFFFFFFFFu) return extended ? "0x-------- " : "0x---      ";
    const int digits = extended ? 8 : 3;
    std::string text = "0x";
    for (int i = digits - 1; i >= 0; --i) {
        const int shift = 4 * i;
        if (((mask >> shift) & 0xFu) != 0) {
            text += fmt::format("{:X}", (value >> shift) & 0xFu);
        } else {
            text += '*';
        }
    }
    text.append(extended ? 1 : 6, ' ');
    return text;
}

std::string FirmwareVersionText(uint32_t w) {
    const uint32_t major = w >> 20;
    const uint32_t minor = (w >> 12) & 0xFFu;
    const uint32_t letter = (w >> 8) & 0xFu;
    const uint32_t build = w & 0xFFu;
    if ((w & 0xFFFu) == 0) return fmt::format("{:X}.{:02X}", major, minor);
    if (letter == 0) return fmt::format("{:X}.{:02X}.{:02X}", major, minor, build);
    if (build != 0) return fmt::format("{:X}.{:02X}{:x}.{:02X}", major, minor, letter, build);
    return fmt::format("{:X}.{:02X}{:x}", major, minor, letter);
}

} // namespace quibran
