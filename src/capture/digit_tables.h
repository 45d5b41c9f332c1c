// The two-character tables the hand-written formatters of cells and reports share: "00".."FF"
// by byte value and "00".."99" by number.
#pragma once

#include <array>
#include <cstddef>

namespace quibran::detail {

constexpr std::array<char, 512> MakeHexPairs() {
    std::array<char, 512> t{};
    constexpr char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; ++i) {
        t[static_cast<size_t>(2 * i)] = digits[i >> 4];
        t[static_cast<size_t>(2 * i + 1)] = digits[i & 15];
    }
    return t;
}

constexpr std::array<char, 200> MakeDigitPairs() {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        t[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return t;
}

/// "%02X" of byte b at kHexPairs[2b], kHexPairs[2b + 1].
inline constexpr std::array<char, 512> kHexPairs = MakeHexPairs();
/// "%02d" of n (0..99) at kDigitPairs[2n], kDigitPairs[2n + 1].
inline constexpr std::array<char, 200> kDigitPairs = MakeDigitPairs();

} // namespace quibran::detail
