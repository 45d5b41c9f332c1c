#include "capture/record_format.h"

#include "capture/digit_tables.h"

#include <cstring>
#include <string_view>

namespace quibran {

namespace detail {
namespace {

int DecimalDigits(uint32_t v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

/// Writes v in decimal, zero-padded to at least width digits; returns the end.
char* PutUnsigned(char* p, uint32_t v, int width) {
    const int digits = DecimalDigits(v);
    const int n = digits > width ? digits : width;
    char* end = p + n;
    char* q = end;
    while (v >= 100) {
        const uint32_t pair = (v % 100) * 2;
        v /= 100;
        *--q = kDigitPairs[pair + 1];
        *--q = kDigitPairs[pair];
    }
    if (v >= 10) {
        *--q = kDigitPairs[v * 2 + 1];
        *--q = kDigitPairs[v * 2];
    } else {
        *--q = static_cast<char>('0' + v);
    }
    while (q > p)
        *--q = '0';
    return end;
}

/// Writes v as printf's "%0<width>d" does: the width counts the sign, zeros follow the sign.
char* PutSigned(char* p, int32_t v, int width) {
    if (v >= 0) return PutUnsigned(p, static_cast<uint32_t>(v), width);
    *p++ = '-';
    // Negate in unsigned arithmetic so that INT32_MIN cannot overflow.
    const uint32_t magnitude = 0u - static_cast<uint32_t>(v);
    return PutUnsigned(p, magnitude, width > 1 ? width - 1 : 0);
}

size_t Finish(char (&out)[kCellTextSize], const char* end) {
    const auto n = static_cast<size_t>(end - out);
    out[n] = '\0';
    return n;
}

size_t CopyText(char (&out)[kCellTextSize], std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return text.size();
}

bool IsCounter(uint32_t dwTime) {
    return (dwTime & 0x80000000u) != 0;
}

/// A counter value (or difference) in the seconds.milliseconds.fraction layout of the mode.
/// The longest text, a negative 32-bit difference in the 100 us mode, is 15 characters.
size_t FormatCounterValue(char (&out)[kCellTextSize], int32_t d, uint8_t timeMode) {
    char* p = out;
    if (timeMode == kTimeModeCounter100us) {
        p = PutSigned(p, d / 10000, 5);
        *p++ = '.';
        p = PutSigned(p, (d / 10) % 1000, 3);
        *p++ = '.';
        p = PutSigned(p, d % 10, 1);
    } else if (timeMode == kTimeModeCounter10us) {
        p = PutSigned(p, d / 100000, 4);
        *p++ = '.';
        p = PutSigned(p, (d / 100) % 1000, 3);
        *p++ = '.';
        p = PutSigned(p, d % 100, 2);
    } else {
        p = PutSigned(p, d / 1000000, 3);
        *p++ = '.';
        p = PutSigned(p, (d / 1000) % 1000, 3);
        *p++ = '.';
        p = PutSigned(p, d % 1000, 3);
    }
    return Finish(out, p);
}

/// "hh:mm:ss", followed directly by the tenth of a second when withTenth is set.
size_t FormatClockFields(char (&out)[kCellTextSize], int32_t hours, int32_t minutes,
                         int32_t seconds, int32_t tenth, bool withTenth) {
    char* p = out;
    p = PutSigned(p, hours, 2);
    *p++ = ':';
    p = PutSigned(p, minutes, 2);
    *p++ = ':';
    p = PutSigned(p, seconds, 2);
    if (withTenth) p = PutSigned(p, tenth, 1);
    return Finish(out, p);
}

struct ClockFields {
    int32_t hours, minutes, seconds, tenth;
};

ClockFields SplitClock(uint32_t t) {
    return {static_cast<int32_t>(t >> 24), static_cast<int32_t>((t >> 16) & 0xFF),
            static_cast<int32_t>((t >> 8) & 0xFF), static_cast<int32_t>((t & 0xFF) / 5)};
}

} // namespace
} // namespace detail

size_t FormatTimeStamp(char (&out)[kCellTextSize], uint32_t dwTime, uint8_t timeMode) {
    if (detail::IsCounter(dwTime)) {
        return detail::FormatCounterValue(out, static_cast<int32_t>(dwTime & 0x7FFFFFFFu),
                                          timeMode);
    }
    const detail::ClockFields f = detail::SplitClock(dwTime);
    return detail::FormatClockFields(out, f.hours, f.minutes, f.seconds, f.tenth,
                                     timeMode != kTimeModeClockSeconds);
}

size_t FormatTimeDelta(char (&out)[kCellTextSize], uint32_t dwTime, uint32_t previous,
                       uint8_t timeMode) {
    const bool counter = detail::IsCounter(dwTime);
    if (previous == kNoPreviousTime) {
        if (!counter) return detail::CopyText(out, "--:--:---");
        if (timeMode == kTimeModeCounter100us) return detail::CopyText(out, "-----.---.-");
        if (timeMode == kTimeModeCounter10us) return detail::CopyText(out, "----.---.--");
        return detail::CopyText(out, "---.---.---");
    }
    if (counter) {
        const auto c = static_cast<int32_t>(dwTime & 0x7FFFFFFFu);
        const auto p = static_cast<int32_t>(previous & 0x7FFFFFFFu);
        // The analyzer's counter wraps at 27 bits, although 31 bits are stored.
        int32_t d = c - p;
        if (c < p) d += 0x7FFFFFF;
        return detail::FormatCounterValue(out, d, timeMode);
    }
    const detail::ClockFields cur = detail::SplitClock(dwTime);
    const detail::ClockFields prev = detail::SplitClock(previous);
    if (timeMode == kTimeModeClockSeconds) {
        int32_t d = (cur.hours * 3600 + cur.minutes * 60 + cur.seconds) -
                    (prev.hours * 3600 + prev.minutes * 60 + prev.seconds);
        if (d < 0) d += 86400;
        return detail::FormatClockFields(out, d / 3600, (d % 3600) / 60, d % 60, 0, false);
    }
    const auto tenths = [](const detail::ClockFields& f) {
        return ((f.hours * 60 + f.minutes) * 60 + f.seconds) * 10 + f.tenth;
    };
    int32_t d = tenths(cur) - tenths(prev);
    if (d < 0) d += 864000;
    return detail::FormatClockFields(out, d / 36000, (d / 600) % 60, (d / 10) % 60, d % 10, true);
}

size_t FormatAnalog(char (&out)[kCellTextSize], int16_t v) {
    const int32_t d = AnalogToDeciVoltsUnclamped(v);
    if (d == 0) return detail::CopyText(out, "   0.0");
    const uint32_t magnitude = static_cast<uint32_t>(d < 0 ? -d : d);
    const uint32_t m = magnitude > 999 ? 999 : magnitude;
    char* p = out;
    *p++ = ' ';
    if (magnitude < 100) *p++ = ' ';
    *p++ = d < 0 ? '-' : '+';
    p = detail::PutUnsigned(p, m / 10, 1);
    *p++ = '.';
    *p++ = static_cast<char>('0' + m % 10);
    return detail::Finish(out, p);
}

size_t FormatInputs(char (&out)[kCellTextSize], uint8_t bInputs) {
    out[0] = (bInputs & 0x10) ? '1' : '0';
    out[1] = (bInputs & 0x08) ? '1' : '0';
    out[2] = (bInputs & 0x04) ? '1' : '0';
    out[3] = (bInputs & 0x02) ? '1' : '0';
    out[4] = '\0';
    return 4;
}

} // namespace quibran
