// What the ID list view shows: its twenty columns and the cell texts of a watch row, formatted
// from the row's latest record with the watch-list variant of the record cell rules (absolute
// time, no Break, Sync, St and TRG columns).
//
// Plain functions of their arguments; any thread (the view calls them on its refresh timer
// with snapshots taken from the watch table).
#pragma once

#include "capture/record_cell.h"
#include "views/watch_table.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quibran {

/// Columns of the ID list view in display order.
enum WatchColumn : int {
    kWatchColNo = 0,
    kWatchColTime,
    kWatchColCh,
    kWatchColId,
    kWatchColType,
    kWatchColDl,
    kWatchColD0,
    kWatchColD7 = kWatchColD0 + 7,
    kWatchColFc,
    kWatchColInputs,
    kWatchColAnalog1,
    kWatchColAnalog4 = kWatchColAnalog1 + 3,
    kWatchColumnCount
};
static_assert(kWatchColumnCount == 20);

/// A column's title and width in pixels; every column is left-aligned.
struct WatchColumnLayout {
    std::string_view title;
    int width;
};

inline constexpr std::array<WatchColumnLayout, kWatchColumnCount> kWatchColumns = {{
    {"No", 30},    {"Time", 80},       {"Ch", 50},         {"ID", 60},         {"Type", 60},
    {"DL", 30},    {"D0", 30},         {"D1", 30},         {"D2", 30},         {"D3", 30},
    {"D4", 30},    {"D5", 30},         {"D6", 30},         {"D7", 30},         {"FC", 50},
    {"I1234", 50}, {"Analog ch1", 75}, {"Analog ch2", 75}, {"Analog ch3", 75}, {"Analog ch4", 75},
}};

/// The first cell of row (0..15): its number as "%X", "0" to "F". When the list is created
/// every row shows this and empty texts in the other cells.
std::string WatchRowNumberText(int row);

/// The frame list column whose cell rules give a watch column's text; -1 for the row number
/// column and columns outside the view.
int FrameListColumnOfWatchColumn(int watchColumn);

using WatchRowTexts = std::array<std::string, kWatchColumnCount>;

/// The twenty cell texts of row (0..15) from its snapshot, or nullopt when the row has no
/// record since monitoring started: such a row keeps what it shows. The context describes the
/// capture being monitored; its variant and delta flag are ignored (the watch list always
/// shows its own variant with absolute times).
std::optional<WatchRowTexts> WatchRowCells(int row, const WatchRowSnapshot& snapshot,
                                           const CAPTURE_FORMAT_CONTEXT& context);

} // namespace quibran
