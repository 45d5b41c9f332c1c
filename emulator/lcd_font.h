// The LCD's built-in font: 6 x 8 cells holding 5 x 7 glyphs (one column and one row of
// spacing), printable ASCII 0x20..0x7E; any other byte draws as a hollow box.
#pragma once

#include <array>
#include <cstdint>

namespace quibran::emu {

inline constexpr int kLcdFontWidth = 6;
inline constexpr int kLcdFontHeight = 8;
inline constexpr int kLcdGlyphWidth = 5;
inline constexpr int kLcdGlyphHeight = 7;

/// The glyph of a character: 7 rows, top first; bit 4 of a row is the leftmost column.
/// Bytes outside 0x20..0x7E give the hollow-box glyph.
const std::array<uint8_t, kLcdGlyphHeight>& LcdGlyph(char c);

} // namespace quibran::emu
