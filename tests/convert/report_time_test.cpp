#include "convert/report_time.h"

#include "support/record_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace quibran {
namespace {

using test::clock_time;
using test::counter_time;

constexpr auto kPadded = ReportTimeStyle::Padded;
constexpr auto kBare = ReportTimeStyle::Bare;

// The writers get exactly the room they promise to need; the guard bytes after it must stay.
struct TimeBuffer {
    char bytes[kReportTimeRoom + 8];
    TimeBuffer() { std::memset(bytes, 0x5A, sizeof bytes); }
    std::string Take(const char* end) {
        EXPECT_LE(end - bytes, static_cast<ptrdiff_t>(kReportTimeRoom));
        for (size_t i = kReportTimeRoom; i < sizeof bytes; ++i)
            EXPECT_EQ(bytes[i], 0x5A) << "written past the room at " << i;
        return std::string(static_cast<const char*>(bytes), end);
    }
};

std::string Absolute(uint32_t time, uint8_t mode, ReportTimeStyle style) {
    TimeBuffer b;
    return b.Take(PutReportTime(b.bytes, time, mode, style));
}

std::string Relative(uint32_t time, uint32_t previous, uint8_t mode, ReportTimeStyle style) {
    TimeBuffer b;
    return b.Take(PutReportTimeDelta(b.bytes, time, previous, mode, style));
}

struct TimeCase {
    uint32_t time;
    uint8_t mode;
    const char* padded;
    const char* bare;
};

TEST(ReportTime, AbsoluteTextsCarryTheColumnSpacesOfTheirFormat) {
    const TimeCase cases[] = {
        {counter_time(1234567), 0, "001.234.567 ", "001.234.567"},
        {counter_time(1234567), 3, "001.234.567 ", "001.234.567"},
        {counter_time(1234567), 2, "001.234.567 ", "001.234.567"}, // mode 2 is a clock mode
        {counter_time(1234567), 4, "00123.456.7 ", "00123.456.7"},
        {counter_time(1234567), 5, "0012.345.67 ", "0012.345.67"},
        {counter_time(0), 0, "000.000.000 ", "000.000.000"},
        {clock_time(12, 34, 56, 37), 0, "12:34:567   ", "12:34:567"},
        {clock_time(12, 34, 56, 37), 4, "12:34:567   ", "12:34:567"},
        {clock_time(12, 34, 56, 37), 2, "12:34:56    ", "12:34:56"},
        {clock_time(0, 0, 0, 4), 0, "00:00:000   ", "00:00:000"},
        {clock_time(23, 59, 59, 49), 0, "23:59:599   ", "23:59:599"},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.time << " mode " << int(c.mode));
        EXPECT_EQ(Absolute(c.time, c.mode, kPadded), c.padded);
        EXPECT_EQ(Absolute(c.time, c.mode, kBare), c.bare);
    }
}

TEST(ReportTime, ValuesBeyondTheFieldWidthsWidenTheTextAsPrintfDoes) {
    const TimeCase cases[] = {
        // 2147 s of 1 us counts need four digits; the column's one space still follows.
        {counter_time(0x7FFFFFFF), 0, "2147.483.647 ", "2147.483.647"},
        {counter_time(0x7FFFFFFF), 4, "214748.364.7 ", "214748.364.7"},
        {counter_time(0x7FFFFFFF), 5, "21474.836.47 ", "21474.836.47"},
        // A garbled time of day: hour 127, minute and second 255, sub-second 255 (tenth 51).
        {clock_time(127, 255, 255, 255), 0, "127:255:25551   ", "127:255:25551"},
        {clock_time(127, 255, 255, 255), 2, "127:255:255    ", "127:255:255"},
        {clock_time(7, 8, 9, 50), 0, "07:08:0910   ", "07:08:0910"},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.time << " mode " << int(c.mode));
        EXPECT_EQ(Absolute(c.time, c.mode, kPadded), c.padded);
        EXPECT_EQ(Absolute(c.time, c.mode, kBare), c.bare);
    }
}

TEST(ReportTime, WithoutAPreviousRecordThePlaceholderOfTheCurrentFormAndModeIsShown) {
    const TimeCase cases[] = {
        {counter_time(5), 0, "---.---.--- ", "---.---.---"},
        {counter_time(5), 2, "---.---.--- ", "---.---.---"},
        {counter_time(5), 4, "-----.---.- ", "-----.---.-"},
        {counter_time(5), 5, "----.---.-- ", "----.---.--"},
        {clock_time(1, 2, 3, 4), 0, "--:--:---   ", "--:--:---"},
        {clock_time(1, 2, 3, 4), 2, "--:--:---   ", "--:--:---"}, // three spaces, not four
        {clock_time(1, 2, 3, 4), 4, "--:--:---   ", "--:--:---"},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.time << " mode " << int(c.mode));
        EXPECT_EQ(Relative(c.time, kNoPreviousTime, c.mode, kPadded), c.padded);
        EXPECT_EQ(Relative(c.time, kNoPreviousTime, c.mode, kBare), c.bare);
    }
}

struct DeltaCase {
    uint32_t time;
    uint32_t previous;
    uint8_t mode;
    const char* padded;
};

TEST(ReportTime, RelativeTimesUseUnsignedDifferencesAndTheWrapAndMidnightCorrections) {
    const DeltaCase cases[] = {
        {counter_time(1500), counter_time(1000), 0, "000.000.500 "},
        {counter_time(1234567), counter_time(0), 4, "00123.456.7 "},
        {counter_time(1234567), counter_time(0), 5, "0012.345.67 "},
        {counter_time(777), counter_time(777), 0, "000.000.000 "},
        // The counter wraps at 27 bits: 0x7FFFFF0 to 20 is 35 counts.
        {counter_time(20), counter_time(0x7FFFFF0), 0, "000.000.035 "},
        // Below a 31-bit previous value the 27-bit correction cannot make up the difference;
        // the unsigned result 100 - 0x7FFFFF00 + 0x7FFFFFF is 2281701731.
        {counter_time(100), counter_time(0x7FFFFF00), 0, "2281.701.731 "},
        // Only bits 30..0 of the previous word count.
        {counter_time(1500), 1000, 0, "000.000.500 "},
        // Tenths of the day: 09:59:59.9 to 10:00:00.0 and 23:59:59.9 to 00:00:00.1.
        {clock_time(10, 0, 0, 0), clock_time(9, 59, 59, 45), 0, "00:00:001   "},
        {clock_time(0, 0, 0, 5), clock_time(23, 59, 59, 49), 0, "00:00:002   "},
        {clock_time(12, 30, 15, 20), clock_time(10, 0, 0, 0), 4, "02:30:154   "},
        // Seconds of the day in mode 2: 23:59:58 to 00:00:03 is five seconds.
        {clock_time(0, 0, 3, 0), clock_time(23, 59, 58, 49), 2, "00:00:05    "},
        {clock_time(13, 0, 0, 0), clock_time(12, 58, 1, 0), 2, "00:01:59    "},
        // A difference still negative after the correction (a garbled hour 100 before it)
        // is a large unsigned value; its hour prints modulo 256.
        {clock_time(0, 0, 0, 0), clock_time(100, 0, 0, 0), 0, "188:38:496   "},
        {clock_time(0, 0, 0, 0), clock_time(100, 0, 0, 0), 2, "10:28:16    "},
    };
    for (const DeltaCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.time << " after " << c.previous << " mode " << int(c.mode));
        const std::string padded = Relative(c.time, c.previous, c.mode, kPadded);
        EXPECT_EQ(padded, c.padded);
        const std::string bare = Relative(c.time, c.previous, c.mode, kBare);
        EXPECT_EQ(bare, padded.substr(0, padded.find_last_not_of(' ') + 1));
    }
}

// The rules written out with snprintf, for a comparison on many random time words.
std::string ReferenceTime(uint32_t t, uint32_t previous, bool relative, uint8_t mode, bool padded) {
    char b[64];
    const bool counter = (t & 0x80000000u) != 0;
    if (relative && previous == kNoPreviousTime) {
        const char* text = !counter    ? "--:--:---   "
                           : mode == 4 ? "-----.---.- "
                           : mode == 5 ? "----.---.-- "
                                       : "---.---.--- ";
        std::string s = text;
        return padded ? s : s.substr(0, s.find(' '));
    }
    if (counter) {
        uint32_t v = t & 0x7FFFFFFFu;
        if (relative) {
            const uint32_t p = previous & 0x7FFFFFFFu;
            v = v < p ? v - p + 0x7FFFFFFu : v - p;
        }
        const char* sp = padded ? " " : "";
        if (mode == 4) {
            std::snprintf(b, sizeof b, "%05d.%03d.%01d%s", static_cast<int>(v / 10000),
                          static_cast<int>((v / 10) % 1000), static_cast<int>(v % 10), sp);
        } else if (mode == 5) {
            std::snprintf(b, sizeof b, "%04d.%03d.%02d%s", static_cast<int>(v / 100000),
                          static_cast<int>((v / 100) % 1000), static_cast<int>(v % 100), sp);
        } else {
            std::snprintf(b, sizeof b, "%03d.%03d.%03d%s", static_cast<int>(v / 1000000),
                          static_cast<int>((v / 1000) % 1000), static_cast<int>(v % 1000), sp);
        }
        return b;
    }
    const auto h = [](uint32_t w) { return w >> 24; };
    const auto m = [](uint32_t w) { return (w >> 16) & 0xFF; };
    const auto s = [](uint32_t w) { return (w >> 8) & 0xFF; };
    const auto f = [](uint32_t w) { return (w & 0xFF) / 5; };
    if (mode == 2) {
        uint32_t hh = h(t), mm = m(t), ss = s(t);
        if (relative) {
            const uint32_t a = (h(t) * 60 + m(t)) * 60 + s(t);
            const uint32_t p = (h(previous) * 60 + m(previous)) * 60 + s(previous);
            uint32_t d = a - p;
            if (a < p) d += 86400;
            hh = (d / 3600) % 256;
            mm = (d % 3600) / 60;
            ss = d % 60;
        }
        std::snprintf(b, sizeof b, "%02d:%02d:%02d%s", static_cast<int>(hh), static_cast<int>(mm),
                      static_cast<int>(ss), padded ? "    " : "");
        return b;
    }
    uint32_t hh = h(t), mm = m(t), ss = s(t), ff = f(t);
    if (relative) {
        const uint32_t a = ((h(t) * 60 + m(t)) * 60 + s(t)) * 10 + f(t);
        const uint32_t p = ((h(previous) * 60 + m(previous)) * 60 + s(previous)) * 10 + f(previous);
        uint32_t d = a - p;
        if (a < p) d += 864000;
        hh = (d / 36000) % 256;
        mm = (d / 600) % 60;
        ss = (d / 10) % 60;
        ff = d % 10;
    }
    std::snprintf(b, sizeof b, "%02d:%02d:%02d%01d%s", static_cast<int>(hh), static_cast<int>(mm),
                  static_cast<int>(ss), static_cast<int>(ff), padded ? "   " : "");
    return b;
}

TEST(ReportTime, MatchesPrintfOnRandomTimeWords) {
    std::mt19937 rng(4711);
    const uint8_t modes[] = {0, 1, 2, 3, 4, 5, 6, 0xFF};
    for (int i = 0; i < 200000; ++i) {
        uint32_t t = rng();
        uint32_t previous = rng();
        if (i % 3 == 0) { // plausible times of day, both words of the same form
            t = clock_time(rng() % 24, rng() % 60, rng() % 60, rng() % 50);
            previous = clock_time(rng() % 24, rng() % 60, rng() % 60, rng() % 50);
        } else if (i % 3 == 1) {
            previous = (t & 0x80000000u) | (rng() % 0x8000000u);
        }
        if (i % 50 == 0) previous = kNoPreviousTime;
        const uint8_t mode = modes[rng() % std::size(modes)];
        for (const bool padded : {true, false}) {
            const ReportTimeStyle style = padded ? kPadded : kBare;
            ASSERT_EQ(Absolute(t, mode, style), ReferenceTime(t, 0, false, mode, padded))
                << std::hex << t << " mode " << int(mode);
            ASSERT_EQ(Relative(t, previous, mode, style),
                      ReferenceTime(t, previous, true, mode, padded))
                << std::hex << t << " after " << previous << " mode " << int(mode);
        }
    }
}

} // namespace
} // namespace quibran
