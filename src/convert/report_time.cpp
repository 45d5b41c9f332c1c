#include "convert/report_time.h"

#include "convert/report_fields.h"

namespace quibran {

namespace {

using detail::PutDec3;
using detail::PutDecPadded;
using detail::PutDecPair;

constexpr uint32_t kCounterFlag = 0x80000000u;
constexpr uint32_t kCounterMask = 0x7FFFFFFFu;
// The analyzer's counter wraps at 27 bits, although 31 bits are stored.
constexpr uint32_t kCounterWrap = 0x7FFFFFFu;
constexpr uint32_t kSecondsPerDay = 86400;
constexpr uint32_t kTenthsPerDay = 864000;

// Trailing spaces of the text layout's formats; the time-of-day placeholder has three in
// either clock mode.
constexpr size_t kCounterPad = 1;
constexpr size_t kClockSecondsPad = 4;
constexpr size_t kClockTenthsPad = 3;

inline char* Pad(char* p, size_t n, ReportTimeStyle style) {
    return style == ReportTimeStyle::Padded ? detail::PutSpaces(p, n) : p;
}

/// A counter value or difference: seconds, milliseconds and the mode's fraction. The leading
/// field widens as printf widens it when the value needs more digits.
char* PutCounter(char* p, uint32_t v, uint8_t mode) {
    if (mode == kTimeModeCounter100us) {
        const uint32_t s = v / 10000;
        if (s < 100000) {
            *p++ = static_cast<char>('0' + s / 10000);
            p = PutDecPair(p, s / 100 % 100);
            p = PutDecPair(p, s % 100);
        } else {
            p = PutDecPadded(p, s, 5);
        }
        *p++ = '.';
        p = PutDec3(p, v / 10 % 1000);
        *p++ = '.';
        *p++ = static_cast<char>('0' + v % 10);
    } else if (mode == kTimeModeCounter10us) {
        const uint32_t s = v / 100000;
        if (s < 10000) {
            p = PutDecPair(p, s / 100);
            p = PutDecPair(p, s % 100);
        } else {
            p = PutDecPadded(p, s, 4);
        }
        *p++ = '.';
        p = PutDec3(p, v / 100 % 1000);
        *p++ = '.';
        p = PutDecPair(p, v % 100);
    } else {
        const uint32_t s = v / 1000000;
        p = s < 1000 ? PutDec3(p, s) : PutDecPadded(p, s, 3);
        *p++ = '.';
        p = PutDec3(p, v / 1000 % 1000);
        *p++ = '.';
        p = PutDec3(p, v % 1000);
    }
    return p;
}

inline char* PutTwoDigits(char* p, uint32_t v) {
    return v < 100 ? PutDecPair(p, v) : PutDecPadded(p, v, 2);
}

/// "hh:mm:ss" with printf's "%02d" for each field.
char* PutClock(char* p, uint32_t hours, uint32_t minutes, uint32_t seconds) {
    p = PutTwoDigits(p, hours);
    *p++ = ':';
    p = PutTwoDigits(p, minutes);
    *p++ = ':';
    return PutTwoDigits(p, seconds);
}

inline char* PutTenth(char* p, uint32_t tenth) {
    if (tenth < 10) {
        *p = static_cast<char>('0' + tenth);
        return p + 1;
    }
    return PutDecPadded(p, tenth, 1);
}

struct Clock {
    uint32_t hours, minutes, seconds, subSecond;
};

inline Clock SplitClock(uint32_t t) {
    return {t >> 24, (t >> 16) & 0xFF, (t >> 8) & 0xFF, t & 0xFF};
}

inline uint32_t SecondsOfDay(const Clock& c) {
    return (c.hours * 60 + c.minutes) * 60 + c.seconds;
}

inline uint32_t TenthsOfDay(const Clock& c) {
    return SecondsOfDay(c) * 10 + c.subSecond / 5;
}

} // namespace

char* PutReportTime(char* out, uint32_t dwTime, uint8_t timeMode, ReportTimeStyle style) {
    if ((dwTime & kCounterFlag) != 0) {
        return Pad(PutCounter(out, dwTime & kCounterMask, timeMode), kCounterPad, style);
    }
    const Clock c = SplitClock(dwTime);
    char* p = PutClock(out, c.hours, c.minutes, c.seconds);
    if (timeMode == kTimeModeClockSeconds) return Pad(p, kClockSecondsPad, style);
    return Pad(PutTenth(p, c.subSecond / 5), kClockTenthsPad, style);
}

char* PutReportTimeDelta(char* out, uint32_t dwTime, uint32_t previous, uint8_t timeMode,
                         ReportTimeStyle style) {
    const bool counter = (dwTime & kCounterFlag) != 0;
    if (previous == kNoPreviousTime) {
        if (!counter) return Pad(detail::PutFixed(out, "--:--:---"), kClockTenthsPad, style);
        char* p;
        if (timeMode == kTimeModeCounter100us) {
            p = detail::PutFixed(out, "-----.---.-");
        } else if (timeMode == kTimeModeCounter10us) {
            p = detail::PutFixed(out, "----.---.--");
        } else {
            p = detail::PutFixed(out, "---.---.---");
        }
        return Pad(p, kCounterPad, style);
    }
    if (counter) {
        const uint32_t v = dwTime & kCounterMask;
        const uint32_t p = previous & kCounterMask;
        uint32_t d = v - p;
        if (v < p) d += kCounterWrap;
        return Pad(PutCounter(out, d, timeMode), kCounterPad, style);
    }
    const Clock cur = SplitClock(dwTime);
    const Clock prev = SplitClock(previous);
    if (timeMode == kTimeModeClockSeconds) {
        const uint32_t t = SecondsOfDay(cur);
        const uint32_t tp = SecondsOfDay(prev);
        uint32_t d = t - tp;
        if (t < tp) d += kSecondsPerDay;
        char* p = PutClock(out, d / 3600 % 256, d % 3600 / 60, d % 60);
        return Pad(p, kClockSecondsPad, style);
    }
    const uint32_t t = TenthsOfDay(cur);
    const uint32_t tp = TenthsOfDay(prev);
    uint32_t d = t - tp;
    if (t < tp) d += kTenthsPerDay;
    char* p = PutClock(out, d / 36000 % 256, d / 600 % 60, d / 10 % 60);
    return Pad(PutTenth(p, d % 10), kClockTenthsPad, style);
}

} // namespace quibran
