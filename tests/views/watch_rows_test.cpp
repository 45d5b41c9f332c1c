#include "views/watch_rows.h"

#include "support/record_builder.h"

#include <gtest/gtest.h>

#include <string>

namespace quibran {
namespace {

using test::counter_time;
using test::make_can;
using test::make_lin;
using test::set_inputs;

// A monitoring context with inputs and 1 us counter stamps, deliberately set up for the frame
// list with differences: the watch rows must not take either from it.
CAPTURE_FORMAT_CONTEXT Monitoring() {
    CAPTURE_FORMAT_CONTEXT ctx;
    ctx.timeMode = 0;
    ctx.inputsPresent = 1;
    ctx.chunkTag = FourCc("MONC");
    ctx.delta = true;
    ctx.variant = CellVariant::FrameList;
    return ctx;
}

WatchRowSnapshot WithRecord(const CAPTURE_RECORD& r) {
    WatchRowSnapshot s;
    s.entry.enabled = 1u;
    s.entry.hasRecord = 1u;
    s.latest = r;
    return s;
}

TEST(WatchColumns, EachColumnUsesTheFrameListCellOfItsName) {
    EXPECT_EQ(FrameListColumnOfWatchColumn(kWatchColNo), -1);
    EXPECT_EQ(kWatchColumns[kWatchColNo].title, "No");
    for (int c = kWatchColTime; c < kWatchColumnCount; ++c) {
        SCOPED_TRACE(c);
        const int frameColumn = FrameListColumnOfWatchColumn(c);
        EXPECT_EQ(FrameListColumnTitle(frameColumn, false), kWatchColumns[c].title);
    }
    EXPECT_EQ(FrameListColumnOfWatchColumn(-1), -1);
    EXPECT_EQ(FrameListColumnOfWatchColumn(kWatchColumnCount), -1);
}

TEST(WatchRowCells, RowsWithARecord) {
    // A standard CAN frame whose CRC carries the watch list's mark: FC shows the high byte in
    // parentheses; time absolute although the context asks for differences.
    CAPTURE_RECORD can = make_can(0x11, 0x123, false, {0x11, 0x22, 0x33}, counter_time(1234567));
    can.bFrame = static_cast<uint8_t>(can.bFrame | 0x20);
    can.wStatus = 0xF401;
    can.abData[8] = 0xCD;
    can.abData[9] = 0xAB;
    set_inputs(can);
    // A LIN channel 2 frame, protected identifier 0x6A, two data bytes and the checksum.
    CAPTURE_RECORD lin = make_lin(KIND_LIN2, 0x6A, {0x01, 0x02, 0xFC}, counter_time(2000001));
    set_inputs(lin);
    // An extended CAN frame on channel 2 with a plain CRC.
    CAPTURE_RECORD ext = make_can(KIND_CAN2, 0x1ABCDEF, true, {0xA0}, counter_time(1));
    ext.bFrame = static_cast<uint8_t>(ext.bFrame | 0x20);
    ext.wStatus = 0xF800;
    ext.abData[8] = 0x34;
    ext.abData[9] = 0x12;
    set_inputs(ext);

    const struct {
        int row;
        CAPTURE_RECORD record;
        WatchRowTexts expected;
    } cases[] = {
        {0, can, {"0",    "001.234.567", "1",      "123",    "DATA",   "3",     "11",
                  "22",   "33",          "",       "",       "",       "",      "",
                  "(AB)", "1001",        "  +0.2", "  -0.1", "   0.0", " +10.0"}},
        {10, lin, {"A",      "002.000.001",
                   "2",      "2A [ 6A ]",
                   "FRAME",  "",
                   "01",     "02",
                   "",       "",
                   "",       "",
                   "",       "",
                   "FC",     "1001",
                   "  +0.2", "  -0.1",
                   "   0.0", " +10.0"}},
        {15, ext, {"F",      "000.000.001",
                   "2",      "01ABCDEF",
                   "DATA",   "1",
                   "A0",     "",
                   "",       "",
                   "",       "",
                   "",       "",
                   "12 34",  "1001",
                   "  +0.2", "  -0.1",
                   "   0.0", " +10.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const auto texts = WatchRowCells(c.row, WithRecord(c.record), Monitoring());
        ASSERT_TRUE(texts.has_value());
        EXPECT_EQ(*texts, c.expected);
    }
}

TEST(WatchRowCells, InputsOnlyWhenTheCaptureCarriesThem) {
    CAPTURE_RECORD r = make_can(KIND_CAN1, 0x7FF, false, {}, counter_time(5));
    set_inputs(r);
    CAPTURE_FORMAT_CONTEXT ctx = Monitoring();
    ctx.inputsPresent = 0;
    const auto texts = WatchRowCells(3, WithRecord(r), ctx);
    ASSERT_TRUE(texts.has_value());
    const WatchRowTexts expected = {"3",    "000.000.005",
                                    "1",    "7FF",
                                    "DATA", "0",
                                    "",     "",
                                    "",     "",
                                    "",     "",
                                    "",     "",
                                    "",     "",
                                    "",     "",
                                    "",     ""};
    EXPECT_EQ(*texts, expected);
}

TEST(WatchRowCells, RowWithoutRecordKeepsWhatItShows) {
    WatchTable table;
    WatchEntry e{};
    e.enabled = 1u;
    e.channel = 1;
    e.identifier = 0x123;
    table.SetEntry(4, e);
    CAPTURE_RECORD r = make_can(KIND_CAN1, 0x123, false, {0x42}, counter_time(9));
    r.wStatus = 0xF400;
    table.MatchWatchRecords(&r, 1);
    const auto shown = WatchRowCells(4, table.Row(4), Monitoring());
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ((*shown)[kWatchColD0], "42");

    // Monitoring starts again: the record is still there, but the row is left alone.
    table.ClearWatchRecords();
    EXPECT_FALSE(WatchRowCells(4, table.Row(4), Monitoring()).has_value());
    // A row that never had a record, and a row without identifier that took one.
    EXPECT_FALSE(WatchRowCells(5, table.Row(5), Monitoring()).has_value());
    WatchEntry off = e;
    off.enabled = 0u;
    table.SetEntry(6, off);
    table.MatchWatchRecords(&r, 1);
    EXPECT_FALSE(WatchRowCells(6, table.Row(6), Monitoring()).has_value());
    EXPECT_TRUE(WatchRowCells(4, table.Row(4), Monitoring()).has_value());
}

TEST(WatchRowCells, RowNumbers) {
    const char* expected[kWatchRowCount] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                            "8", "9", "A", "B", "C", "D", "E", "F"};
    for (int r = 0; r < kWatchRowCount; ++r)
        EXPECT_EQ(WatchRowNumberText(r), expected[r]);
}

} // namespace
} // namespace quibran
