// Cell texts of the frame list and the ID watch list, formatted on demand from one capture
// record and what the capture information block says about the capture it came from.
#pragma once

#include "capture/capture_record.h"
#include "capture/record_format.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quibran {

/// Which list a cell is for: the two differ in the Time, Ch and FC columns, and the watch list
/// has no Break, Sync, St and TRG columns (those cells stay empty there).
enum class CellVariant : uint8_t { FrameList, WatchList };

/// Settings of one LIN channel that change what a LIN record shows.
struct LinChannelFormat {
    uint8_t frameEndMode = 0;   ///< 1: frames end by the data length configured per identifier
    int8_t dataLength[64] = {}; ///< configured data length of each identifier
};

/// What the cell formatter needs besides the record; filled by the caller from the capture
/// information block of the capture being shown. Plain data, copied freely between threads.
struct CAPTURE_FORMAT_CONTEXT {
    uint8_t timeMode = 0;      // time-stamp mode byte of the device block
    bool delta = false;        // Time column shows differences (frame list only)
    uint8_t inputsPresent = 0; // 1: I1234 and Analog columns are shown
    uint32_t chunkTag = 0;     // FourCc("MONC") or FourCc("MDCL") (le_types.h)
    LinChannelFormat lin[2];   // LIN channel 1 and 2
    CellVariant variant = CellVariant::FrameList;
};

/// Frame list columns in their display order.
enum FrameListColumn : int {
    kColTime = 0,
    kColCh,
    kColBreak,
    kColSync,
    kColId,
    kColType,
    kColDl,
    kColSt,
    kColD0,
    kColD1,
    kColD2,
    kColD3,
    kColD4,
    kColD5,
    kColD6,
    kColD7,
    kColFc = 16,
    kColInputs = 17,
    kColAnalog1 = 18,
    kColAnalog2,
    kColAnalog3,
    kColAnalog4,
    kColTrg = 22,
    kFrameListColumnCount = 23
};

namespace detail {
/// The St letters: CAN 'G', 'E', 'F', 'C', 'A'; LIN 'R', 'B', 'S', 'P', 'L', 'C', 'G' or '\0'
/// for none.
char CanStatusLetter(const CAPTURE_RECORD& r);
char LinStatusLetter(const CAPTURE_RECORD& r, const LinChannelFormat& channel);
} // namespace detail

/// The status letter of the St column ('\0' when the record has none), shared by the reports.
char RecordStatusLetter(const CAPTURE_RECORD& record, const CAPTURE_FORMAT_CONTEXT& context);

/// The frame list's column title; column 0 reads "deltaT" while differences are shown. Empty
/// for a column outside the list.
std::string_view FrameListColumnTitle(int column, bool delta);

/// Formats one cell of the record's row into out and returns its length. previous is the
/// previous record's time stamp, or kNoPreviousTime for the first row; it is read only by the
/// Time column with differences switched on. Columns outside the list give the empty text.
size_t FormatRecordCell(char (&out)[kCellTextSize], int column, const CAPTURE_RECORD& record,
                        uint32_t previous, const CAPTURE_FORMAT_CONTEXT& context);

} // namespace quibran
