#include "setup/setup_value_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quibran {
namespace {

// Rates are in 0.1 bit/s throughout, so 33333 bit/s is 333330.
TEST(CanRateText, CoversEveryRangeAndItsRoundingEdges) {
    struct Case {
        int64_t v;
        const char* text;
    };
    const Case cases[] = {
        {0, "--"},
        {-1, "--"},
        {std::numeric_limits<int64_t>::min(), "--"},
        // Below 10 kbit/s: (v + 5) / 10 in plain digits.
        {1, "0"},
        {4, "0"},
        {5, "1"},
        {96000, "9600"},
        {99994, "9999"},
        {99995, "10000"},
        {99999, "10000"},
        // Below 100 kbit/s: h = (v + 50) / 100 tens of bit/s, up to two decimals of k.
        {100000, "10k"},
        {100049, "10k"},
        {100050, "10.01k"},
        {125000, "12.5k"},
        {333330, "33.33k"},
        {333333, "33.33k"},
        {500000, "50k"},
        {833330, "83.33k"},
        {833333, "83.33k"},
        {999949, "99.99k"},
        // h rounds to 10000 here, so the hundreds range answers: (v + 500) / 1000 = 1000.
        {999950, "100k"},
        {999999, "100k"},
        // Below 1 Mbit/s: t = (v + 500) / 1000 hundreds of bit/s, one decimal of k.
        {1000000, "100k"},
        {1000499, "100k"},
        {1000500, "100.1k"},
        {1250000, "125k"},
        {3333000, "333.3k"},
        {9999499, "999.9k"},
        // t rounds to 10000.
        {9999500, "1M"},
        {10000000, "1M"},
        {10000001, "--"},
        {std::numeric_limits<int64_t>::max(), "--"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanRateText(c.v), c.text) << c.v;
}

TEST(RateAndClockText, CoversEveryRangeAndTruncates) {
    struct Case {
        uint32_t v;
        const char* text;
    };
    const Case cases[] = {
        {0, "--"},
        // Below 10000 with a tenth: "%d.%1d".
        {1, "0.1"},
        {10417, "1041.7"},
        {99999, "9999.9"},
        // Whole numbers below 100000 (and anything from 10000 up, tenth dropped): v / 10.
        {10, "1"},
        {96000, "9600"},
        {99990, "9999"},
        {100000, "10000"},
        {100001, "10000"},
        {192000, "19200"},
        {999999, "99999"},
        // Hundreds, truncated: t = v / 1000.
        {1000000, "100k"},
        {1234567, "123.4k"},
        {2500000, "250k"},
        {6000000, "600k"},
        {9999999, "999.9k"},
        // Units of 1 kHz, trailing zeros dropped, point after the first digit.
        {10000000, "1M"},
        {10100000, "1.01M"},
        {12345678, "1.234M"},
        {15000000, "1.5M"},
        {60000000, "6M"},
        {99999999, "9.999M"},
        // Units of 10 kHz, at least two digits kept, point after the second digit.
        {100000000, "10M"},
        {115000000, "11.5M"},
        {120000000, "12M"},
        {123450000, "12.34M"},
        {999999999, "99.99M"},
        // From 100 MHz the count has five digits; the point still goes after the second one
        // (10000 loses its zeros down to "10"; 42949 becomes "42.949").
        {1000000000, "10M"},
        {4294967295u, "42.949M"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RateAndClockText(c.v), c.text) << c.v;
}

TEST(FixedWidthNumberText, KeepsTheLastPlacesAndBlanksLeadingZeros) {
    struct Case {
        uint32_t x;
        int places;
        const char* text;
    };
    const Case cases[] = {
        {6, 5, "    6"},
        {0, 5, "    0"},
        {10, 5, "   10"},
        {10005, 5, "10005"},
        {99999, 5, "99999"},
        // More digits than places: only the last five count, and their zeros blank out.
        {123456, 5, "23456"},
        {100000, 5, "    0"},
        {1000006, 5, "    6"},
        {1020304, 5, "20304"},
        {4294967295u, 5, "67295"},
        {42, 1, "2"},
        {5, 12, "           5"},
        {4294967295u, 12, "  4294967295"},
        {6, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixedWidthNumberText(c.x, c.places), c.text) << c.x << " in " << c.places;
}

TEST(BitPatternText, ShowsTwentyNineIdBitsFromFourGroups) {
    // Group 0 holds ID bits 31..24; the three bits above 28 are dropped from the front.
    const PatternGroup groups[] = {
        {0x1F, 0x15}, // ***10101 -> 10101
        {0xFF, 0xA5}, // 10100101
        {0x00, 0xFF}, // ******** (value bits under a clear mask do not show)
        {0xF0, 0x3C}, // 0011****
    };
    const std::string text = BitPatternText(groups, 29);
    EXPECT_EQ(text, "10101 10100101 ******** 0011**** ");
    EXPECT_EQ(text.size(), 5u + 1 + 8 + 1 + 8 + 1 + 8 + 1);
}

TEST(BitPatternText, DropsHighBitsEvenWhenTheirMaskIsSet) {
    struct Case {
        std::vector<PatternGroup> groups;
        int bits;
        const char* text;
    };
    const Case cases[] = {
        // 111***** ... : the three set bits are above ID bit 28.
        {{{0xE0, 0xE0}, {0, 0}, {0, 0}, {0, 0}}, 29, "***** ******** ******** ******** "},
        // LIN IDs: 6 bits of one group, "**101010 " loses its first two characters.
        {{{0x3F, 0x2A}}, 6, "101010 "},
        // "11***111 ": bits 7 and 6 are cared for but not shown.
        {{{0xC7, 0xFF}}, 6, "***111 "},
        {{{0x81, 0x01}}, 8, "0******1 "},
        {{}, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BitPatternText(c.groups, c.bits), c.text) << c.text;
}

TEST(IdFilterEntryText, IsElevenCharactersWithWildcardDigits) {
    struct Case {
        uint8_t format;
        uint32_t mask;
        uint32_t value;
        const char* text;
    };
    const Case cases[] = {
        // Empty entries, whatever the mask says.
        {0, 0x7FF, 0xFFFFFFFF, "0x---      "},
        {0, 0, 0xFFFFFFFF, "0x---      "},
        {1, 0xFFFFFFFF, 0xFFFFFFFF, "0x-------- "},
        {1, 0, 0xFFFFFFFF, "0x-------- "},
        // Standard: bits 11..0 only, six trailing spaces.
        {0, 0xF0F, 0x123, "0x1*3      "},
        {0, 0x7FF, 0x7FF, "0x7FF      "},
        {0, 0x000, 0x123, "0x***      "},
        {0, 0xFFFFFFFF, 0x1ABC, "0xABC      "},
        // Extended: all eight digits, upper-case, one trailing space.
        {1, 0xFFFFFFFF, 0xABCDEF01, "0xABCDEF01 "},
        {1, 0xFFFF00FF, 0x18FFAB00, "0x18FF**00 "},
        {1, 0x0FFFFFF0, 0x1ABCDEF5, "0x*ABCDEF* "},
        // A mask digit that is not 0 shows the whole value digit, not just the cared bits.
        {1, 0x10000001, 0x1FFFFFFF, "0x1******F "},
        // Any format other than 0 is extended.
        {2, 0xFFFFFFFF, 0x00000123, "0x00000123 "},
    };
    for (const Case& c : cases) {
        const std::string text = IdFilterEntryText(c.format, c.mask, c.value);
        EXPECT_EQ(text, c.text) << std::hex << int{c.format} << " " << c.mask << " " << c.value;
        EXPECT_EQ(text.size(), 11u);
    }
}

TEST(FirmwareVersionText, ChoosesTheFormByTheLowTwelveBits) {
    struct Case {
        uint32_t w;
        const char* text;
    };
    const Case cases[] = {
        // Bits 11..0 clear: major.minor.
        {0x00116000, "1.16"},
        {0x00105000, "1.05"},
        {0x00000000, "0.00"},
        // Bits 11..8 clear: major.minor.build.
        {0x00116005, "1.16.05"},
        {0x001160AB, "1.16.AB"},
        {0x01C0A001, "1C.0A.01"},
        // Both parts: the bits 11..8 digit in lower case, then the build.
        {0x00116A05, "1.16a.05"},
        {0x001162FF, "1.162.FF"},
        {0xFFFFFFFF, "FFF.FFf.FF"},
        // Only bits 11..8.
        {0x00116B00, "1.16b"},
        {0x02031F00, "20.31f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirmwareVersionText(c.w), c.text) << std::hex << c.w;
}

} // namespace
} // namespace quibran
