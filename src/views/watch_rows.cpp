#include "views/watch_rows.h"

#include <fmt/format.h>

namespace quibran {

std::string WatchRowNumberText(int row) {
    return fmt::format("{:X}", row);
}

int FrameListColumnOfWatchColumn(int watchColumn) {
    static constexpr int kFrameListColumn[kWatchColumnCount] = {
        -1,     kColTime,   kColCh,      kColId,      kColType,    kColDl,     kColD0,
        kColD1, kColD2,     kColD3,      kColD4,      kColD5,      kColD6,     kColD7,
        kColFc, kColInputs, kColAnalog1, kColAnalog2, kColAnalog3, kColAnalog4};
    if (watchColumn < 0 || watchColumn >= kWatchColumnCount) return -1;
    return kFrameListColumn[watchColumn];
}

std::optional<WatchRowTexts> WatchRowCells(int row, const WatchRowSnapshot& snapshot,
                                           const CAPTURE_FORMAT_CONTEXT& context) {
    if (snapshot.entry.hasRecord != 1u) return std::nullopt;
    CAPTURE_FORMAT_CONTEXT watch = context;
    watch.variant = CellVariant::WatchList;
    watch.delta = false;
    WatchRowTexts texts;
    texts[kWatchColNo] = WatchRowNumberText(row);
    char cell[kCellTextSize];
    for (int c = kWatchColTime; c < kWatchColumnCount; ++c) {
        const size_t n = FormatRecordCell(cell, FrameListColumnOfWatchColumn(c), snapshot.latest,
                                          kNoPreviousTime, watch);
        texts[static_cast<size_t>(c)].assign(cell, n);
    }
    return texts;
}

} // namespace quibran
