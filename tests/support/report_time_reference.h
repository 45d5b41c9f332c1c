// The report time texts written out plainly with snprintf from their rules: the reference the
// hand-written report formatters are compared with.
#pragma once

#include "capture/record_format.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace quibran::test {

inline std::string RefTimeBare(uint32_t t, uint32_t previous, bool relative, uint8_t mode) {
    char b[64];
    const bool counter = (t & 0x80000000u) != 0;
    if (relative && previous == kNoPreviousTime) {
        if (!counter) return "--:--:---";
        if (mode == 4) return "-----.---.-";
        if (mode == 5) return "----.---.--";
        return "---.---.---";
    }
    if (counter) {
        uint32_t v = t & 0x7FFFFFFFu;
        if (relative) {
            const uint32_t p = previous & 0x7FFFFFFFu;
            v = v < p ? v - p + 0x7FFFFFFu : v - p;
        }
        if (mode == 4) {
            std::snprintf(b, sizeof b, "%05d.%03d.%01d", int(v / 10000), int((v / 10) % 1000),
                          int(v % 10));
        } else if (mode == 5) {
            std::snprintf(b, sizeof b, "%04d.%03d.%02d", int(v / 100000), int((v / 100) % 1000),
                          int(v % 100));
        } else {
            std::snprintf(b, sizeof b, "%03d.%03d.%03d", int(v / 1000000), int((v / 1000) % 1000),
                          int(v % 1000));
        }
        return b;
    }
    const uint32_t hour = t >> 24, minute = (t >> 16) & 0xFF, second = (t >> 8) & 0xFF,
                   tenth = (t & 0xFF) / 5;
    const uint32_t pHour = previous >> 24, pMinute = (previous >> 16) & 0xFF,
                   pSecond = (previous >> 8) & 0xFF, pTenth = (previous & 0xFF) / 5;
    if (mode == 2) {
        if (!relative) {
            std::snprintf(b, sizeof b, "%02d:%02d:%02d", int(hour), int(minute), int(second));
            return b;
        }
        const uint32_t a = (hour * 60 + minute) * 60 + second;
        const uint32_t p = (pHour * 60 + pMinute) * 60 + pSecond;
        uint32_t d = a - p;
        if (a < p) d += 86400;
        std::snprintf(b, sizeof b, "%02d:%02d:%02d", int((d / 3600) % 256), int((d % 3600) / 60),
                      int(d % 60));
        return b;
    }
    if (!relative) {
        std::snprintf(b, sizeof b, "%02d:%02d:%02d%01d", int(hour), int(minute), int(second),
                      int(tenth));
        return b;
    }
    const uint32_t a = ((hour * 60 + minute) * 60 + second) * 10 + tenth;
    const uint32_t p = ((pHour * 60 + pMinute) * 60 + pSecond) * 10 + pTenth;
    uint32_t d = a - p;
    if (a < p) d += 864000;
    std::snprintf(b, sizeof b, "%02d:%02d:%02d%01d", int((d / 36000) % 256), int((d / 600) % 60),
                  int((d / 10) % 60), int(d % 10));
    return b;
}

/// The text report's form: each text followed by its padding (one space after a counter, four
/// after a mode-2 clock, three after other clocks and the clock placeholder).
inline std::string RefTime(uint32_t t, uint32_t previous, bool relative, uint8_t mode,
                           bool padded) {
    const std::string bare = RefTimeBare(t, previous, relative, mode);
    if (!padded) return bare;
    if ((t & 0x80000000u) != 0) return bare + " ";
    const bool placeholder = relative && previous == kNoPreviousTime;
    return bare + (mode == 2 && !placeholder ? "    " : "   ");
}

} // namespace quibran::test
