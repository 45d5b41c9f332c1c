#include "capture/record_cell.h"

#include "support/record_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace quibran {
namespace {

using test::counter_time;
using test::lin_header;
using test::make_can;
using test::make_lin;
using test::make_record;
using test::set_inputs;

using Row = std::vector<std::string>;

std::string Cell(int column, const CAPTURE_RECORD& r, const CAPTURE_FORMAT_CONTEXT& ctx,
                 uint32_t previous = kNoPreviousTime) {
    char out[kCellTextSize];
    std::memset(out, 0x5A, sizeof out);
    const size_t n = FormatRecordCell(out, column, r, previous, ctx);
    EXPECT_LT(n, kCellTextSize);
    EXPECT_EQ(std::strlen(out), n);
    return std::string(out, n);
}

Row Cells(const CAPTURE_RECORD& r, const CAPTURE_FORMAT_CONTEXT& ctx,
          uint32_t previous = kNoPreviousTime) {
    Row row;
    for (int c = 0; c < kFrameListColumnCount; ++c)
        row.push_back(Cell(c, r, ctx, previous));
    return row;
}

// Columns:      Time Ch Break Sync ID Type DL St D0..D7 FC I1234 A1..A4 TRG
// A frame-list context for a MONC capture with inputs, 1 us counter stamps.
CAPTURE_FORMAT_CONTEXT FrameList() {
    CAPTURE_FORMAT_CONTEXT ctx;
    ctx.timeMode = 0;
    ctx.inputsPresent = 1;
    ctx.chunkTag = FourCc("MONC");
    return ctx;
}

CAPTURE_FORMAT_CONTEXT WatchList() {
    CAPTURE_FORMAT_CONTEXT ctx = FrameList();
    ctx.variant = CellVariant::WatchList;
    return ctx;
}

const std::string kT = "001.234.567"; // counter_time(1234567) in the 1 us mode

// ---------------------------------------------------------------------------------------------
// Rows of whole records

TEST(FormatRecordCell, CanDataFrameRow) {
    CAPTURE_RECORD r = make_can(KIND_CAN1, 0x123, false, {0x11, 0x22, 0x33}, counter_time(1234567));
    set_inputs(r);
    const Row expected = {kT,   "1",    "",       "",       "123",    "DATA",   "3", "G",
                          "11", "22",   "33",     "",       "",       "",       "",  "",
                          "",   "1001", "  +0.2", "  -0.1", "   0.0", " +10.0", ""};
    EXPECT_EQ(Cells(r, FrameList()), expected);
    // The sample flag does not change a CAN frame's row.
    r.bKind = 0x11;
    EXPECT_EQ(Cells(r, FrameList()), expected);
}

TEST(FormatRecordCell, SampleRecordShowsTimeAndInputsOnly) {
    CAPTURE_RECORD r = make_record(KIND_SAMPLE);
    r.dwTime = counter_time(1234567);
    set_inputs(r);
    // Frame fields that would show for a CAN or LIN record are ignored.
    r.bFrame = 0x28;
    r.cCount = 8;
    r.wStatus = 0x0080;
    const Row expected = {kT, "",     "",       "",       "",       "",       "", "",
                          "", "",     "",       "",       "",       "",       "", "",
                          "", "1001", "  +0.2", "  -0.1", "   0.0", " +10.0", "T"};
    EXPECT_EQ(Cells(r, FrameList()), expected);
}

TEST(FormatRecordCell, OverrunAndLostDataWithoutSampleShowOnlyTheChannelCell) {
    for (uint8_t kind : {KIND_OVERRUN, KIND_LOSTDATA}) {
        CAPTURE_RECORD r = make_can(kind, 0x123, false, {1, 2}, counter_time(1234567));
        set_inputs(r);
        r.bInputs = 0x92;   // trigger mark for MDCL data
        r.wStatus = 0x0080; // trigger mark for MONC data
        for (uint32_t tag : {FourCc("MONC"), FourCc("MDCL")}) {
            CAPTURE_FORMAT_CONTEXT ctx = FrameList();
            ctx.chunkTag = tag;
            for (bool delta : {false, true}) {
                ctx.delta = delta;
                Row expected(kFrameListColumnCount);
                expected[kColCh] = kind == KIND_OVERRUN ? "OVERRUN" : "LOSTDATA";
                EXPECT_EQ(Cells(r, ctx, counter_time(5)), expected) << +kind;
            }
        }
        EXPECT_EQ(Cells(r, WatchList()), Row({"", "-", "", "", "", "", "", "", "", "", "", "",
                                              "", "",  "", "", "", "", "", "", "", "", ""}));
    }
}

TEST(FormatRecordCell, OverrunAndLostDataWithSampleShowTimeInputsAndTrigger) {
    for (uint8_t kind : {uint8_t{0x50}, uint8_t{0x51}}) {
        CAPTURE_RECORD r = make_can(kind, 0x123, false, {1, 2}, counter_time(1234567));
        set_inputs(r);
        r.wStatus = 0x0080;
        const Row expected = {kT,       kind == 0x50 ? "OVERRUN" : "LOSTDATA",
                              "",       "",
                              "",       "",
                              "",       "",
                              "",       "",
                              "",       "",
                              "",       "",
                              "",       "",
                              "",       "1001",
                              "  +0.2", "  -0.1",
                              "   0.0", " +10.0",
                              "T"};
        EXPECT_EQ(Cells(r, FrameList()), expected) << +kind;
        EXPECT_EQ(Cell(kColCh, r, WatchList()), "-");
    }
}

// ---------------------------------------------------------------------------------------------
// Ch, Time, inputs, analog values, TRG

TEST(FormatRecordCell, ChannelByEffectiveKind) {
    struct Case {
        uint8_t kind;
        const char* ch;
        bool frameCells; // formatted as CAN or LIN
    };
    const Case cases[] = {
        {0x01, "1", true},  {0x02, "2", true},  {0x03, "1", true},  {0x04, "2", true},
        {0x11, "1", true},  {0x12, "2", true},  {0x13, "1", true},  {0x14, "2", true},
        {0x10, "", false},  {0x00, "-", true},  {0x80, "-", true},  {0x90, "-", true},
        {0xFF, "-", true},  {0x05, "-", false}, {0x20, "-", false}, {0x30, "-", false},
        {0x7F, "-", false},
    };
    for (const auto& c : cases) {
        CAPTURE_RECORD r = make_record(c.kind);
        r.dwTime = counter_time(1234567);
        EXPECT_EQ(Cell(kColCh, r, FrameList()), c.ch) << std::hex << +c.kind;
        EXPECT_EQ(Cell(kColTime, r, FrameList()), kT) << std::hex << +c.kind;
        // Every CAN or LIN record shows a Type; other kinds leave all frame cells empty.
        EXPECT_EQ(Cell(kColType, r, FrameList()).empty(), !c.frameCells) << std::hex << +c.kind;
    }
}

TEST(FormatRecordCell, TimeColumnDeltaAndVariants) {
    const CAPTURE_RECORD r = make_can(KIND_CAN1, 1, false, {}, counter_time(1234567 + 1000));
    CAPTURE_FORMAT_CONTEXT ctx = FrameList();
    EXPECT_EQ(Cell(kColTime, r, ctx, counter_time(1000)), "001.235.567");
    ctx.delta = true;
    EXPECT_EQ(Cell(kColTime, r, ctx, counter_time(1000)), kT);
    EXPECT_EQ(Cell(kColTime, r, ctx, kNoPreviousTime), "---.---.---");
    ctx.timeMode = 4;
    EXPECT_EQ(Cell(kColTime, r, ctx, kNoPreviousTime), "-----.---.-");
    EXPECT_EQ(Cell(kColTime, r, ctx, counter_time(1000)), "00123.456.7");
    // The watch list always shows the absolute time.
    CAPTURE_FORMAT_CONTEXT watch = WatchList();
    watch.delta = true;
    EXPECT_EQ(Cell(kColTime, r, watch, counter_time(1000)), "001.235.567");
}

TEST(FormatRecordCell, InputsAndAnalogOnlyWhenInputsPresentIsOne) {
    CAPTURE_RECORD r = make_can(KIND_CAN1, 1, false, {});
    set_inputs(r);
    for (uint8_t present : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{0xFF}}) {
        CAPTURE_FORMAT_CONTEXT ctx = FrameList();
        ctx.inputsPresent = present;
        const Row cells = Cells(r, ctx);
        const Row shown = {"1001", "  +0.2", "  -0.1", "   0.0", " +10.0"};
        const Row got(cells.begin() + kColInputs, cells.begin() + kColAnalog4 + 1);
        EXPECT_EQ(got, present == 1 ? shown : Row(5)) << +present;
    }
}

TEST(FormatRecordCell, TriggerMarkDependsOnChunkTag) {
    struct Case {
        uint32_t tag;
        uint8_t inputs;
        uint16_t status;
        const char* trg;
    };
    const Case cases[] = {
        {FourCc("MONC"), 0x00, 0x0080, "T"},
        {FourCc("MONC"), 0x80, 0x0000, ""},
        {FourCc("MONC"), 0x7F, 0xFF7F, ""},
        {FourCc("MDCL"), 0x80, 0x0000, "T"},
        {FourCc("MDCL"), 0x00, 0x0080, ""},
        {FourCc("MDCL"), 0x7F, 0xFF7F, ""},
        {0, 0x80, 0x0080, ""},
        {FourCc("DINF"), 0x80, 0x0080, ""},
    };
    for (const auto& c : cases) {
        CAPTURE_RECORD r = make_lin(KIND_LIN1, 0x6A, {1, 2});
        r.bInputs = c.inputs;
        r.wStatus = c.status;
        CAPTURE_FORMAT_CONTEXT ctx = FrameList();
        ctx.chunkTag = c.tag;
        EXPECT_EQ(Cell(kColTrg, r, ctx), c.trg) << std::hex << c.tag << " " << +c.inputs;
        ctx.variant = CellVariant::WatchList; // no TRG column there
        EXPECT_EQ(Cell(kColTrg, r, ctx), "");
    }
}

// ---------------------------------------------------------------------------------------------
// CAN

TEST(FormatRecordCell, CanIdentifiers) {
    struct Case {
        uint32_t dwId;
        uint8_t bFrame;
        const char* id;
    };
    const Case cases[] = {
        {0x123u << 18, 0x00, "123"}, // stored as 0x048C0000
        {0x048C0000, 0x00, "123"},
        {0x7FFu << 18, 0x00, "7FF"},
        {0x001u << 18, 0x00, "001"},
        {0x0003FFFF, 0x00, "000"},  // extended-only bits are not part of a standard identifier
        {0xFFFFFFFF, 0x00, "3FFF"}, // stray high bits widen the text, never overflow it
        {0x00000123, 0x80, "00000123"},
        {0x1FFFFFFF, 0x80, "1FFFFFFF"},
        {0xFFFFFFFF, 0x80, "FFFFFFFF"},
        {0x00000000, 0x80, "00000000"},
    };
    for (const auto& c : cases) {
        CAPTURE_RECORD r = make_record(KIND_CAN1);
        r.dwId = c.dwId;
        r.bFrame = c.bFrame;
        EXPECT_EQ(Cell(kColId, r, FrameList()), c.id) << std::hex << c.dwId;
    }
}

TEST(FormatRecordCell, CanTypeDlAndData) {
    // Remote frame: DLC shown, no data bytes.
    CAPTURE_RECORD remote = make_can(KIND_CAN2, 0x10, false, {});
    remote.bFrame = 0x48;
    EXPECT_EQ(Cell(kColType, remote, FrameList()), "REMOTE");
    EXPECT_EQ(Cell(kColDl, remote, FrameList()), "8");
    EXPECT_EQ(Cell(kColD0, remote, FrameList()), "");

    // The DLC field as received (up to 15) and only the bytes present.
    CAPTURE_RECORD r =
        make_can(KIND_CAN1, 0x10, false, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7});
    r.bFrame = 0x0F;
    EXPECT_EQ(Cell(kColDl, r, FrameList()), "15");
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(Cell(kColD0 + p, r, FrameList()), std::string("A") + char('0' + p));
    }
    r.cCount = 2;
    EXPECT_EQ(Cell(kColD1, r, FrameList()), "A1");
    EXPECT_EQ(Cell(kColD2, r, FrameList()), "");
    r.cCount = 100; // more bytes than D0-D7 can show: D7 is the last
    EXPECT_EQ(Cell(kColD7, r, FrameList()), "A7");
    r.cCount = -1;
    EXPECT_EQ(Cell(kColD0, r, FrameList()), "");
    // The CRC is not shown without the detail bit.
    EXPECT_EQ(Cell(kColFc, r, FrameList()), "");
    EXPECT_EQ(Cell(kColSt, r, FrameList()), "G");
}

TEST(FormatRecordCell, CanStatusAndCrcWithDetail) {
    struct Case {
        uint16_t status;
        const char* st;
    };
    const Case cases[] = {
        {0x0000, "G"}, {0x0001, "G"}, {0x7C00, "G"}, {0x0080, "F"}, {0x0180, "F"},
        {0x0380, "F"}, {0x0100, "C"}, {0x0300, "C"}, {0x0200, "A"},
    };
    for (const auto& c : cases) {
        CAPTURE_RECORD r = make_can(KIND_CAN1, 0x123, false, {1, 2});
        r.bFrame = 0x22;
        r.wStatus = c.status;
        r.abData[8] = 0xAA; // CRC low byte
        r.abData[9] = 0xBB; // CRC high byte
        EXPECT_EQ(Cell(kColSt, r, FrameList()), c.st) << std::hex << c.status;
        EXPECT_EQ(Cell(kColFc, r, FrameList()), "BB AA") << std::hex << c.status;
        EXPECT_EQ(Cell(kColType, r, FrameList()), "DATA");
        // The watch list marks the CRC with status bit 0 and then shows the high byte only.
        EXPECT_EQ(Cell(kColFc, r, WatchList()), (c.status & 1) ? "(BB)" : "BB AA");
    }
}

TEST(FormatRecordCell, CanErrorFrameShowsWhatWasReceived) {
    struct Case {
        uint8_t bFrame; // error frames: bits 5 and 4 set
        uint16_t status;
        Row idTypeDlSt;
        Row data; // D0, D1, D2
        const char* fc;
    };
    const Case cases[] = {
        {0x34, 0x0000, {" ", "ERROR", "", "E"}, {"", "", ""}, ""},
        {0x34, 0x0080, {" ", "ERROR", "", "E"}, {"", "", ""}, ""},
        {0x34, 0x0800, {" ", "ERROR", "", "E"}, {"", "", ""}, ""},
        {0x34, 0x0400, {"123", "ERROR", "", "E"}, {"", "", ""}, ""},
        {0x34, 0x1400, {"123", "ERROR", "4", "E"}, {"", "", ""}, ""},
        {0x34, 0x3400, {"123", "ERROR", "4", "E"}, {"11", "22", ""}, ""},
        {0x34, 0x7400, {"123", "ERROR", "4", "E"}, {"11", "22", ""}, "BB AA"},
        {0x34, 0x6000, {" ", "ERROR", "", "E"}, {"11", "22", ""}, "BB AA"},
        // Extended identifiers need their own completion bit.
        {0xB4, 0x0400, {" ", "ERROR", "", "E"}, {"", "", ""}, ""},
        {0xB4, 0x0800, {"048C0000", "ERROR", "", "E"}, {"", "", ""}, ""},
        // Remote flag does not override the error frame.
        {0x74, 0x1400, {"123", "ERROR", "4", "E"}, {"", "", ""}, ""},
    };
    for (const auto& c : cases) {
        CAPTURE_RECORD r = make_can(KIND_CAN1, 0x123, false, {0x11, 0x22});
        r.bFrame = c.bFrame;
        r.wStatus = c.status;
        r.abData[8] = 0xAA;
        r.abData[9] = 0xBB;
        const Row cells = Cells(r, FrameList());
        EXPECT_EQ(Row(cells.begin() + kColId, cells.begin() + kColSt + 1), c.idTypeDlSt)
            << std::hex << +c.bFrame << " " << c.status;
        EXPECT_EQ(Row(cells.begin() + kColD0, cells.begin() + kColD2 + 1), c.data)
            << std::hex << +c.bFrame << " " << c.status;
        EXPECT_EQ(cells[kColFc], c.fc) << std::hex << +c.bFrame << " " << c.status;
        EXPECT_EQ(cells[kColBreak] + cells[kColSync], "");
    }
}

// ---------------------------------------------------------------------------------------------
// LIN

// A LIN record on the given kind with break field 0xF0, sync byte 0x55, protected
// identifier 0x6A (identifier 0x2A), response bytes 0xD0, 0xD1, ... and the given count.
CAPTURE_RECORD Lin(int8_t count, uint8_t bFrame = 0, uint16_t status = 0,
                   uint8_t kind = KIND_LIN1) {
    CAPTURE_RECORD r =
        make_lin(kind, 0x6A, {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9});
    r.dwId = lin_header(0x6A, 0x55, 0xF0) | 0xCC; // byte 12 is not read
    r.cCount = count;
    r.bFrame = bFrame;
    r.wStatus = status;
    r.dwTime = counter_time(1234567);
    return r;
}

// The frame cells Break .. FC of a row.
Row FrameCells(const CAPTURE_RECORD& r, const CAPTURE_FORMAT_CONTEXT& ctx) {
    const Row cells = Cells(r, ctx);
    return Row(cells.begin() + kColBreak, cells.begin() + kColFc + 1);
}

TEST(FormatRecordCell, LinFrameProgress) {
    struct Case {
        int8_t count;
        Row cells; // Break Sync ID Type DL St D0..D7 FC
    };
    const Case cases[] = {
        {-128, {"", "", "", "ILLEGAL", "", "", "", "", "", "", "", "", "", "", ""}},
        {-4, {"", "", "", "ILLEGAL", "", "", "", "", "", "", "", "", "", "", ""}},
        {-3, {"F0", "", "", "ILLEGAL", "", "", "", "", "", "", "", "", "", "", ""}},
        {-2, {"F0", "55", "", "ILLEGAL", "", "", "", "", "", "", "", "", "", "", ""}},
        {-1, {"F0", "55", "2A [ 6A ]", "FRAME", "", "R", "", "", "", "", "", "", "", "", ""}},
        {0, {"F0", "55", "2A [ 6A ]", "FRAME", "", "", "", "", "", "", "", "", "", "", ""}},
        {1, {"F0", "55", "2A [ 6A ]", "FRAME", "", "G", "D0", "", "", "", "", "", "", "", ""}},
        {2, {"F0", "55", "2A [ 6A ]", "FRAME", "", "G", "D0", "", "", "", "", "", "", "", "D1"}},
        {3, {"F0", "55", "2A [ 6A ]", "FRAME", "", "G", "D0", "D1", "", "", "", "", "", "", "D2"}},
        {9,
         {"F0", "55", "2A [ 6A ]", "FRAME", "", "G", "D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
          "D8"}},
        // Ten response bytes fill the data field: the checksum is its last byte.
        {10,
         {"F0", "55", "2A [ 6A ]", "FRAME", "", "G", "D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
          "D9"}},
        // Counts past the data field have no checksum to show.
        {11,
         {"F0", "55", "2A [ 6A ]", "FRAME", "", "G", "D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
          ""}},
        {127,
         {"F0", "55", "2A [ 6A ]", "FRAME", "", "G", "D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
          ""}},
    };
    for (const auto& c : cases) {
        const CAPTURE_RECORD r = Lin(c.count);
        EXPECT_EQ(FrameCells(r, FrameList()), c.cells) << "cCount " << +c.count;
        EXPECT_EQ(Cell(kColCh, r, FrameList()), "1");
        EXPECT_EQ(Cell(kColTime, r, FrameList()), kT);
    }
}

TEST(FormatRecordCell, LinRecordForms) {
    struct Case {
        int8_t count;
        uint8_t bFrame;
        uint16_t status;
        Row cells; // Break Sync ID Type DL St D0..D7 FC
    };
    const Case cases[] = {
        // A run of bytes without a header: every byte is data, error bits start at bit 0.
        {3, 2, 0, {"", "", "", "", "", "", "D0", "D1", "D2", "", "", "", "", "", ""}},
        {3, 2, 0x0005, {"", "", "", "", "", "", "(D0)", "D1", "(D2)", "", "", "", "", "", ""}},
        {1, 2, 0, {"", "", "", "", "", "", "D0", "", "", "", "", "", "", "", ""}},
        {9,
         2,
         0x0080,
         {"", "", "", "", "", "", "D0", "D1", "D2", "D3", "D4", "D5", "D6", "(D7)", ""}},
        {0, 2, 0, {"", "", "", "", "", "", "", "", "", "", "", "", "", "", ""}},
        // Type follows the count alone while no response arrived.
        {-1, 2, 0, {"", "", "", "FRAME", "", "", "", "", "", "", "", "", "", "", ""}},
        {-3, 2, 0, {"", "", "", "ILLEGAL", "", "", "", "", "", "", "", "", "", "", ""}},
        // Any other form: header shown, no Type and never "G".
        {3, 1, 0, {"F0", "55", "2A [ 6A ]", "", "", "", "D0", "D1", "", "", "", "", "", "", "D2"}},
        {3,
         0xFF,
         0,
         {"F0", "55", "2A [ 6A ]", "", "", "", "D0", "D1", "", "", "", "", "", "", "D2"}},
        {-1, 1, 0, {"F0", "55", "2A [ 6A ]", "FRAME", "", "R", "", "", "", "", "", "", "", "", ""}},
        {3,
         1,
         0x1000,
         {"F0", "55", "2A [ 6A ]", "", "", "S", "D0", "D1", "", "", "", "", "", "", "D2"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FrameCells(Lin(c.count, c.bFrame, c.status), FrameList()), c.cells)
            << "cCount " << +c.count << " bFrame " << +c.bFrame << " status " << std::hex
            << c.status;
    }
}

TEST(FormatRecordCell, LinErrorBitsInParentheses) {
    struct Case {
        int8_t count;
        uint16_t status;
        Row cells; // Sync ID D0 D1 D2 FC
    };
    const Case cases[] = {
        {3, 0x0001, {"(55)", "2A [ 6A ]", "D0", "D1", "", "D2"}},
        {3, 0x0002, {"55", "(2A) [ 6A ]", "D0", "D1", "", "D2"}},
        {3, 0x0004, {"55", "2A [ 6A ]", "(D0)", "D1", "", "D2"}},
        {3, 0x0008, {"55", "2A [ 6A ]", "D0", "(D1)", "", "D2"}},
        {3, 0x0010, {"55", "2A [ 6A ]", "D0", "D1", "", "(D2)"}}, // checksum: bit cCount + 1
        {3, 0x0020, {"55", "2A [ 6A ]", "D0", "D1", "", "D2"}},
        {1, 0x0004, {"55", "2A [ 6A ]", "(D0)", "", "", ""}},
        {2, 0x0008, {"55", "2A [ 6A ]", "D0", "", "", "(D1)"}},
        {-2, 0x0003, {"(55)", "", "", "", "", ""}},
        {-1, 0x0003, {"(55)", "(2A) [ 6A ]", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        const Row cells = Cells(Lin(c.count, 0, c.status), FrameList());
        const Row got = {cells[kColSync], cells[kColId], cells[kColD0],
                         cells[kColD1],   cells[kColD2], cells[kColFc]};
        EXPECT_EQ(got, c.cells) << "cCount " << +c.count << " status " << std::hex << c.status;
    }
    // With ten response bytes the checksum's error bit is bit 11; nothing past it is read.
    EXPECT_EQ(Cell(kColFc, Lin(10, 0, 0x0800), FrameList()), "(D9)");
    EXPECT_EQ(Cell(kColFc, Lin(10, 0, 0x0400), FrameList()), "D9");
    EXPECT_EQ(Cell(kColFc, Lin(14, 0, 0xFFFF), FrameList()), "");
    EXPECT_EQ(Cell(kColFc, Lin(15, 0, 0xFFFF), FrameList()), "");
}

TEST(FormatRecordCell, LinStatusLetters) {
    struct Case {
        int8_t count;
        uint16_t status;
        uint8_t frameEndMode;
        const char* st;
    };
    const Case cases[] = {
        // Header only: "R" unless B, S, P or C are set.
        {-1, 0x0000, 0, "R"},
        {-1, 0x8000, 0, "R"},
        {-1, 0x8000, 1, "R"},
        {-1, 0x4000, 0, ""},
        {-1, 0x0800, 0, "B"},
        {-1, 0x9000, 0, "S"},
        {-2, 0x0000, 0, ""},
        {-2, 0x1000, 0, "S"},
        {-3, 0x2000, 0, "P"},
        {-4, 0x0800, 0, "B"},
        {0, 0x0000, 0, ""},
        {0, 0x2000, 0, "P"},
        {0, 0xC000, 1, ""},
        // With a response: B, S, P, L, C, G in that rank.
        {3, 0xF800, 1, "B"},
        {3, 0xF000, 1, "S"},
        {3, 0xE000, 1, "P"},
        {3, 0xC000, 1, "L"},
        {3, 0xC000, 0, "C"},
        {3, 0x8000, 1, "L"},
        {3, 0x8000, 0, ""},
        {3, 0x4000, 0, "C"},
        {3, 0x0000, 0, "G"},
        {3, 0x07FF, 0, "G"}, // sync, identifier and byte errors do not rate the frame
        {1, 0x0000, 1, "G"},
    };
    for (const auto& c : cases) {
        CAPTURE_FORMAT_CONTEXT ctx = FrameList();
        ctx.lin[0].frameEndMode = c.frameEndMode;
        EXPECT_EQ(Cell(kColSt, Lin(c.count, 0, c.status), ctx), c.st)
            << "cCount " << +c.count << " status " << std::hex << c.status << " mode "
            << +c.frameEndMode;
    }
}

TEST(FormatRecordCell, LinDataLengthFromTheChannelsTable) {
    CAPTURE_FORMAT_CONTEXT ctx = FrameList();
    ctx.lin[0].frameEndMode = 0;
    ctx.lin[0].dataLength[0x2A] = 2;
    ctx.lin[1].frameEndMode = 1;
    ctx.lin[1].dataLength[0x2A] = 8;
    ctx.lin[1].dataLength[0x3F] = -128;

    EXPECT_EQ(Cell(kColDl, Lin(3, 0, 0, KIND_LIN1), ctx), "");  // channel 1 not in mode 1
    EXPECT_EQ(Cell(kColDl, Lin(3, 0, 0, KIND_LIN2), ctx), "8"); // channel 2 is
    EXPECT_EQ(Cell(kColDl, Lin(3, 0, 0, 0x14), ctx), "8");
    EXPECT_EQ(Cell(kColDl, Lin(-1, 0, 0, KIND_LIN2), ctx), "8");
    EXPECT_EQ(Cell(kColDl, Lin(-2, 0, 0, KIND_LIN2), ctx), "");
    EXPECT_EQ(Cell(kColDl, Lin(3, 1, 0, KIND_LIN2), ctx), "");
    EXPECT_EQ(Cell(kColDl, Lin(3, 2, 0, KIND_LIN2), ctx), "");
    EXPECT_EQ(Cell(kColCh, Lin(3, 0, 0, KIND_LIN2), ctx), "2");

    // The identifier is the low six bits of the protected identifier.
    CAPTURE_RECORD r = Lin(3, 0, 0, KIND_LIN2);
    r.dwId = lin_header(0xEA, 0x55, 0xF0);
    EXPECT_EQ(Cell(kColDl, r, ctx), "8");
    EXPECT_EQ(Cell(kColId, r, ctx), "2A [ EA ]");
    r.dwId = lin_header(0xFF, 0x55, 0xF0);
    EXPECT_EQ(Cell(kColDl, r, ctx), "-128"); // the setting is a signed byte
    EXPECT_EQ(Cell(kColId, r, ctx), "3F [ FF ]");

    // "L" needs frame-end mode 1 on the record's own channel.
    ctx.lin[0].frameEndMode = 1;
    ctx.lin[1].frameEndMode = 0;
    EXPECT_EQ(Cell(kColSt, Lin(3, 0, 0x8000, KIND_LIN1), ctx), "L");
    EXPECT_EQ(Cell(kColSt, Lin(3, 0, 0x8000, KIND_LIN2), ctx), "");
}

// ---------------------------------------------------------------------------------------------
// Watch list variant, columns, titles, bounds

TEST(FormatRecordCell, WatchListVariantDifferences) {
    CAPTURE_RECORD can = make_can(KIND_CAN1, 0x123, false, {0x11}, counter_time(1234567));
    can.bFrame = 0x21;
    can.wStatus = 0x0081; // CRC mark for the watch list, form error, MONC trigger mark
    can.abData[8] = 0xAA;
    can.abData[9] = 0xBB;
    set_inputs(can);
    CAPTURE_FORMAT_CONTEXT watch = WatchList();
    watch.delta = true;
    const Row expectedCan = {kT,     "1",    "",       "",       "123",    "DATA",   "1", "",
                             "11",   "",     "",       "",       "",       "",       "",  "",
                             "(BB)", "1001", "  +0.2", "  -0.1", "   0.0", " +10.0", ""};
    EXPECT_EQ(Cells(can, watch, counter_time(1000)), expectedCan);
    EXPECT_EQ(Cell(kColSt, can, FrameList()), "F");
    EXPECT_EQ(Cell(kColFc, can, FrameList()), "BB AA");
    EXPECT_EQ(Cell(kColTrg, can, FrameList()), "T");

    // LIN: no Break, Sync or St; FC and the data keep their error marks.
    const CAPTURE_RECORD lin = Lin(3, 0, 0x0011);
    EXPECT_EQ(FrameCells(lin, WatchList()), Row({"", "", "2A [ 6A ]", "FRAME", "", "", "D0", "D1",
                                                 "", "", "", "", "", "", "(D2)"}));
}

TEST(FormatRecordCell, ColumnsOutsideTheListAreEmpty) {
    CAPTURE_RECORD r = make_can(KIND_CAN1, 0x123, false, {1}, counter_time(1));
    set_inputs(r);
    for (int column : {-1, int{kFrameListColumnCount}, 24, 1000}) {
        EXPECT_EQ(Cell(column, r, FrameList()), "") << column;
        EXPECT_EQ(Cell(column, Lin(3), FrameList()), "") << column;
    }
}

TEST(FrameListColumnTitle, TitlesInColumnOrder) {
    const Row titles = {"Time",       "Ch",         "Break",      "Sync",       "ID", "Type",
                        "DL",         "St",         "D0",         "D1",         "D2", "D3",
                        "D4",         "D5",         "D6",         "D7",         "FC", "I1234",
                        "Analog ch1", "Analog ch2", "Analog ch3", "Analog ch4", "TRG"};
    Row got;
    for (int c = 0; c < kFrameListColumnCount; ++c) {
        got.emplace_back(FrameListColumnTitle(c, false));
    }
    EXPECT_EQ(got, titles);
    EXPECT_EQ(FrameListColumnTitle(kColTime, true), "deltaT");
    EXPECT_EQ(FrameListColumnTitle(kColCh, true), "Ch");
    EXPECT_EQ(FrameListColumnTitle(-1, false), "");
    EXPECT_EQ(FrameListColumnTitle(kFrameListColumnCount, true), "");
}

TEST(FormatRecordCell, NoRecordOverflowsTheCell) {
    // Random bytes in every field, every column, both variants and all modes; a guard after
    // the 20-byte cell catches any longer write.
    struct GuardedCell {
        char cell[kCellTextSize];
        char guard[16];
    };
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> byte(0, 255);
    CAPTURE_FORMAT_CONTEXT ctx = FrameList();
    for (auto& lin : ctx.lin) {
        lin.frameEndMode = 1;
        for (auto& d : lin.dataLength)
            d = static_cast<int8_t>(byte(rng));
    }
    for (int i = 0; i < 20000; ++i) {
        CAPTURE_RECORD r;
        auto* bytes = BytesOf(r);
        for (size_t b = 0; b < sizeof r; ++b)
            bytes[b] = static_cast<uint8_t>(byte(rng));
        if (i % 4 == 0) r.bKind = static_cast<uint8_t>(1 + i % 5); // mostly CAN and LIN
        ctx.timeMode = static_cast<uint8_t>(i % 6);
        ctx.delta = (i & 8) != 0;
        ctx.variant = (i & 16) ? CellVariant::WatchList : CellVariant::FrameList;
        ctx.chunkTag = (i & 32) ? FourCc("MDCL") : FourCc("MONC");
        const uint32_t previous = (static_cast<uint32_t>(byte(rng)) << 24) | 0x123456;
        for (int c = 0; c < kFrameListColumnCount; ++c) {
            GuardedCell g;
            std::memset(&g, 0x5A, sizeof g);
            const size_t n = FormatRecordCell(g.cell, c, r, previous, ctx);
            ASSERT_LT(n, kCellTextSize);
            ASSERT_EQ(std::strlen(g.cell), n);
            for (char x : g.guard)
                ASSERT_EQ(x, 0x5A) << "column " << c;
        }
    }
}

} // namespace
} // namespace quibran
