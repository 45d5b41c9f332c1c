/*
 * Draws into an array of palette indices and turns it into a bitmap file in memory. Text, lines
 * and frames all end in fillRect, which clips them, so they may lie partly or wholly off the
 * canvas. Colours stay indices until WriteLcdImage writes the headers, the shared palette and the
 * rows. The offsets used there must fit together, which the static_asserts at the end check at
 * compile time.
 */
#include "emulator/lcd_image.h"

#include "platform/le_types.h"

#include <algorithm>
#include <cstring>

namespace quibran::emu {

namespace {

// MakePalette copies these to entries 0..15 in this order, so moving a row recolours whatever is
// drawn with that index.
constexpr std::array<LcdRgb, 16> kNamedColours = {{
    {0, 0, 0},       // Black
    {255, 255, 255}, // White
    {64, 64, 64},    // DarkGrey
    {128, 128, 128}, // Grey
    {192, 192, 192}, // LightGrey
    {255, 0, 0},     // Red
    {0, 192, 0},     // Green
    {0, 0, 255},     // Blue
    {255, 255, 0},   // Yellow
    {0, 255, 255},   // Cyan
    {255, 0, 255},   // Magenta
    {255, 128, 0},   // Orange
    {128, 0, 0},     // DarkRed
    {0, 96, 0},      // DarkGreen
    {0, 0, 128},     // Navy
    {224, 236, 255}, // Backlight
}};

// The division drops the fraction but both ends are exact: for the greys, step 1 of 31 gives 255 /
// 31 = 8 and step 31 gives 255. steps must not be 0.
constexpr uint8_t Lerp(int from, int to, int step, int steps) {
    return static_cast<uint8_t>(from + (to - from) * step / steps);
}

std::array<LcdRgb, kLcdPaletteSize> MakePalette() {
    std::array<LcdRgb, kLcdPaletteSize> p{};
    std::copy(kNamedColours.begin(), kNamedColours.end(), p.begin());
    for (int i = 0; i < 32; ++i) {
        const uint8_t v = Lerp(0, 255, i, 31);
        p[16 + i] = {v, v, v};
    }
    // r = 1, g = 2, b = 3 lands on 48 + 16 + 8 + 3 = 75 with the colour (85, 170, 255).
    for (int r = 0; r < 4; ++r)
        for (int g = 0; g < 4; ++g)
            for (int b = 0; b < 4; ++b)
                p[48 + 16 * r + 4 * g + b] = {static_cast<uint8_t>(85 * r),
                                              static_cast<uint8_t>(85 * g),
                                              static_cast<uint8_t>(85 * b)};
    for (int i = 0; i < 16; ++i)
        p[112 + i] = {Lerp(0, 200, i, 15), Lerp(16, 224, i, 15), Lerp(64, 255, i, 15)};
    return p;
}

bool Inside(int x, int y) {
    return x >= 0 && y >= 0 && x < kLcdWidth && y < kLcdHeight;
}

} // namespace

const std::array<LcdRgb, kLcdPaletteSize>& LcdPalette() {
    // Built on the first call; the language makes other threads wait until it is complete.
    static const std::array<LcdRgb, kLcdPaletteSize> palette = MakePalette();
    return palette;
}

LcdCanvas::LcdCanvas(uint8_t background) {
    pixels_.fill(background);
}

// Outside the canvas the result is 0, which is also the index of black, so a caller cannot tell
// the two apart.
uint8_t LcdCanvas::pixel(int x, int y) const {
    return Inside(x, y) ? pixels_[static_cast<size_t>(y) * kLcdWidth + static_cast<size_t>(x)] : 0;
}

void LcdCanvas::setPixel(int x, int y, uint8_t colour) {
    if (Inside(x, y)) pixels_[static_cast<size_t>(y) * kLcdWidth + static_cast<size_t>(x)] = colour;
}

void LcdCanvas::fill(uint8_t colour) {
    pixels_.fill(colour);
}

void LcdCanvas::fillRect(int x, int y, int width, int height, uint8_t colour) {
    if (width <= 0 || height <= 0) return;
    // Clip in 64 bits so that huge sizes cannot overflow.
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t y0 = std::max<int64_t>(y, 0);
    // The end is exclusive: x = -4 with width 10 gives x0 = 0 and x1 = 6, so columns 0..5 are
    // filled.
    const int64_t x1 = std::min<int64_t>(int64_t{x} + width, kLcdWidth);
    const int64_t y1 = std::min<int64_t>(int64_t{y} + height, kLcdHeight);
    // A rectangle wholly outside has its start at or past its end, such as x0 = 400 and x1 = 320,
    // a range std::fill must not be given.
    if (x0 >= x1 || y0 >= y1) return;
    for (int64_t row = y0; row < y1; ++row) {
        auto first = pixels_.begin() + static_cast<ptrdiff_t>(row * kLcdWidth + x0);
        std::fill(first, first + static_cast<ptrdiff_t>(x1 - x0), colour);
    }
}

void LcdCanvas::drawRect(int x, int y, int width, int height, uint8_t colour) {
    if (width <= 0 || height <= 0) return;
    hLine(x, y, width, colour);
    // The last row is y + height - 1, so the frame stays within its size. The sum is taken in 64
    // bits because it can exceed an int; such a result turns negative in the cast and is clipped.
    hLine(x, static_cast<int>(int64_t{y} + height - 1), width, colour);
    vLine(x, y, height, colour);
    vLine(static_cast<int>(int64_t{x} + width - 1), y, height, colour);
}

void LcdCanvas::hLine(int x, int y, int length, uint8_t colour) {
    fillRect(x, y, length, 1, colour);
}

void LcdCanvas::vLine(int x, int y, int length, uint8_t colour) {
    fillRect(x, y, 1, length, colour);
}

// Sets only the glyph dots and leaves the background alone. The return value is the x just after
// the last cell, where more text can follow.
int LcdCanvas::drawText(int x, int y, std::string_view text, uint8_t ink, int scale) {
    scale = std::max(scale, 1);
    int cx = x;
    for (char c : text) {
        const auto& glyph = LcdGlyph(c);
        for (int row = 0; row < kLcdGlyphHeight; ++row)
            for (int col = 0; col < kLcdGlyphWidth; ++col)
                if (glyph[static_cast<size_t>(row)] & (0x10 >> col))
                    fillRect(cx + col * scale, y + row * scale, scale, scale, ink);
        cx += kLcdFontWidth * scale;
    }
    return cx;
}

int LcdCanvas::drawTextOn(int x, int y, std::string_view text, uint8_t ink, uint8_t paper,
                          int scale) {
    // Clamped here too, because the box height below is multiplied by scale directly.
    scale = std::max(scale, 1);
    fillRect(x, y, TextWidth(text, scale), kLcdFontHeight * scale, paper);
    return drawText(x, y, text, ink, scale);
}

int LcdCanvas::TextWidth(std::string_view text, int scale) {
    // Counts bytes and includes the blank column after the last glyph: "SHIFT" at scale 1 is 30.
    return static_cast<int>(text.size()) * kLcdFontWidth * std::max(scale, 1);
}

void WriteLcdImage(const LcdCanvas& canvas, uint8_t (&out)[kLcdImageSize]) {
    // Any byte not stored below, such as one before the file header, is then zero instead of left
    // over from the caller's buffer.
    std::memset(out, 0, kLcdImageSize);

    uint8_t* file = out + kLcdFileHeaderOffset;
    file[0] = 'B';
    file[1] = 'M';
    StoreLe<uint32_t>(file + 2, kLcdFileSize);
    StoreLe<uint16_t>(file + 6, 0);
    StoreLe<uint16_t>(file + 8, 0);
    // Counted from the 'B', not from the start of out.
    StoreLe<uint32_t>(file + 10, kLcdPixelDataStart);

    uint8_t* info = out + kLcdInfoHeaderOffset;
    StoreLe<uint32_t>(info + 0, 40);
    StoreLe<int32_t>(info + 4, kLcdWidth);
    StoreLe<int32_t>(info + 8, kLcdHeight); // positive: bottom-up rows
    StoreLe<uint16_t>(info + 12, 1);
    StoreLe<uint16_t>(info + 14, 8);
    StoreLe<uint32_t>(info + 16, 0); // no compression
    StoreLe<uint32_t>(info + 20, static_cast<uint32_t>(kLcdPixelCount));
    StoreLe<int32_t>(info + 24, 0);
    StoreLe<int32_t>(info + 28, 0);
    // Must be given because the palette is shorter than 256; 0 would mean the full 256 entries at
    // 8 bits per pixel.
    StoreLe<uint32_t>(info + 32, static_cast<uint32_t>(kLcdPaletteSize));
    StoreLe<uint32_t>(info + 36, 0); // all colours important

    uint8_t* entry = out + kLcdPaletteOffset;
    for (const LcdRgb& c : LcdPalette()) {
        // Bitmap palettes store blue first, the reverse of the order in LcdRgb's initialisers.
        entry[0] = c.blue;
        entry[1] = c.green;
        entry[2] = c.red;
        entry[3] = 0;
        entry += 4;
    }

    // 320 bytes per row need no padding to a multiple of 4.
    static_assert(kLcdWidth % 4 == 0);
    const uint8_t* top = canvas.pixels().data();
    uint8_t* stored = out + kLcdPixelOffset;
    // The canvas keeps its top row first and the file its bottom row first, so the rows are copied
    // in reverse; otherwise the picture would be upside down.
    for (int row = kLcdHeight - 1; row >= 0; --row) {
        std::memcpy(stored, top + static_cast<size_t>(row) * kLcdWidth, kLcdWidth);
        stored += kLcdWidth;
    }
}

// Together these prove that palette and pixels follow each other without a gap and that the pixels
// end exactly at the end of the buffer.
static_assert(kLcdPixelOffset + kLcdPixelCount == kLcdImageSize);
static_assert(kLcdPaletteOffset + 4 * kLcdPaletteSize == kLcdPixelOffset);
static_assert(kLcdImageSize - kLcdFileHeaderOffset == kLcdFileSize);
static_assert(kLcdPixelOffset - kLcdFileHeaderOffset == kLcdPixelDataStart);

} // namespace quibran::emu
