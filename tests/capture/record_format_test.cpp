#include "capture/record_format.h"

#include "support/record_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace quibran {
namespace {

using test::clock_time;
using test::counter_time;

// A cell buffer followed by a guard area, to see any write past the 20 bytes.
struct GuardedCell {
    char cell[kCellTextSize];
    char guard[16];
};

constexpr char kGuardByte = 0x5A;

template <typename Format>
std::string Run(Format&& format) {
    GuardedCell g;
    std::memset(&g, kGuardByte, sizeof g);
    const size_t n = format(g.cell);
    for (char c : g.guard)
        EXPECT_EQ(c, kGuardByte) << "wrote past the cell";
    EXPECT_LT(n, kCellTextSize);
    EXPECT_EQ(std::strlen(g.cell), n) << "length does not match the NUL";
    return std::string(g.cell, n);
}

std::string Stamp(uint32_t t, uint8_t mode) {
    return Run([&](char(&out)[kCellTextSize]) { return FormatTimeStamp(out, t, mode); });
}
std::string Delta(uint32_t t, uint32_t previous, uint8_t mode) {
    return Run([&](char(&out)[kCellTextSize]) { return FormatTimeDelta(out, t, previous, mode); });
}
std::string Analog(int16_t v) {
    return Run([&](char(&out)[kCellTextSize]) { return FormatAnalog(out, v); });
}
std::string Inputs(uint8_t b) {
    return Run([&](char(&out)[kCellTextSize]) { return FormatInputs(out, b); });
}

// What printf gives for the documented formats: the reference for differences that go
// negative, where C's truncating division and printf's sign handling meet.
std::string PrintfCounter(int32_t d, uint8_t mode) {
    char buf[64];
    if (mode == 4) {
        std::snprintf(buf, sizeof buf, "%05d.%03d.%01d", d / 10000, (d / 10) % 1000, d % 10);
    } else if (mode == 5) {
        std::snprintf(buf, sizeof buf, "%04d.%03d.%02d", d / 100000, (d / 100) % 1000, d % 100);
    } else {
        std::snprintf(buf, sizeof buf, "%03d.%03d.%03d", d / 1000000, (d / 1000) % 1000, d % 1000);
    }
    return buf;
}

struct StampCase {
    uint32_t time;
    uint8_t mode;
    const char* text;
};

TEST(FormatTimeStamp, CounterAndClockLayouts) {
    const StampCase cases[] = {
        // Counter: 100 us, 10 us and 1 us units.
        {counter_time(1234567), 4, "00123.456.7"},
        {counter_time(1234567), 5, "0012.345.67"},
        {counter_time(1234567), 0, "001.234.567"},
        {counter_time(1234567), 2, "001.234.567"},
        {counter_time(1234567), 7, "001.234.567"},
        {counter_time(0), 4, "00000.000.0"},
        {counter_time(0), 5, "0000.000.00"},
        {counter_time(0), 1, "000.000.000"},
        // The largest 31-bit count widens the leading field instead of being cut.
        {0xFFFFFFFFu, 4, "214748.364.7"},
        {0xFFFFFFFFu, 5, "21474.836.47"},
        {0xFFFFFFFFu, 0, "2147.483.647"},
        // Clock: mode 2 stops at seconds, other modes append the tenth (count / 5).
        {clock_time(12, 34, 56, 35), 0, "12:34:567"},
        {clock_time(12, 34, 56, 35), 4, "12:34:567"},
        {clock_time(12, 34, 56, 35), 2, "12:34:56"},
        {clock_time(0, 0, 0, 4), 0, "00:00:000"},
        {clock_time(0, 0, 0, 5), 0, "00:00:001"},
        {clock_time(23, 59, 59, 49), 1, "23:59:599"},
        // Garbled fields: hours up to 127, minutes and seconds up to 255, tenth up to 51.
        {clock_time(127, 255, 255, 255), 0, "127:255:25551"},
        {clock_time(127, 255, 255, 255), 2, "127:255:255"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Stamp(c.time, c.mode), c.text) << std::hex << c.time << " mode " << +c.mode;
    }
}

struct DeltaCase {
    uint32_t time;
    uint32_t previous;
    uint8_t mode;
    const char* text;
};

TEST(FormatTimeDelta, DashPatternFollowsCurrentFormAndMode) {
    const DeltaCase cases[] = {
        {counter_time(5), kNoPreviousTime, 4, "-----.---.-"},
        {counter_time(5), kNoPreviousTime, 5, "----.---.--"},
        {counter_time(5), kNoPreviousTime, 0, "---.---.---"},
        {counter_time(5), kNoPreviousTime, 2, "---.---.---"},
        {clock_time(1, 2, 3, 4), kNoPreviousTime, 0, "--:--:---"},
        {clock_time(1, 2, 3, 4), kNoPreviousTime, 2, "--:--:---"},
        {clock_time(1, 2, 3, 4), kNoPreviousTime, 4, "--:--:---"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Delta(c.time, c.previous, c.mode), c.text) << std::hex << c.time;
    }
}

TEST(FormatTimeDelta, CounterDifferencesAndWrap) {
    constexpr uint32_t kWrap = 0x7FFFFFF; // 27 bits, although the counter is stored in 31
    const DeltaCase cases[] = {
        {counter_time(1234567 + 1000), counter_time(1000), 0, "001.234.567"},
        {counter_time(1234567 + 1000), counter_time(1000), 4, "00123.456.7"},
        {counter_time(1234567 + 1000), counter_time(1000), 5, "0012.345.67"},
        {counter_time(77), counter_time(77), 0, "000.000.000"},
        // Current below previous: 134,217,727 is added. 10 - 20 + kWrap = 134217717.
        {counter_time(10), counter_time(20), 0, "134.217.717"},
        {counter_time(10), counter_time(20), 4, "13421.771.7"},
        {counter_time(10), counter_time(20), 5, "1342.177.17"},
        {counter_time(0), counter_time(kWrap), 0, "000.000.000"},
        // Still negative after the correction: printf's "%03d" of negative fields.
        {counter_time(5), counter_time(kWrap + 13), 0, "000.000.-08"},
        {counter_time(5), counter_time(kWrap + 13), 4, "00000.000.-8"},
        {counter_time(5), counter_time(kWrap + 13), 5, "0000.000.-8"},
        {counter_time(0), counter_time(kWrap + 1005), 0, "000.-01.-05"},
        // The most negative difference (a full count of 0x7FFFFFFF would read as "none").
        {counter_time(0), counter_time(0x7FFFFFFE), 0, "-2013.-265.-919"},
        {counter_time(0), counter_time(0x7FFFFFFE), 4, "-201326.-591.-9"},
        {counter_time(0), counter_time(0x7FFFFFFE), 5, "-20132.-659.-19"},
        // Bit 31 is not part of the count, so a clock-form previous stamp reads as its low bits.
        {counter_time(1000), 1000, 0, "000.000.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Delta(c.time, c.previous, c.mode), c.text)
            << std::hex << c.time << " - " << c.previous << " mode " << std::dec << +c.mode;
    }
}

TEST(FormatTimeDelta, CounterDifferencesMatchPrintfOfTheFormula) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<uint32_t> any(0, 0x7FFFFFFF);
    std::uniform_int_distribution<uint32_t> small(0, 3000000);
    for (int i = 0; i < 20000; ++i) {
        // Mix wide-ranging values with close pairs around the 27-bit wrap.
        uint32_t c = any(rng);
        uint32_t p = any(rng);
        if (i % 2 == 1) {
            c = small(rng);
            p = 0x7FFFFFF - 1500000 + small(rng);
        }
        if (p == 0x7FFFFFFF) continue; // that stamp is the "none" marker
        int32_t d = static_cast<int32_t>(c) - static_cast<int32_t>(p);
        if (c < p) d += 0x7FFFFFF;
        for (uint8_t mode : {uint8_t{0}, uint8_t{4}, uint8_t{5}}) {
            ASSERT_EQ(Delta(counter_time(c), counter_time(p), mode), PrintfCounter(d, mode))
                << c << " - " << p << " mode " << +mode;
        }
    }
}

TEST(FormatTimeDelta, ClockDifferences) {
    const DeltaCase cases[] = {
        // Tenths of the day.
        {clock_time(10, 0, 0, 0), clock_time(9, 59, 59, 45), 0, "00:00:001"},
        {clock_time(10, 0, 0, 0), clock_time(9, 59, 59, 45), 5, "00:00:001"},
        {clock_time(12, 30, 15, 25), clock_time(11, 0, 0, 0), 0, "01:30:155"},
        {clock_time(0, 0, 1, 0), clock_time(23, 59, 59, 0), 0, "00:00:020"}, // past midnight
        {clock_time(8, 0, 0, 0), clock_time(8, 0, 0, 0), 0, "00:00:000"},
        // Seconds of the day in mode 2; the sub-second count is ignored.
        {clock_time(10, 0, 0, 0), clock_time(9, 59, 59, 45), 2, "00:00:01"},
        {clock_time(0, 0, 1, 0), clock_time(23, 59, 59, 0), 2, "00:00:02"},
        {clock_time(12, 30, 15, 25), clock_time(11, 0, 0, 0), 2, "01:30:15"},
        // Garbled hours keep the difference negative after adding a day.
        {clock_time(0, 0, 0, 0), clock_time(127, 0, 0, 0), 0, "-103:00:000"},
        {clock_time(0, 0, 1, 5), clock_time(127, 0, 0, 0), 0, "-102:-59:-58-9"},
        {clock_time(0, 0, 0, 0), clock_time(127, 0, 0, 0), 2, "-103:00:00"},
        {clock_time(0, 0, 1, 0), clock_time(127, 0, 0, 0), 2, "-102:-59:-59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Delta(c.time, c.previous, c.mode), c.text)
            << std::hex << c.time << " - " << c.previous << " mode " << std::dec << +c.mode;
    }
}

TEST(FormatTimeDelta, ClockDifferencesMatchPrintfOfTheFormula) {
    std::mt19937 rng(777);
    std::uniform_int_distribution<uint32_t> byte(0, 255);
    std::uniform_int_distribution<uint32_t> hour(0, 127);
    for (int i = 0; i < 20000; ++i) {
        const uint32_t ch = hour(rng), cm = byte(rng), cs = byte(rng), csub = byte(rng);
        const uint32_t ph = hour(rng), pm = byte(rng), ps = byte(rng), psub = byte(rng);
        char buf[64];
        int32_t d = static_cast<int32_t>(ch * 3600 + cm * 60 + cs) -
                    static_cast<int32_t>(ph * 3600 + pm * 60 + ps);
        if (d < 0) d += 86400;
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", d / 3600, (d % 3600) / 60, d % 60);
        ASSERT_EQ(Delta(clock_time(ch, cm, cs, csub), clock_time(ph, pm, ps, psub), 2), buf);

        int32_t t = static_cast<int32_t>(((ch * 60 + cm) * 60 + cs) * 10 + csub / 5) -
                    static_cast<int32_t>(((ph * 60 + pm) * 60 + ps) * 10 + psub / 5);
        if (t < 0) t += 864000;
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d%01d", t / 36000, (t / 600) % 60,
                      (t / 10) % 60, t % 10);
        ASSERT_EQ(Delta(clock_time(ch, cm, cs, csub), clock_time(ph, pm, ps, psub), 0), buf);
    }
}

TEST(FormatTimeStamp, NoTimeStampOverflowsTheCell) {
    // Run() checks the guard bytes and the length for every call.
    std::mt19937 rng(99);
    std::uniform_int_distribution<uint32_t> any;
    for (int i = 0; i < 20000; ++i) {
        const uint32_t t = any(rng);
        const uint32_t p = i % 3 == 0 ? kNoPreviousTime : any(rng);
        for (uint8_t mode : {uint8_t{0}, uint8_t{2}, uint8_t{4}, uint8_t{5}}) {
            Stamp(t, mode);
            Delta(t, p, mode);
        }
    }
}

TEST(AnalogToDeciVolts, FloorsAndClamps) {
    struct Case {
        int16_t v;
        int32_t unclamped;
        int32_t clamped;
    };
    const Case cases[] = {
        {0, 0, 0},
        {4, 0, 0},
        {5, 1, 1},
        {15, 2, 2},
        {-5, 0, 0},
        {-6, -1, -1},
        {-15, -1, -1},
        {-16, -2, -2},
        {995, 100, 100},
        {9985, 999, 999},
        {9995, 1000, 999},
        {-9995, -999, -999},
        {-9996, -1000, -999},
        {32767, 3277, 999},
        {-32768, -3277, -999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnalogToDeciVoltsUnclamped(c.v), c.unclamped) << c.v;
        EXPECT_EQ(AnalogToDeciVolts(c.v), c.clamped) << c.v;
    }
}

TEST(AnalogToDeciVolts, EqualsMathematicalFloorForEveryValue) {
    for (int v = -32768; v <= 32767; ++v) {
        const auto expected = static_cast<int32_t>(std::floor((v + 5) / 10.0));
        ASSERT_EQ(AnalogToDeciVoltsUnclamped(static_cast<int16_t>(v)), expected) << v;
    }
}

TEST(FormatAnalog, SixCharacterTexts) {
    struct Case {
        int16_t v;
        const char* text;
    };
    const Case cases[] = {
        {0, "   0.0"},    {-5, "   0.0"},   {4, "   0.0"},     {15, "  +0.2"},
        {-15, "  -0.1"},  {-6, "  -0.1"},   {994, "  +9.9"},   {-995, "  -9.9"},
        {995, " +10.0"},  {-996, " -10.0"}, {1234, " +12.3"},  {-1234, " -12.3"},
        {9985, " +99.9"}, {9995, " +99.9"}, {32767, " +99.9"}, {-32768, " -99.9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Analog(c.v), c.text) << c.v;
}

TEST(FormatAnalog, MatchesPrintfOfTheFormulaForEveryValue) {
    for (int v = -32768; v <= 32767; ++v) {
        const auto d = static_cast<long>(std::floor((v + 5) / 10.0));
        char expected[32];
        if (d == 0) {
            std::snprintf(expected, sizeof expected, "   0.0");
        } else {
            const unsigned long a = static_cast<unsigned long>(d < 0 ? -d : d);
            const unsigned long m = a > 999 ? 999 : a;
            const char* format = a < 100 ? (d < 0 ? "  -%lu.%01lu" : "  +%lu.%01lu")
                                         : (d < 0 ? " -%lu.%01lu" : " +%lu.%01lu");
            std::snprintf(expected, sizeof expected, format, m / 10, m % 10);
        }
        ASSERT_EQ(Analog(static_cast<int16_t>(v)), expected) << v;
    }
}

TEST(FormatInputs, BitsFourToOneInOrder) {
    struct Case {
        uint8_t b;
        const char* text;
    };
    const Case cases[] = {
        {0x12, "1001"}, {0x00, "0000"}, {0xFF, "1111"}, {0x10, "1000"}, {0x08, "0100"},
        {0x04, "0010"}, {0x02, "0001"}, {0x1E, "1111"}, {0xE1, "0000"}, // bits 7, 6, 5 and 0 are
                                                                        // not inputs
    };
    for (const auto& c : cases)
        EXPECT_EQ(Inputs(c.b), c.text) << std::hex << +c.b;
}

} // namespace
} // namespace quibran
