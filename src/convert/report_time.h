// Time texts of the capture reports: the TM column of the text layout (absolute or relative,
// with the column's trailing spaces) and the TM and dT fields of CSV (bare). Relative times are
// computed in unsigned arithmetic: a difference that stays negative after the midnight
// correction reads as a large unsigned value, and its printed hour is taken modulo 256.
#pragma once

#include "capture/record_format.h"

#include <cstddef>
#include <cstdint>

namespace quibran {

/// Room a report time text needs at its write position. The longest is 16 characters: a time
/// of day whose minute, second and sub-second bytes are out of range, with its spaces.
constexpr size_t kReportTimeRoom = 16;

enum class ReportTimeStyle : uint8_t {
    Padded, ///< text layout: the format's trailing spaces (12 characters for in-range values)
    Bare,   ///< CSV: the text alone
};

/// Writes the absolute time text of dwTime in the capture's time-stamp mode at out (no NUL)
/// and returns the position after it:
/// counter (bit 31 set) "sss.mmm.uuu ", "SSSSS.mmm.f " (mode 4), "SSSS.mmm.ff " (mode 5);
/// time of day "hh:mm:sst   ", or "hh:mm:ss    " in mode 2.
char* PutReportTime(char* out, uint32_t dwTime, uint8_t timeMode, ReportTimeStyle style);

/// Writes the time from previous to dwTime in the layout of dwTime's form and the mode, or the
/// placeholder ("---.---.--- ", "-----.---.- ", "----.---.-- ", "--:--:---   ") when previous
/// is kNoPreviousTime; returns the position after it. A counter below the previous one has
/// wrapped: 0x7FFFFFF is added. A time of day below the previous one passed midnight.
char* PutReportTimeDelta(char* out, uint32_t dwTime, uint32_t previous, uint8_t timeMode,
                         ReportTimeStyle style);

} // namespace quibran
