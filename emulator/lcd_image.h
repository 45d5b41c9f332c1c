// The virtual analyzer's LCD: a 320 x 240 canvas of palette indices with the drawing the
// panel screens need, and the 77368-byte image buffer the analyzer hands to the PC.
//
// Image buffer layout:
//   0     2      not interpreted (written as zero)
//   2     14     BMP file header: "BM", file size 77366, two zero words, pixel offset 566
//   16    40     bitmap information header: 320 x 240 (bottom-up), 8 bits per pixel,
//                no compression, image size 76800, 128 colours used
//   56    512    128 colour entries (blue, green, red, 0)
//   568   76800  pixel rows as a BMP file stores them: the bottom row first
//
// Threads: a canvas is a plain value; whoever owns it decides. Nothing here is shared.
#pragma once

#include "emulator/lcd_font.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quibran::emu {

inline constexpr size_t kLcdImageSize = 77368;
inline constexpr int kLcdWidth = 320;
inline constexpr int kLcdHeight = 240;
inline constexpr size_t kLcdPixelCount = size_t{kLcdWidth} * kLcdHeight; // 76800
inline constexpr size_t kLcdPaletteSize = 128;

// Offsets inside the image buffer.
inline constexpr size_t kLcdFileHeaderOffset = 2;
inline constexpr size_t kLcdInfoHeaderOffset = 16;
inline constexpr size_t kLcdPaletteOffset = 56;
inline constexpr size_t kLcdPixelOffset = 568;
inline constexpr uint32_t kLcdFileSize = 77366;     ///< counted from the file header
inline constexpr uint32_t kLcdPixelDataStart = 566; ///< from the file header: 14 + 40 + 512

/// Palette indices with a name. 0..15 are these; 16..47 a grey ramp from black to white;
/// 48..111 a 4 x 4 x 4 colour cube (levels 0, 85, 170, 255; index 48 + 16 r + 4 g + b);
/// 112..127 a ramp of LCD blues from dark to pale.
enum class LcdColour : uint8_t {
    Black = 0,
    White = 1,
    DarkGrey = 2,
    Grey = 3,
    LightGrey = 4,
    Red = 5,
    Green = 6,
    Blue = 7,
    Yellow = 8,
    Cyan = 9,
    Magenta = 10,
    Orange = 11,
    DarkRed = 12,
    DarkGreen = 13,
    Navy = 14,
    Backlight = 15, ///< the pale blue-white of a lit LCD
};

inline constexpr uint8_t ToIndex(LcdColour c) {
    return static_cast<uint8_t>(c);
}

struct LcdRgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const LcdRgb&) const = default;
};

/// The 128 colours of the LCD palette.
const std::array<LcdRgb, kLcdPaletteSize>& LcdPalette();

/// A 320 x 240 picture of palette indices, row 0 at the top. Every drawing call clips to the
/// canvas; colours are palette indices (values >= 128 are stored as given and shown as
/// whatever the receiver makes of them, so stay below 128).
class LcdCanvas {
public:
    explicit LcdCanvas(uint8_t background = ToIndex(LcdColour::Black));

    /// The index at (x, y); 0 outside the canvas.
    uint8_t pixel(int x, int y) const;
    void setPixel(int x, int y, uint8_t colour);

    void fill(uint8_t colour);
    /// Filled rectangle with its top-left corner at (x, y).
    void fillRect(int x, int y, int width, int height, uint8_t colour);
    /// One-pixel outline of the rectangle fillRect would fill.
    void drawRect(int x, int y, int width, int height, uint8_t colour);
    void hLine(int x, int y, int length, uint8_t colour);
    void vLine(int x, int y, int length, uint8_t colour);

    /// Draws text with its first cell's top-left corner at (x, y), each font pixel as a
    /// scale x scale block (scale < 1 counts as 1). Only ink pixels are drawn; the cells'
    /// background is left as it was. Returns the x just past the last cell.
    int drawText(int x, int y, std::string_view text, uint8_t ink, int scale = 1);
    /// As drawText, but the whole cells are first filled with paper: the selected-line look
    /// when ink and paper are the screen's colours swapped.
    int drawTextOn(int x, int y, std::string_view text, uint8_t ink, uint8_t paper, int scale = 1);

    /// Width in pixels of text drawn at scale.
    static int TextWidth(std::string_view text, int scale = 1);

    /// Rows top to bottom, 320 indices each.
    const std::array<uint8_t, kLcdPixelCount>& pixels() const { return pixels_; }
    bool operator==(const LcdCanvas&) const = default;

private:
    std::array<uint8_t, kLcdPixelCount> pixels_;
};

/// Writes the canvas as the 77368-byte image buffer described above.
void WriteLcdImage(const LcdCanvas& canvas, uint8_t (&out)[kLcdImageSize]);

} // namespace quibran::emu
