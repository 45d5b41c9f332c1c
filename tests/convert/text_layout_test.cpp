#include "convert/report_line.h"

#include "support/record_builder.h"

#include "support/report_context_builder.h"
#include "support/report_time_reference.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>

namespace quibran {
namespace {

using test::clock_time;
using test::counter_time;
using test::lin_header;
using test::make_can;
using test::make_lin;
using test::make_record;

std::string Line(const CAPTURE_RECORD& r, const ReportLineContext& ctx,
                 uint32_t previous = kNoPreviousTime) {
    char out[kReportLineCapacity];
    std::memset(out, 0x5A, sizeof out);
    const size_t n = FormatTextLine(out, r, previous, ctx);
    EXPECT_LE(n, kReportLineCapacity);
    return std::string(out, n);
}

std::string Cols(std::initializer_list<std::string> parts) {
    std::string s;
    for (const std::string& p : parts)
        s += p;
    return s;
}

std::string Sp(size_t n) {
    return std::string(n, ' ');
}

// A 1 us counter capture with the inputs, from MDCL data.
ReportLineContext Capture() {
    ReportLineContext ctx;
    ctx.timeMode = 0;
    ctx.inputsPresent = 1;
    ctx.chunkTag = FourCc("MDCL");
    return ctx;
}

constexpr uint32_t kTime = counter_time(1234567);
const std::string kTm = "001.234.567 ";

// Inputs 0x12 and the analog values 15, -15, 0, 995, and the columns 9 to 13 they print.
void SetInputs(CAPTURE_RECORD& r) {
    r.bInputs = 0x12;
    r.sAnalog1 = 15;
    r.sAnalog2 = -15;
    r.sAnalog3 = 0;
    r.sAnalog4 = 995;
}
const std::string kInputs =
    Cols({" 1001 ", "  +0.2", Sp(7), "  -0.1", Sp(7), "   0.0", Sp(7), " +10.0", Sp(7)});

// The frame columns 3 to 8 of a line: ID, TYPE, DLC, ST, DATA, FC.
struct FrameColumns {
    std::string id, type, dlc, st, data, fc;
    std::string Joined() const { return id + type + dlc + st + data + fc; }
};

TEST(TextLayout, AStandardDataFrameFillsTheHeaderWidthExactly) {
    CAPTURE_RECORD r = make_can(KIND_CAN1, 0x7E8, false, {1, 2, 3, 4, 5, 6, 7, 8}, kTime);
    r.bFrame = 0x28; // detail present, DLC 8
    r.abData[8] = 0xCD;
    r.abData[9] = 0xAB;
    SetInputs(r);
    const std::string line = Line(r, Capture());
    EXPECT_EQ(line, "001.234.567  1      7E8 DATA    8  G  0102030405060708 ABCD 1001   +0.2"
                    "         -0.1          0.0        +10.0          ");
    EXPECT_EQ(line.size(), kTextColumnHeader.size());
    // The columns start under their headings.
    struct Under {
        size_t at;
        const char* heading;
        const char* text;
    };
    for (const Under& u :
         {Under{12, "CH", " 1"}, Under{24, "TYPE", "DATA"}, Under{31, "DLC", " 8  "},
          Under{35, "ST", "G  "}, Under{59, "I1234", " 1001 "}, Under{65, "ANALOG CH1", "  +0.2"},
          Under{78, "ANALOG CH2", "  -0.1"}, Under{91, "ANALOG CH3", "   0.0"},
          Under{104, "ANALOG CH4", " +10.0"}, Under{117, "TRG", "   "}}) {
        EXPECT_EQ(kTextColumnHeader.substr(u.at, std::strlen(u.heading)), u.heading);
        EXPECT_EQ(line.substr(u.at, std::strlen(u.text)), u.text) << u.heading;
    }
}

CAPTURE_RECORD Can(uint8_t frame, int8_t count, uint16_t status = 0, uint32_t id = 0x123 << 18) {
    CAPTURE_RECORD r = make_can(KIND_CAN1, 0, false, {1, 2, 3, 4, 5, 6, 7, 8}, kTime);
    r.dwId = id;
    r.bFrame = frame;
    r.cCount = count;
    r.wStatus = status;
    r.abData[8] = 0xCD;
    r.abData[9] = 0xAB;
    SetInputs(r);
    return r;
}

struct CanCase {
    const char* name;
    CAPTURE_RECORD record;
    FrameColumns columns;
};

TEST(TextLayout, CanFramesOfEveryFormAndErrorFramesAtEachStage) {
    const std::string blankId = Sp(10), blankDlc = Sp(4), blankData = Sp(16), blankFc = Sp(5);
    const std::string data8 = "0102030405060708";
    const CanCase cases[] = {
        {"extended, no detail",
         make_can(KIND_CAN2, 0x18DAF110, true, {0x11, 0x22, 0x33}, kTime),
         {" 18DAF110 ", "DATA   ", " 3  ", "G  ", "112233" + Sp(10), blankFc}},
        {"extended identifier 0x123",
         make_can(KIND_CAN1, 0x123, true, {}, kTime),
         {" 00000123 ", "DATA   ", " 0  ", "G  ", blankData, blankFc}},
        {"remote", Can(0x44, 0), {"      123 ", "REMOTE ", " 4  ", "G  ", blankData, blankFc}},
        {"remote with CRC",
         Can(0x64, 0),
         {"      123 ", "REMOTE ", " 4  ", "G  ", blankData, " ABCD"}},
        {"form error",
         Can(0x28, 8, 0x0180),
         {"      123 ", "DATA   ", " 8  ", "F  ", data8, " ABCD"}},
        {"CRC error",
         Can(0x28, 8, 0x0300),
         {"      123 ", "DATA   ", " 8  ", "C  ", data8, " ABCD"}},
        {"ACK error",
         Can(0x28, 8, 0x0200),
         {"      123 ", "DATA   ", " 8  ", "A  ", data8, " ABCD"}},
        {"error frame, nothing complete",
         Can(0x38, 8, 0),
         {blankId, "ERROR  ", blankDlc, "E  ", blankData, blankFc}},
        {"error frame, identifier",
         Can(0x38, 8, 0x0400),
         {"      123 ", "ERROR  ", blankDlc, "E  ", blankData, blankFc}},
        {"error frame, DLC",
         Can(0x38, 8, 0x1400),
         {"      123 ", "ERROR  ", " 8  ", "E  ", blankData, blankFc}},
        {"error frame, data",
         Can(0x38, 8, 0x3400),
         {"      123 ", "ERROR  ", " 8  ", "E  ", data8, blankFc}},
        {"error frame, CRC",
         Can(0x38, 8, 0x7400),
         {"      123 ", "ERROR  ", " 8  ", "E  ", data8, " ABCD"}},
        {"error frame, data without identifier",
         Can(0x38, 3, 0x2000),
         {blankId, "ERROR  ", blankDlc, "E  ", "010203" + Sp(10), blankFc}},
        {"extended error frame, standard identifier bit only",
         Can(0xB8, 8, 0x0400, 0x123),
         {blankId, "ERROR  ", blankDlc, "E  ", blankData, blankFc}},
        {"extended error frame, extended identifier",
         Can(0xB8, 8, 0x0800, 0x123),
         {" 00000123 ", "ERROR  ", blankDlc, "E  ", blankData, blankFc}},
        {"more bytes present than columns",
         Can(0x0C, 12),
         {"      123 ", "DATA   ", " 12  ", "G  ", data8, blankFc}},
        {"negative byte count",
         Can(0x08, -1),
         {"      123 ", "DATA   ", " 8  ", "G  ", blankData, blankFc}},
    };
    for (const CanCase& c : cases) {
        SCOPED_TRACE(c.name);
        CAPTURE_RECORD r = c.record;
        SetInputs(r);
        const std::string ch = r.bKind == KIND_CAN2 ? " 2" : " 1";
        EXPECT_EQ(Line(r, Capture()), Cols({kTm, ch, c.columns.Joined(), kInputs, "   "}));
    }
}

TEST(TextLayout, ValuesWiderThanTheirColumnWidenTheLineAsPrintfWould) {
    // DLC 15 of an eight-byte frame: " 15  ".
    EXPECT_EQ(Line(Can(0x0F, 8), Capture()),
              Cols({kTm, " 1", "      123 ", "DATA   ", " 15  ", "G  ", "0102030405060708", Sp(5),
                    kInputs, "   "}));
    // Stray bits above a standard identifier show as a fourth digit.
    EXPECT_EQ(
        Line(Can(0x08, 0, 0, 0xC0000000u | (0x123u << 18)), Capture()),
        Cols({kTm, " 1", "      3123 ", "DATA   ", " 8  ", "G  ", Sp(16), Sp(5), kInputs, "   "}));
    EXPECT_EQ(Line(Can(0x0F, 8), Capture()).size(), 121u);
}

CAPTURE_RECORD Lin(uint8_t kind, int8_t count, uint8_t form = 0, uint16_t status = 0) {
    CAPTURE_RECORD r =
        make_lin(kind, 0x92, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA}, kTime);
    r.dwId = lin_header(0x92, 0x55, 0x0B); // identifier 0x12
    r.cCount = count;
    r.bFrame = form;
    r.wStatus = status;
    SetInputs(r);
    return r;
}

struct LinCase {
    const char* name;
    CAPTURE_RECORD record;
    FrameColumns columns;
};

TEST(TextLayout, LinRecordsByProgressAndForm) {
    const std::string header = " 0B-55-12 ", blankDlc = Sp(4), blankData = Sp(16), blankFc = Sp(5);
    const LinCase cases[] = {
        {"not even the break",
         Lin(3, -4),
         {Sp(10), "ILLEGAL", blankDlc, "   ", blankData, blankFc}},
        {"break only",
         Lin(3, -3),
         {" 0B-" + Sp(6), "ILLEGAL", blankDlc, "   ", blankData, blankFc}},
        {"break and sync",
         Lin(3, -2),
         {" 0B-55-   ", "ILLEGAL", blankDlc, "   ", blankData, blankFc}},
        {"header only", Lin(3, -1), {header, "FRAME  ", blankDlc, "R  ", blankData, blankFc}},
        {"no response byte", Lin(3, 0), {header, "FRAME  ", blankDlc, "   ", blankData, blankFc}},
        {"one byte, no checksum",
         Lin(3, 1),
         {header, "FRAME  ", blankDlc, "G  ", "11" + Sp(14), blankFc}},
        {"one byte and checksum",
         Lin(3, 2),
         {header, "FRAME  ", blankDlc, "G  ", "11" + Sp(14), " 22  "}},
        {"two bytes and checksum",
         Lin(3, 3),
         {header, "FRAME  ", blankDlc, "G  ", "1122" + Sp(12), " 33  "}},
        {"eight bytes and checksum",
         Lin(3, 9),
         {header, "FRAME  ", blankDlc, "G  ", "1122334455667788", " 99  "}},
        {"nine bytes and checksum",
         Lin(3, 10),
         {header, "FRAME  ", blankDlc, "G  ", "1122334455667788", " AA  "}},
        // A count past the 10-byte data field would take the checksum from the analog values
        // (or from beyond the record): no checksum is shown, as in the frame list.
        {"checksum past the data field",
         Lin(3, 11),
         {header, "FRAME  ", blankDlc, "G  ", "1122334455667788", blankFc}},
        {"checksum past the record",
         Lin(3, 17),
         {header, "FRAME  ", blankDlc, "G  ", "1122334455667788", blankFc}},
        {"headerless run",
         Lin(4, 3, 2),
         {Sp(10), Sp(7), blankDlc, "   ", "112233" + Sp(10), blankFc}},
        {"headerless run of ten",
         Lin(4, 10, 2),
         {Sp(10), Sp(7), blankDlc, "   ", "1122334455667788", blankFc}},
        {"headerless, header only",
         Lin(4, -1, 2),
         {Sp(10), "FRAME  ", blankDlc, "   ", blankData, blankFc}},
        {"other form", Lin(4, 3, 1), {header, Sp(7), blankDlc, "   ", "1122" + Sp(12), " 33  "}},
        {"other form, header only",
         Lin(4, -1, 1),
         {header, "FRAME  ", blankDlc, "R  ", blankData, blankFc}},
        {"break error status",
         Lin(3, 3, 0, 0x0800),
         {header, "FRAME  ", blankDlc, "B  ", "1122" + Sp(12), " 33  "}},
        {"checksum status",
         Lin(3, 3, 0, 0x4000),
         {header, "FRAME  ", blankDlc, "C  ", "1122" + Sp(12), " 33  "}},
        {"length status without frame end by table",
         Lin(3, 3, 0, 0x8000),
         {header, "FRAME  ", blankDlc, "   ", "1122" + Sp(12), " 33  "}},
    };
    for (const LinCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ch = c.record.bKind == KIND_LIN2 ? " 2" : " 1";
        const std::string line = Line(c.record, Capture());
        EXPECT_EQ(line, Cols({kTm, ch, c.columns.Joined(), kInputs, "   "}));
        EXPECT_EQ(line.size(), 120u);
    }
}

TEST(TextLayout, ErroneousLinBytesPrintAsHashesUnlessHexIsOn) {
    // Sync error, identifier error, response byte 1 (status bit 3) and the checksum of a
    // three-byte response (status bit 4).
    const CAPTURE_RECORD r = Lin(3, 3, 0, 0x0001 | 0x0002 | 0x0008 | 0x0010);
    ReportLineContext ctx = Capture();
    EXPECT_EQ(Line(r, ctx), Cols({kTm, " 1", " 0B-##-## ", "FRAME  ", Sp(4), "G  ", "11##" + Sp(12),
                                  " ##  ", kInputs, "   "}));
    ctx.hex = true; // the values instead, and the whole protected identifier
    EXPECT_EQ(Line(r, ctx), Cols({kTm, " 1", " 0B-55-92 ", "FRAME  ", Sp(4), "G  ", "1122" + Sp(12),
                                  " 33  ", kInputs, "   "}));
    EXPECT_EQ(Line(Lin(3, 3), ctx).substr(14, 10), " 0B-55-92 ") << "HEX shows the PID unflagged";

    // In a headerless run byte i has status bit i.
    const CAPTURE_RECORD run = Lin(3, 3, 2, 0x0002);
    EXPECT_EQ(Line(run, Capture()).substr(14 + 24, 16), "11##33" + Sp(10));
    EXPECT_EQ(Line(run, ctx).substr(14 + 24, 16), "112233" + Sp(10));
}

TEST(TextLayout, LinDataLengthComesFromTheChannelsIdTableInFrameEndModeOne) {
    ReportLineContext ctx = Capture();
    ctx.lin[0].frameEndMode = 1;
    ctx.lin[0].dataLength[0x12] = 4;
    ctx.lin[1].frameEndMode = 1;
    ctx.lin[1].dataLength[0x12] = 7;
    const auto dlc = [&](const CAPTURE_RECORD& r) { return Line(r, ctx).substr(14 + 17, 4); };
    EXPECT_EQ(dlc(Lin(3, -1)), " 4  ");
    EXPECT_EQ(dlc(Lin(4, -1)), " 7  ");
    EXPECT_EQ(dlc(Lin(3, 5)), " 4  ");
    EXPECT_EQ(dlc(Lin(3, -2)), "    ");
    EXPECT_EQ(dlc(Lin(3, 5, 1)), "    ");
    EXPECT_EQ(dlc(Lin(3, 5, 2)), "    ");
    // The length status bit means 'L' only in this mode.
    EXPECT_EQ(Line(Lin(3, 3, 0, 0x8000), ctx).substr(14 + 21, 3), "L  ");

    ctx.lin[0].frameEndMode = 0;
    EXPECT_EQ(dlc(Lin(3, -1)), "    ") << "channel 1 ends frames otherwise";
    EXPECT_EQ(dlc(Lin(4, -1)), " 7  ");

    // A negative configured length reads as a signed byte and widens the column.
    ctx.lin[1].dataLength[0x12] = -5;
    const std::string line = Line(Lin(4, -1), ctx);
    EXPECT_EQ(line, Cols({kTm, " 2", " 0B-55-12 ", "FRAME  ", " -5  ", "R  ", Sp(16), Sp(5),
                          kInputs, "   "}));
    EXPECT_EQ(line.size(), 121u);
}

TEST(TextLayout, SampleFlagKindsAndRecordsWithoutAFrame) {
    const ReportLineContext ctx = Capture();
    const std::string noFrame = Sp(45);

    CAPTURE_RECORD sampled = Can(0x28, 8);
    const std::string can1 = Line(sampled, ctx);
    sampled.bKind = 0x11;
    EXPECT_EQ(Line(sampled, ctx), can1);
    CAPTURE_RECORD lin = Lin(3, 3);
    const std::string lin1 = Line(lin, ctx);
    lin.bKind = 0x13;
    EXPECT_EQ(Line(lin, ctx), lin1);

    CAPTURE_RECORD sample = make_record(KIND_SAMPLE);
    sample.dwTime = kTime;
    SetInputs(sample);
    EXPECT_EQ(Line(sample, ctx), Cols({kTm, "  ", noFrame, kInputs, "   "}));

    // Markers with the sample flag are full lines with "--"; so is any kind above 4.
    for (const uint8_t kind : {uint8_t{0x50}, uint8_t{0x51}, uint8_t{0x05}, uint8_t{0x7F}}) {
        CAPTURE_RECORD r = Lin(3, 3, 0, 0x0800);
        r.bKind = kind;
        EXPECT_EQ(Line(r, ctx), Cols({kTm, "--", noFrame, kInputs, "   "})) << int(kind);
    }
    // Kind 0 and negative kinds format as CAN.
    for (const uint8_t kind : {uint8_t{0x00}, uint8_t{0x80}, uint8_t{0x90}}) {
        CAPTURE_RECORD r = Can(0x28, 8);
        r.bKind = kind;
        EXPECT_EQ(Line(r, ctx), Cols({kTm, "--", can1.substr(14)})) << int(kind);
    }
}

TEST(TextLayout, OverrunAndLostDataAreShortLinesWhateverTheOptions) {
    ReportLineContext ctx = Capture();
    ctx.relative = true;
    ctx.hex = true;
    ctx.chunkTag = FourCc("MONC");
    CAPTURE_RECORD overrun = Lin(3, 3, 0, 0xFFFF);
    overrun.bKind = KIND_OVERRUN;
    overrun.bInputs = 0xFF;
    CAPTURE_RECORD lost = overrun;
    lost.bKind = KIND_LOSTDATA;
    EXPECT_EQ(Line(overrun, ctx, kTime), "            OVERRUN");
    EXPECT_EQ(Line(lost, ctx), "            LOSTDATA");
    ctx.relative = false;
    ctx.inputsPresent = 0;
    EXPECT_EQ(Line(overrun, ctx), "            OVERRUN");
}

TEST(TextLayout, InputsAndTriggerMarks) {
    CAPTURE_RECORD r = make_record(KIND_SAMPLE);
    r.dwTime = kTime;
    SetInputs(r);
    ReportLineContext ctx = Capture();
    ctx.inputsPresent = 0;
    EXPECT_EQ(Line(r, ctx), Cols({kTm, "  ", Sp(45), Sp(6 + 4 * 13), "   "}));
    ctx.inputsPresent = 2; // only 1 means the capture has inputs
    EXPECT_EQ(Line(r, ctx), Cols({kTm, "  ", Sp(45), Sp(6 + 4 * 13), "   "}));

    struct MarkCase {
        uint32_t tag;
        uint8_t inputs;
        uint16_t status;
        const char* trg;
    };
    const MarkCase marks[] = {
        {FourCc("MDCL"), 0x92, 0x0000, " T "},
        {FourCc("MDCL"), 0x12, 0x0080, "   "},
        {FourCc("MONC"), 0x12, 0x0080, " T "},
        {FourCc("MONC"), 0x92, 0x0000, "   "},
        {0, 0x92, 0x0080, "   "},
    };
    for (const MarkCase& m : marks) {
        ctx = Capture();
        ctx.chunkTag = m.tag;
        r.bInputs = m.inputs;
        r.wStatus = m.status;
        // Bit 7 of the inputs byte is no digital input.
        EXPECT_EQ(Line(r, ctx), Cols({kTm, "  ", Sp(45), kInputs, m.trg}))
            << std::hex << m.tag << " " << int(m.inputs) << " " << m.status;
    }
}

TEST(TextLayout, RelativeTimesMeasureFromThePreviousTimeWord) {
    ReportLineContext ctx = Capture();
    ctx.relative = true;
    CAPTURE_RECORD r = make_record(KIND_SAMPLE);
    SetInputs(r);
    const auto tm = [&](uint32_t time, uint32_t previous, uint8_t mode) {
        r.dwTime = time;
        ctx.timeMode = mode;
        const std::string line = Line(r, ctx, previous);
        EXPECT_EQ(line.substr(line.size() - 108), Cols({"  ", Sp(45), kInputs, "   "}));
        return line.substr(0, line.size() - 108);
    };
    EXPECT_EQ(tm(counter_time(1000), kNoPreviousTime, 0), "---.---.--- ");
    EXPECT_EQ(tm(counter_time(1000), kNoPreviousTime, 4), "-----.---.- ");
    EXPECT_EQ(tm(counter_time(1000), kNoPreviousTime, 5), "----.---.-- ");
    EXPECT_EQ(tm(clock_time(1, 2, 3, 4), kNoPreviousTime, 2), "--:--:---   ");
    EXPECT_EQ(tm(counter_time(2500), counter_time(1000), 0), "000.001.500 ");
    EXPECT_EQ(tm(counter_time(20), counter_time(0x7FFFFF0), 5), "0000.000.35 ");
    EXPECT_EQ(tm(clock_time(0, 0, 0, 5), clock_time(23, 59, 59, 45), 0), "00:00:002   ");
    EXPECT_EQ(tm(clock_time(0, 0, 1, 0), clock_time(23, 59, 59, 45), 2), "00:00:02    ");

    ctx.relative = false; // absolute: the previous word is not read
    EXPECT_EQ(tm(clock_time(9, 8, 7, 30), clock_time(23, 0, 0, 0), 0), "09:08:076   ");
    EXPECT_EQ(tm(clock_time(9, 8, 7, 30), kNoPreviousTime, 2), "09:08:07    ");
    EXPECT_EQ(tm(counter_time(1234567), kNoPreviousTime, 4), "00123.456.7 ");
}

// ---------------------------------------------------------------------------------------------
// The rules written out plainly with snprintf, for a comparison on many random records.

std::string RefTextLine(const CAPTURE_RECORD& r, uint32_t previous, const ReportLineContext& c) {
    char b[64];
    if (r.bKind == 0x40) return "            OVERRUN";
    if (r.bKind == 0x41) return "            LOSTDATA";
    const uint8_t* bytes = BytesOf(r);
    const uint8_t kind = NormalizeKind(r.bKind);
    const bool can = static_cast<int8_t>(kind) <= 2;
    const bool lin = kind == 3 || kind == 4;
    const uint16_t status = r.wStatus;
    const int count = r.cCount;
    const uint8_t frame = r.bFrame;
    const bool errorFrame = can && (frame & 0x30) == 0x30;
    const LinChannelFormat& channel = c.lin[kind == 4 ? 1 : 0];

    std::string s = test::RefTime(r.dwTime, previous, c.relative, c.timeMode, true);

    if (kind == 1 || kind == 3) {
        s += " 1";
    } else if (kind == 2 || kind == 4) {
        s += " 2";
    } else if (kind == 0x10) {
        s += "  ";
    } else {
        s += "--";
    }

    if (can) {
        const bool extended = (frame & 0x80) != 0;
        if (errorFrame && (status & (extended ? 0x0800 : 0x0400)) == 0) {
            s += "          ";
        } else if (extended) {
            std::snprintf(b, sizeof b, " %08X ", unsigned(r.dwId));
            s += b;
        } else {
            std::snprintf(b, sizeof b, "      %03X ", unsigned(r.dwId >> 18));
            s += b;
        }
    } else {
        const bool none = !lin || frame == 2;
        if (none || count < -3) {
            s += "    ";
        } else {
            std::snprintf(b, sizeof b, " %02X-", bytes[15]);
            s += b;
        }
        if (none || count < -2) {
            s += "   ";
        } else if ((status & 1) && !c.hex) {
            s += "##-";
        } else {
            std::snprintf(b, sizeof b, "%02X-", bytes[14]);
            s += b;
        }
        if (none || count < -1) {
            s += "   ";
        } else if (c.hex) {
            std::snprintf(b, sizeof b, "%02X ", bytes[13]);
            s += b;
        } else if (status & 2) {
            s += "## ";
        } else {
            std::snprintf(b, sizeof b, "%02X ", bytes[13] & 0x3F);
            s += b;
        }
    }

    if (can) {
        s += errorFrame ? "ERROR  " : (frame & 0x40) ? "REMOTE " : "DATA   ";
    } else if (lin && count < 0) {
        s += count == -1 ? "FRAME  " : "ILLEGAL";
    } else if (lin && frame == 0) {
        s += "FRAME  ";
    } else {
        s += "       ";
    }

    if (can && !(errorFrame && (status & 0x1000) == 0)) {
        std::snprintf(b, sizeof b, " %01d  ", frame & 0x0F);
        s += b;
    } else if (lin && channel.frameEndMode == 1 && count >= -1 && frame == 0) {
        std::snprintf(b, sizeof b, " %01d  ", int(channel.dataLength[bytes[13] & 0x3F]));
        s += b;
    } else {
        s += "    ";
    }

    CAPTURE_FORMAT_CONTEXT cells;
    cells.lin[0] = c.lin[0];
    cells.lin[1] = c.lin[1];
    const char letter = RecordStatusLetter(r, cells);
    s += letter != '\0' ? std::string(1, letter) + "  " : "   ";

    int n = 0;
    uint32_t errors = 0;
    if (can) {
        n = errorFrame && (status & 0x2000) == 0 ? 0 : count;
    } else if (lin && count > 0) {
        if (frame == 2) {
            n = count;
            errors = status;
        } else {
            n = count == 1 ? 1 : count - 1;
            errors = status >> 2;
        }
    }
    for (int i = 0; i < 8; ++i) {
        if (i >= n) {
            s += "  ";
        } else if (lin && ((errors >> i) & 1) && !c.hex) {
            s += "##";
        } else {
            std::snprintf(b, sizeof b, "%02X", bytes[16 + i]);
            s += b;
        }
    }

    if (can) {
        if ((frame & 0x20) == 0 || (errorFrame && (status & 0x4000) == 0)) {
            s += "     ";
        } else {
            std::snprintf(b, sizeof b, " %02X%02X", bytes[25], bytes[24]);
            s += b;
        }
    } else if (!lin || count <= 1 || frame == 2 || count > 10) {
        s += "     "; // (a count past the record's 32 bytes has no checksum to show)
    } else if ((((status >> 2) >> (count - 1)) & 1) && !c.hex) {
        s += " ##  ";
    } else {
        std::snprintf(b, sizeof b, " %02X  ", bytes[15 + count]);
        s += b;
    }

    if (c.inputsPresent == 1) {
        char cell[kCellTextSize];
        FormatInputs(cell, r.bInputs);
        s += std::string(" ") + cell + " ";
        for (const int16_t v :
             {int16_t(r.sAnalog1), int16_t(r.sAnalog2), int16_t(r.sAnalog3), int16_t(r.sAnalog4)}) {
            FormatAnalog(cell, v);
            s += std::string(cell) + "       ";
        }
    } else {
        s += std::string(6 + 4 * 13, ' ');
    }

    bool mark = false;
    if (c.chunkTag == FourCc("MDCL")) mark = (r.bInputs & 0x80) != 0;
    if (c.chunkTag == FourCc("MONC")) mark = (status & 0x80) != 0;
    s += mark ? " T " : "   ";
    return s;
}

TEST(TextLayout, MatchesAPlainPrintfRenderingOnRandomRecords) {
    std::mt19937 rng(20240105);
    ReportLineContext ctx = test::random_report_context(rng);
    uint32_t previous = kNoPreviousTime;
    for (int i = 0; i < 300000; ++i) {
        if (i % 1000 == 0) {
            ctx = test::random_report_context(rng);
            previous = kNoPreviousTime;
        }
        const CAPTURE_RECORD r = test::random_record(rng);
        const uint32_t used = rng() % 16 == 0 ? rng() : previous;
        const std::string expected = RefTextLine(r, used, ctx);
        ASSERT_EQ(Line(r, ctx, used), expected) << "record " << i;
        previous = r.dwTime;
    }
}

} // namespace
} // namespace quibran
