/*
 * Checks a 320 x 240 canvas holding one palette index per pixel, and the bitmap buffer made from
 * it. The image tests pass a canvas through Written, which calls WriteLcdImage over a buffer of
 * known garbage, then read headers, palette and pixels at offsets worked out here. The canvas
 * tests skip the buffer: they count the pixels of a colour or compare whole glyph cells with
 * ExpectCell. Canvases are local to the tests that use them, and ink differs from the background
 * so that counting can tell them apart.
 */
#include "emulator/lcd_image.h"

#include "platform/le_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace quibran::emu {
namespace {

// Holds all 77368 bytes: 2 leading bytes, 14 of file header, 40 of information header, 4 * 128 of
// palette and 320 * 240 of pixels. Equality compares headers and palette as well as pixels.
struct Image {
    uint8_t bytes[kLcdImageSize];
    const uint8_t* data() const { return bytes; }
    uint8_t operator[](size_t i) const { return bytes[i]; }
    bool operator==(const Image& o) const {
        return std::equal(bytes, bytes + kLcdImageSize, o.bytes);
    }
};

// The image buffer of a canvas, written over a buffer full of `garbage`.
std::unique_ptr<Image> Written(const LcdCanvas& canvas, uint8_t garbage = 0xA5) {
    auto image = std::make_unique<Image>();
    // Filled before the call, so a byte that WriteLcdImage skips keeps the garbage value instead
    // of passing for a written zero.
    std::fill(std::begin(image->bytes), std::end(image->bytes), garbage);
    WriteLcdImage(canvas, image->bytes);
    return image;
}

// Independent decoding of the buffer: offsets as a BMP reader finds them.
constexpr size_t kFile = 2;  // the BMP file header
constexpr size_t kInfo = 16; // the information header

TEST(LcdImageTest, HeadersFieldByField) {
    const auto image = Written(LcdCanvas{});
    const uint8_t* b = image->data();

    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 0);

    // BMP file header.
    EXPECT_EQ(b[kFile + 0], 'B');
    EXPECT_EQ(b[kFile + 1], 'M');
    EXPECT_EQ(LoadLe32(b + kFile + 2), 77366u);
    EXPECT_EQ(LoadLe32(b + kFile + 2), kLcdImageSize - kFile); // the file is the rest
    EXPECT_EQ(LoadLe16(b + kFile + 6), 0u);
    EXPECT_EQ(LoadLe16(b + kFile + 8), 0u);
    // Counted from the file header, not from the start of the buffer: 14 + 40 + 4 * 128 = 566, so
    // the pixels begin at buffer offset 568.
    EXPECT_EQ(LoadLe32(b + kFile + 10), 566u);

    // Information header.
    EXPECT_EQ(LoadLe32(b + kInfo + 0), 40u);
    EXPECT_EQ(LoadLeS32(b + kInfo + 4), 320);
    EXPECT_EQ(LoadLeS32(b + kInfo + 8), 240); // positive: bottom-up
    EXPECT_EQ(LoadLe16(b + kInfo + 12), 1u);
    EXPECT_EQ(LoadLe16(b + kInfo + 14), 8u);
    EXPECT_EQ(LoadLe32(b + kInfo + 16), 0u);
    EXPECT_EQ(LoadLe32(b + kInfo + 20), 76800u);
    EXPECT_EQ(LoadLe32(b + kInfo + 32), 128u);

    // Where a BMP reader puts the pixels: after the information header and the colour
    // table, 552 bytes into the packed bitmap, and at the file header's pixel offset.
    const size_t colours = LoadLe32(b + kInfo + 32);
    // A palette entry takes four bytes, hence 40 + 4 * 128 = 552. Both routes to the pixels must
    // meet: 2 + 566 and 16 + 552 are each 568, and 568 + 76800 is exactly the buffer's end.
    const size_t pixelsInDib = LoadLe32(b + kInfo) + 4 * colours;
    EXPECT_EQ(pixelsInDib, 552u);
    EXPECT_EQ(kFile + LoadLe32(b + kFile + 10), kInfo + pixelsInDib);
    EXPECT_EQ(kInfo + pixelsInDib + LoadLe32(b + kInfo + 20), kLcdImageSize);
}

// The same canvas is written over opposite fill values. A byte left unwritten would be 0x00 in one
// image and 0xFF in the other, and the comparison would fail.
TEST(LcdImageTest, EveryByteIsWrittenWhateverTheBufferHeld) {
    LcdCanvas canvas(ToIndex(LcdColour::Grey));
    canvas.fillRect(10, 10, 50, 30, ToIndex(LcdColour::Red));
    EXPECT_EQ(*Written(canvas, 0x00), *Written(canvas, 0xFF));
}

TEST(LcdImageTest, PaletteIsStoredBlueGreenRedZero) {
    const auto image = Written(LcdCanvas{});
    const auto& palette = LcdPalette();
    ASSERT_EQ(palette.size(), 128u);
    for (size_t i = 0; i < palette.size(); ++i) {
        const uint8_t* e = image->data() + kInfo + 40 + 4 * i;
        SCOPED_TRACE(i);
        EXPECT_EQ(e[0], palette[i].blue);
        EXPECT_EQ(e[1], palette[i].green);
        EXPECT_EQ(e[2], palette[i].red);
        EXPECT_EQ(e[3], 0);
    }
}

TEST(LcdImageTest, PaletteColours) {
    const auto& p = LcdPalette();
    struct Case {
        size_t index;
        LcdRgb rgb;
    };
    // A cube index is 48 + 16 * r + 4 * g + b with r, g and b from 0 to 3, each step worth 85. So
    // (1, 2, 3) is 48 + 16 + 8 + 3 = 75 and gives 85, 170, 255; the last entry is 48 + 63 = 111.
    const Case cases[] = {
        {ToIndex(LcdColour::Black), {0, 0, 0}},
        {ToIndex(LcdColour::White), {255, 255, 255}},
        {ToIndex(LcdColour::Red), {255, 0, 0}},
        {ToIndex(LcdColour::Blue), {0, 0, 255}},
        {ToIndex(LcdColour::Yellow), {255, 255, 0}},
        {16, {0, 0, 0}},                        // grey ramp: black ...
        {47, {255, 255, 255}},                  // ... to white
        {48 + 16 * 3 + 4 * 0 + 0, {255, 0, 0}}, // colour cube: r = 3
        {48 + 16 * 1 + 4 * 2 + 3, {85, 170, 255}},
        {111, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(p[c.index], c.rgb);
    }
    for (size_t i = 17; i < 48; ++i) {
        EXPECT_GT(p[i].red, p[i - 1].red) << i;
        EXPECT_TRUE(p[i].red == p[i].green && p[i].green == p[i].blue) << i;
    }
    // The named colours a screen uses must be told apart.
    std::set<std::tuple<int, int, int>> named;
    for (size_t i = 0; i < 16; ++i)
        named.insert({p[i].red, p[i].green, p[i].blue});
    EXPECT_EQ(named.size(), 16u);
}

// Offset in the buffer of the canvas pixel (x, y): the top row is stored last.
size_t StoredAt(int x, int y) {
    // Row 239 starts at 568 and each row above it lies 320 bytes further on. The top-left pixel is
    // thus at 568 + 239 * 320 = 77048, which is 320 bytes before the end.
    return 568 + static_cast<size_t>(239 - y) * 320 + static_cast<size_t>(x);
}

TEST(LcdImageTest, RowsAreStoredBottomUp) {
    struct Case {
        int x, y;
        LcdColour colour;
    };
    const Case cases[] = {
        {0, 0, LcdColour::Red},      // top-left: first byte of the last stored row
        {319, 0, LcdColour::Green},  // top-right: last byte of the buffer
        {0, 239, LcdColour::Blue},   // bottom-left: first pixel byte
        {319, 239, LcdColour::Cyan}, // bottom-right: end of the first stored row
        {5, 10, LcdColour::Yellow},
    };
    LcdCanvas canvas(ToIndex(LcdColour::White));
    for (const Case& c : cases)
        canvas.setPixel(c.x, c.y, ToIndex(c.colour));
    const auto image = Written(canvas);

    EXPECT_EQ((*image)[StoredAt(0, 0)], ToIndex(LcdColour::Red));
    EXPECT_EQ(StoredAt(0, 0), kLcdImageSize - 320);
    EXPECT_EQ((*image)[kLcdImageSize - 1], ToIndex(LcdColour::Green));
    EXPECT_EQ((*image)[568], ToIndex(LcdColour::Blue));
    EXPECT_EQ((*image)[568 + 319], ToIndex(LcdColour::Cyan));
    // Looking at the whole pixel area rules out stray copies: five pixels were set, so exactly
    // five bytes may differ from the background.
    size_t inked = 0;
    for (size_t i = 568; i < kLcdImageSize; ++i)
        if ((*image)[i] != ToIndex(LcdColour::White)) ++inked;
    EXPECT_EQ(inked, std::size(cases));
    for (const Case& c : cases)
        EXPECT_EQ((*image)[StoredAt(c.x, c.y)], ToIndex(c.colour)) << c.x << "," << c.y;
}

size_t CountColour(const LcdCanvas& canvas, uint8_t colour) {
    return static_cast<size_t>(std::count(canvas.pixels().begin(), canvas.pixels().end(), colour));
}

// An unchecked index y * 320 + x would turn (320, 0) into pixel (0, 1), and (-1, 5) into the last
// pixel of row 4. The background is 7, so the 0 read outside cannot be mistaken for a stored
// pixel.
TEST(LcdCanvasTest, PixelsOutsideAreIgnored) {
    LcdCanvas canvas(7);
    const LcdCanvas before = canvas;
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {320, 0}, {0, 240}, {-100000, 100000}})
        canvas.setPixel(x, y, 1);
    EXPECT_EQ(canvas, before);
    EXPECT_EQ(canvas.pixel(320, 5), 0);
    EXPECT_EQ(canvas.pixel(-1, 5), 0);
    EXPECT_EQ(canvas.pixel(319, 239), 7);
}

// The counts show how much of a shape is left after clipping, not where it lies. A canvas made
// without a colour starts at index 0, so pixels of colour 1 come from the draw call.
TEST(LcdCanvasTest, ShapesAreClippedToTheCanvas) {
    struct Case {
        const char* name;
        void (*draw)(LcdCanvas&);
        size_t pixels;
    };
    // A rectangle 10 wide at x = -5 covers columns -5 to 4 and keeps 5 of them. The huge one ends
    // at -2000000000 + 2147483647 = 147483647, still past the right edge. The outline is 5 * 4
    // less the 3 * 2 inside, 14 pixels.
    const Case cases[] = {
        {"rect inside", [](LcdCanvas& c) { c.fillRect(10, 20, 30, 40, 1); }, 30 * 40},
        {"rect over left/top", [](LcdCanvas& c) { c.fillRect(-5, -5, 10, 10, 1); }, 5 * 5},
        {"rect over right/bottom", [](LcdCanvas& c) { c.fillRect(315, 235, 10, 10, 1); }, 25},
        {"rect huge", [](LcdCanvas& c) { c.fillRect(-2000000000, -5, 2147483647, 1000, 1); },
         76800},
        {"rect empty", [](LcdCanvas& c) { c.fillRect(10, 10, 0, 5, 1); }, 0},
        {"rect negative size", [](LcdCanvas& c) { c.fillRect(10, 10, -5, 5, 1); }, 0},
        {"rect outside", [](LcdCanvas& c) { c.fillRect(320, 0, 5, 5, 1); }, 0},
        {"hline", [](LcdCanvas& c) { c.hLine(300, 3, 50, 1); }, 20},
        {"vline", [](LcdCanvas& c) { c.vLine(3, -10, 30, 1); }, 20},
        {"outline", [](LcdCanvas& c) { c.drawRect(10, 10, 5, 4, 1); }, 5 * 4 - 3 * 2},
        {"outline 1x1", [](LcdCanvas& c) { c.drawRect(10, 10, 1, 1, 1); }, 1},
        {"fill", [](LcdCanvas& c) { c.fill(1); }, 76800},
    };
    for (const Case& c : cases) {
        LcdCanvas canvas;
        c.draw(canvas);
        EXPECT_EQ(CountColour(canvas, 1), c.pixels) << c.name;
    }
}

TEST(LcdCanvasTest, RectangleOutlineLeavesTheInside) {
    LcdCanvas canvas;
    canvas.drawRect(10, 20, 6, 5, 3);
    // The scan goes at least two pixels past the outline on each side, so an edge drawn too far
    // out is caught as well as a filled inside.
    for (int y = 18; y < 28; ++y)
        for (int x = 8; x < 18; ++x) {
            const bool edge = x >= 10 && x <= 15 && y >= 20 && y <= 24 &&
                              (x == 10 || x == 15 || y == 20 || y == 24);
            EXPECT_EQ(canvas.pixel(x, y), edge ? 3 : 0) << x << "," << y;
        }
}

// Glyphs drawn by hand here, independent of the font table.
const std::vector<std::string> kA = {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
const std::vector<std::string> k7 = {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."};

// Checks the 6 x 8 cell at (x, y) at the given scale: ink where the picture has '#',
// `other` everywhere else in the cell.
void ExpectCell(const LcdCanvas& canvas, int x, int y, const std::vector<std::string>& glyph,
                uint8_t ink, uint8_t other, int scale = 1) {
    // A glyph has 7 rows of 5 dots; the cell's last row and column are spacing and must show
    // `other`. Dividing by the scale maps a block of pixels to one dot: at scale 3, columns 3 to 5
    // are dot 1.
    for (int row = 0; row < 8 * scale; ++row)
        for (int col = 0; col < 6 * scale; ++col) {
            const int gr = row / scale, gc = col / scale;
            const bool on =
                gr < 7 && gc < 5 && glyph[static_cast<size_t>(gr)][static_cast<size_t>(gc)] == '#';
            ASSERT_EQ(canvas.pixel(x + col, y + row), on ? ink : other)
                << "cell at " << x << "," << y << " pixel " << col << "," << row;
        }
}

TEST(LcdCanvasTest, TextPutsInkWhereTheGlyphsAre) {
    LcdCanvas canvas(2);
    const int end = canvas.drawText(100, 50, "A7", 9);
    EXPECT_EQ(end, 112);
    ExpectCell(canvas, 100, 50, kA, 9, 2);
    ExpectCell(canvas, 106, 50, k7, 9, 2);
    EXPECT_EQ(CountColour(canvas, 9), 18u + 11u); // nothing outside the two cells
}

TEST(LcdCanvasTest, ScaledTextUsesBlocks) {
    LcdCanvas canvas(2);
    // At scale 3 a cell is 18 pixels wide, so drawing ends at 10 + 18 = 28, and each of the 18
    // dots becomes 3 * 3 pixels.
    EXPECT_EQ(canvas.drawText(10, 10, "A", 9, 3), 28);
    ExpectCell(canvas, 10, 10, kA, 9, 2, 3);
    EXPECT_EQ(CountColour(canvas, 9), 18u * 9u);
    EXPECT_EQ(LcdCanvas::TextWidth("abc", 2), 36);
}

TEST(LcdCanvasTest, InverseTextFillsItsCells) {
    LcdCanvas canvas(1);
    // Unlike drawText, this also paints the gaps and the spacing, so a space becomes a solid cell.
    // The two cells cover x 20 to 31 and y 30 to 37; the last three checks touch pixels just
    // outside.
    canvas.drawTextOn(20, 30, "7 ", 1, 0);
    ExpectCell(canvas, 20, 30, k7, 1, 0);
    ExpectCell(canvas, 26, 30, {".....", ".....", ".....", ".....", ".....", ".....", "....."}, 1,
               0);
    EXPECT_EQ(canvas.pixel(19, 30), 1);
    EXPECT_EQ(canvas.pixel(32, 30), 1);
    EXPECT_EQ(canvas.pixel(20, 38), 1);
}

TEST(LcdCanvasTest, TextIsClippedAtTheEdges) {
    LcdCanvas canvas;
    canvas.drawText(316, 236, "A", 5); // only the top-left 4 x 4 of the glyph is visible
    size_t expected = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (kA[static_cast<size_t>(r)][static_cast<size_t>(c)] == '#') ++expected;
    EXPECT_EQ(CountColour(canvas, 5), expected);
    canvas.drawText(-6, 0, "A", 6); // entirely to the left
    EXPECT_EQ(CountColour(canvas, 6), 0u);
}

TEST(LcdFontTest, GlyphsAreDistinctAndFitFiveColumns) {
    std::set<std::array<uint8_t, 7>> seen;
    for (int c = 0x20; c <= 0x7E; ++c) {
        const auto& g = LcdGlyph(static_cast<char>(c));
        SCOPED_TRACE(c);
        // The five dots of a row sit in the low bits; a bit within 0xE0 would lie outside the
        // glyph's columns.
        for (uint8_t row : g)
            EXPECT_EQ(row & 0xE0, 0);
        const bool blank = std::all_of(g.begin(), g.end(), [](uint8_t r) { return r == 0; });
        EXPECT_EQ(blank, c == ' ');
        EXPECT_TRUE(seen.insert(g).second) << "same glyph as another character";
    }
}

TEST(LcdFontTest, BytesWithoutGlyphDrawAsABox) {
    const std::vector<std::string> box = {"#####", "#...#", "#...#", "#...#",
                                          "#...#", "#...#", "#####"};
    // The bytes on either side of 0x20 to 0x7E, plus zero and one from the upper half, which is
    // negative where char is signed. std::string(1, c) keeps the zero byte as a character, where a
    // C string would end.
    for (char c : {'\0', '\x1F', '\x7F', '\xC4'}) {
        LcdCanvas canvas;
        canvas.drawText(0, 0, std::string(1, c), 1);
        ExpectCell(canvas, 0, 0, box, 1, 0);
    }
}

} // namespace
} // namespace quibran::emu
