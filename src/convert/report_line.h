// The record lines of the capture reports: the 120-character text layout and the CSV layout.
// Both are written by hand into a caller's buffer (no printf per field): conversion runs over
// hundreds of megabytes of captures.
#pragma once

#include "capture/capture_record.h"
#include "capture/record_cell.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quibran {

/// What a report line needs besides the record, taken from the run's options and the
/// capture's device information.
struct ReportLineContext {
    uint8_t timeMode = 0;      ///< time-stamp mode of the capture
    uint8_t inputsPresent = 0; ///< 1: the capture carries analog and digital inputs
    uint32_t chunkTag = 0;     ///< FourCc("MONC") or FourCc("MDCL")
    bool hex = false;          ///< HEX "ON": bytes flagged as erroneous print as their value
    bool relative = false;     ///< text layout: the time column shows the relative time
    LinChannelFormat lin[2];   ///< LIN channel 1 and 2 (frame end mode, data lengths)
};

/// Room for any line either layout writes.
constexpr size_t kReportLineCapacity = 256;

/// The text layout's column header (120 characters).
inline constexpr std::string_view kTextColumnHeader =
    "----TM------CH------ID--TYPE---DLC-ST-----DATA---------FC--I1234-ANALOG CH1---ANALOG "
    "CH2---ANALOG CH3---ANALOG CH4---TRG";

/// The CSV header line (110 characters, no comma at its end).
inline constexpr std::string_view kCsvColumnHeader =
    "TM,dT,Ch,Br,Sy,ID,Type,DL,St,D0,D1,D2,D3,D4,D5,D6,D7,FC,DI1234,Analog ch1,Analog ch2,"
    "Analog ch3,Analog ch4,TRG";

static_assert(kTextColumnHeader.size() == 120);
static_assert(kCsvColumnHeader.size() == 110);

/// One record's line of the text report, without its line end; returns its length.
/// previous is the time word of the record before it in the capture, or kNoPreviousTime.
size_t FormatTextLine(char (&out)[kReportLineCapacity], const CAPTURE_RECORD& record,
                      uint32_t previous, const ReportLineContext& context);

/// One record's line of the CSV report (every field followed by a comma), without its line
/// end; returns its length.
size_t FormatCsvLine(char (&out)[kReportLineCapacity], const CAPTURE_RECORD& record,
                     uint32_t previous, const ReportLineContext& context);

} // namespace quibran
