#include "convert/report_line.h"

#include "support/record_builder.h"

#include "support/report_context_builder.h"
#include "support/report_time_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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
    const size_t n = FormatCsvLine(out, r, previous, ctx);
    EXPECT_LE(n, kReportLineCapacity);
    return std::string(out, n);
}

/// Each field followed by its comma.
std::string Fields(std::initializer_list<std::string> fields) {
    std::string s;
    for (const std::string& f : fields)
        s += f + ",";
    return s;
}

/// Eight data fields from "41 0D" style text.
std::string Data(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string s, b;
    int n = 0;
    while (in >> b) {
        s += b + ",";
        ++n;
    }
    return s + std::string(static_cast<size_t>(8 - n), ',');
}

// The frame fields Ch to FC.
struct FrameFields {
    std::string ch, br, sy, id, type, dl, st, data, fc;
    std::string Joined() const {
        return Fields({ch, br, sy, id, type, dl, st}) + Data(data) + Fields({fc});
    }
};

FrameFields Frame(std::initializer_list<std::string> f) {
    std::vector<std::string> v(f);
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
}

ReportLineContext Capture() {
    ReportLineContext ctx;
    ctx.timeMode = 0;
    ctx.inputsPresent = 1;
    ctx.chunkTag = FourCc("MDCL");
    return ctx;
}

constexpr uint32_t kTime = counter_time(1234567);
const std::string kTimes = Fields({"001.234.567", "---.---.---"});

void SetInputs(CAPTURE_RECORD& r) {
    r.bInputs = 0x12;
    r.sAnalog1 = 15;
    r.sAnalog2 = -15;
    r.sAnalog3 = 0;
    r.sAnalog4 = 995;
}
const std::string kInputs = Fields({"1001", "  +0.2", "  -0.1", "   0.0", " +10.0"});
const std::string kNoInputs = Fields({"", "", "", "", ""});

TEST(CsvLayout, AStandardDataFrameWithoutInputsEndsInEmptyFieldsEachWithItsComma) {
    const CAPTURE_RECORD r = make_can(KIND_CAN1, 0x7E8, false, {0x41, 0x0D}, counter_time(1000));
    ReportLineContext ctx = Capture();
    ctx.inputsPresent = 0;
    const std::string line = Line(r, ctx);
    EXPECT_EQ(line, "000.001.000,---.---.---,1,,,7E8,DATA,2,G,41,0D,,,,,,,,,,,,,,");
    EXPECT_EQ(std::count(line.begin(), line.end(), ','),
              std::count(kCsvColumnHeader.begin(), kCsvColumnHeader.end(), ',') + 1)
        << "one comma per header field";

    CAPTURE_RECORD withCrc = r;
    withCrc.bFrame = 0x22;
    withCrc.abData[8] = 0xCD;
    withCrc.abData[9] = 0xAB;
    SetInputs(withCrc);
    withCrc.bInputs = 0x92; // the trigger mark of MDCL data
    ctx.inputsPresent = 1;
    EXPECT_EQ(Line(withCrc, ctx, counter_time(400)),
              "000.001.000,000.000.600,1,,,7E8,DATA,2,G,41,0D,,,,,,,ABCD,1001,  +0.2,  -0.1,"
              "   0.0, +10.0,T,");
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

struct FrameCase {
    const char* name;
    CAPTURE_RECORD record;
    FrameFields fields;
};

TEST(CsvLayout, CanFieldsAreEmptyWhereTheTextLayoutPrintsSpaces) {
    const std::string all = "01 02 03 04 05 06 07 08";
    CAPTURE_RECORD extended = make_can(KIND_CAN2, 0x18DAF110, true, {0x11, 0x22, 0x33}, kTime);
    const FrameCase cases[] = {
        {"extended, no detail",
         extended,
         {"2", "", "", "18DAF110", "DATA", "3", "G", "11 22 33", ""}},
        {"remote", Can(0x44, 0), {"1", "", "", "123", "REMOTE", "4", "G", "", ""}},
        {"remote with CRC", Can(0x64, 0), {"1", "", "", "123", "REMOTE", "4", "G", "", "ABCD"}},
        {"form error", Can(0x28, 8, 0x0080), {"1", "", "", "123", "DATA", "8", "F", all, "ABCD"}},
        {"error frame, nothing complete",
         Can(0x38, 8),
         {"1", "", "", "", "ERROR", "", "E", "", ""}},
        {"error frame, identifier",
         Can(0x38, 8, 0x0400),
         {"1", "", "", "123", "ERROR", "", "E", "", ""}},
        {"error frame, DLC", Can(0x38, 8, 0x1400), {"1", "", "", "123", "ERROR", "8", "E", "", ""}},
        {"error frame, data",
         Can(0x38, 8, 0x3400),
         {"1", "", "", "123", "ERROR", "8", "E", all, ""}},
        {"error frame, CRC",
         Can(0x38, 8, 0x7400),
         {"1", "", "", "123", "ERROR", "8", "E", all, "ABCD"}},
        {"extended error frame, standard identifier bit only",
         Can(0xB8, 8, 0x0400, 0x123),
         {"1", "", "", "", "ERROR", "", "E", "", ""}},
        {"extended error frame, extended identifier",
         Can(0xB8, 8, 0x0800, 0x123),
         {"1", "", "", "00000123", "ERROR", "", "E", "", ""}},
        {"DLC 15", Can(0x0F, 8), {"1", "", "", "123", "DATA", "15", "G", all, ""}},
        {"stray identifier bits",
         Can(0x08, 0, 0, 0xC0000000u | (0x123u << 18)),
         {"1", "", "", "3123", "DATA", "8", "G", "", ""}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        CAPTURE_RECORD r = c.record;
        SetInputs(r);
        EXPECT_EQ(Line(r, Capture()), kTimes + c.fields.Joined() + kInputs + ",");
    }
}

CAPTURE_RECORD Lin(uint8_t kind, int8_t count, uint8_t form = 0, uint16_t status = 0) {
    CAPTURE_RECORD r =
        make_lin(kind, 0x92, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA}, kTime);
    r.dwId = lin_header(0x92, 0x55, 0x0B);
    r.cCount = count;
    r.bFrame = form;
    r.wStatus = status;
    SetInputs(r);
    return r;
}

TEST(CsvLayout, LinFieldsByProgressFormErrorsAndHex) {
    const std::string eight = "11 22 33 44 55 66 77 88";
    const FrameCase cases[] = {
        {"not even the break", Lin(3, -4), {"1", "", "", "", "ILLEGAL", "", "", "", ""}},
        {"break only", Lin(3, -3), {"1", "0B", "", "", "ILLEGAL", "", "", "", ""}},
        {"break and sync", Lin(3, -2), {"1", "0B", "55", "", "ILLEGAL", "", "", "", ""}},
        {"header only", Lin(3, -1), {"1", "0B", "55", "12", "FRAME", "", "R", "", ""}},
        {"no response byte", Lin(4, 0), {"2", "0B", "55", "12", "FRAME", "", "", "", ""}},
        {"one byte", Lin(3, 1), {"1", "0B", "55", "12", "FRAME", "", "G", "11", ""}},
        {"one byte and checksum", Lin(3, 2), {"1", "0B", "55", "12", "FRAME", "", "G", "11", "22"}},
        {"eight bytes and checksum",
         Lin(3, 9),
         {"1", "0B", "55", "12", "FRAME", "", "G", eight, "99"}},
        {"headerless run", Lin(3, 3, 2), {"1", "", "", "", "", "", "", "11 22 33", ""}},
        {"other form", Lin(3, 3, 1), {"1", "0B", "55", "12", "", "", "", "11 22", "33"}},
        {"flagged bytes",
         Lin(3, 3, 0, 0x001B),
         {"1", "0B", "##", "##", "FRAME", "", "G", "11 ##", "##"}},
        {"flagged headerless byte",
         Lin(3, 3, 2, 0x0002),
         {"1", "", "", "", "", "", "", "11 ## 33", ""}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Line(c.record, Capture()), kTimes + c.fields.Joined() + kInputs + ",");
    }

    ReportLineContext hex = Capture();
    hex.hex = true;
    EXPECT_EQ(Line(Lin(3, 3, 0, 0x001B), hex),
              kTimes + Frame({"1", "0B", "55", "92", "FRAME", "", "G", "11 22", "33"}).Joined() +
                  kInputs + ",");
    EXPECT_EQ(Line(Lin(3, 3, 2, 0x0002), hex),
              kTimes + Frame({"1", "", "", "", "", "", "", "11 22 33", ""}).Joined() + kInputs +
                  ",");

    ReportLineContext table = Capture();
    table.lin[1].frameEndMode = 1;
    table.lin[1].dataLength[0x12] = -5;
    EXPECT_EQ(Line(Lin(4, -1), table),
              kTimes + Frame({"2", "0B", "55", "12", "FRAME", "-5", "R", "", ""}).Joined() +
                  kInputs + ",");
    EXPECT_EQ(Line(Lin(3, -1), table), Line(Lin(3, -1), Capture())) << "channel 1 has no table";
}

TEST(CsvLayout, ALineEndsAfterAChannelTextLongerThanOneCharacter) {
    const ReportLineContext ctx = Capture();
    CAPTURE_RECORD r = Lin(3, 3);
    const auto as = [&](uint8_t kind) {
        r.bKind = kind;
        return Line(r, ctx);
    };
    EXPECT_EQ(as(KIND_OVERRUN), ",,OVERRUN,");
    EXPECT_EQ(as(KIND_LOSTDATA), ",,LOSTDATA,");
    EXPECT_EQ(as(0x50), kTimes + "OVERRUN,");
    EXPECT_EQ(as(0x51), kTimes + "LOSTDATA,");
    // Where the text layout goes on with "--" and all columns, CSV stops.
    EXPECT_EQ(as(0x05), kTimes + "--,");
    EXPECT_EQ(as(0x00), kTimes + "--,");
    EXPECT_EQ(as(0x80), kTimes + "--,");

    ReportLineContext relative = ctx;
    relative.relative = true;
    r.bKind = KIND_OVERRUN;
    EXPECT_EQ(Line(r, relative, counter_time(5)), ",,OVERRUN,");

    // A sample: empty Ch and frame fields, then the inputs.
    CAPTURE_RECORD sample = make_record(KIND_SAMPLE);
    sample.dwTime = kTime;
    SetInputs(sample);
    EXPECT_EQ(Line(sample, ctx), kTimes + std::string(16, ',') + kInputs + ",");
    ReportLineContext monc = ctx;
    monc.chunkTag = FourCc("MONC");
    monc.inputsPresent = 0;
    sample.wStatus = 0x0080;
    EXPECT_EQ(Line(sample, monc), kTimes + std::string(16, ',') + kNoInputs + "T,");
    // Sampled frames read as their kind.
    CAPTURE_RECORD sampled = Lin(3, 3);
    sampled.bKind = 0x13;
    EXPECT_EQ(Line(sampled, ctx), Line(Lin(3, 3), ctx));
}

TEST(CsvLayout, TmIsAlwaysAbsoluteAndDtAlwaysRelative) {
    CAPTURE_RECORD r = make_record(KIND_SAMPLE);
    ReportLineContext ctx = Capture();
    ctx.inputsPresent = 0;
    const auto times = [&](uint32_t time, uint32_t previous, uint8_t mode, bool relative) {
        r.dwTime = time;
        ctx.timeMode = mode;
        ctx.relative = relative;
        const std::string line = Line(r, ctx, previous);
        const std::string rest = std::string(16, ',') + kNoInputs + ",";
        EXPECT_EQ(line.substr(line.size() - rest.size()), rest);
        return line.substr(0, line.size() - rest.size());
    };
    for (const bool relative : {false, true}) {
        SCOPED_TRACE(relative);
        EXPECT_EQ(times(counter_time(1234567), kNoPreviousTime, 4, relative),
                  "00123.456.7,-----.---.-,");
        EXPECT_EQ(times(counter_time(1234567), kNoPreviousTime, 5, relative),
                  "0012.345.67,----.---.--,");
        EXPECT_EQ(times(counter_time(1234567), counter_time(1234000), 0, relative),
                  "001.234.567,000.000.567,");
        EXPECT_EQ(times(counter_time(20), counter_time(0x7FFFFF0), 0, relative),
                  "000.000.020,000.000.035,");
        EXPECT_EQ(times(clock_time(0, 0, 0, 5), clock_time(23, 59, 59, 49), 0, relative),
                  "00:00:001,00:00:002,");
        EXPECT_EQ(times(clock_time(0, 0, 1, 0), clock_time(23, 59, 59, 0), 2, relative),
                  "00:00:01,00:00:02,");
        EXPECT_EQ(times(clock_time(12, 0, 0, 0), kNoPreviousTime, 2, relative),
                  "12:00:00,--:--:---,");
        EXPECT_EQ(times(counter_time(0x7FFFFFFF), kNoPreviousTime, 0, relative),
                  "2147.483.647,---.---.---,");
    }
}

// ---------------------------------------------------------------------------------------------
// The rules written out plainly with snprintf, for a comparison on many random records.

std::string Hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v);
    return b;
}

std::string RefCsvLine(const CAPTURE_RECORD& r, uint32_t previous, const ReportLineContext& c) {
    if (r.bKind == 0x40) return ",,OVERRUN,";
    if (r.bKind == 0x41) return ",,LOSTDATA,";
    char b[64];
    const uint8_t* bytes = BytesOf(r);
    const uint8_t kind = NormalizeKind(r.bKind);
    std::vector<std::string> f;
    f.push_back(test::RefTime(r.dwTime, previous, false, c.timeMode, false));
    f.push_back(test::RefTime(r.dwTime, previous, true, c.timeMode, false));
    const char* ch = kind == 1 || kind == 3   ? "1"
                     : kind == 2 || kind == 4 ? "2"
                     : kind == 0x10           ? ""
                     : kind == 0x40           ? "OVERRUN"
                     : kind == 0x41           ? "LOSTDATA"
                                              : "--";
    f.push_back(ch);
    if (std::strlen(ch) <= 1) {
        const bool can = kind == 1 || kind == 2;
        const bool lin = kind == 3 || kind == 4;
        const uint16_t status = r.wStatus;
        const int count = r.cCount;
        const uint8_t frame = r.bFrame;
        const bool errorFrame = can && (frame & 0x30) == 0x30;
        const bool extended = (frame & 0x80) != 0;
        const LinChannelFormat& channel = c.lin[kind == 4 ? 1 : 0];
        const bool header = lin && frame != 2;
        // Br, Sy
        f.push_back(header && count >= -3 ? Hex2(bytes[15]) : "");
        f.push_back(!header || count < -2 ? "" : (status & 1) && !c.hex ? "##" : Hex2(bytes[14]));
        // ID
        std::string id;
        if (can && !(errorFrame && (status & (extended ? 0x0800 : 0x0400)) == 0)) {
            std::snprintf(b, sizeof b, extended ? "%08X" : "%03X",
                          extended ? r.dwId.value() : r.dwId.value() >> 18);
            id = b;
        } else if (header && count >= -1) {
            id = c.hex ? Hex2(bytes[13]) : (status & 2) ? "##" : Hex2(bytes[13] & 0x3F);
        }
        f.push_back(id);
        // Type
        if (can) {
            f.push_back(errorFrame ? "ERROR" : (frame & 0x40) ? "REMOTE" : "DATA");
        } else if (lin) {
            f.push_back(count == -1 ? "FRAME" : count < 0 ? "ILLEGAL" : frame == 0 ? "FRAME" : "");
        } else {
            f.push_back("");
        }
        // DL
        std::string dl;
        if (can && !(errorFrame && (status & 0x1000) == 0)) {
            dl = std::to_string(frame & 0x0F);
        } else if (lin && channel.frameEndMode == 1 && count >= -1 && frame == 0) {
            std::snprintf(b, sizeof b, "%01d", int(channel.dataLength[bytes[13] & 0x3F]));
            dl = b;
        }
        f.push_back(dl);
        // St
        CAPTURE_FORMAT_CONTEXT cells;
        cells.lin[0] = c.lin[0];
        cells.lin[1] = c.lin[1];
        const char letter = RecordStatusLetter(r, cells);
        f.push_back(letter != '\0' ? std::string(1, letter) : "");
        // D0 - D7
        int n = 0;
        uint32_t errors = 0;
        if (can) {
            n = errorFrame && (status & 0x2000) == 0 ? 0 : count;
        } else if (lin && count > 0) {
            n = frame == 2 ? count : count == 1 ? 1 : count - 1;
            errors = frame == 2 ? status : status >> 2;
        }
        for (int i = 0; i < 8; ++i) {
            if (i >= n) {
                f.push_back("");
            } else if (lin && ((errors >> i) & 1) && !c.hex) {
                f.push_back("##");
            } else {
                f.push_back(Hex2(bytes[16 + i]));
            }
        }
        // FC
        if (can) {
            const bool shown = (frame & 0x20) && !(errorFrame && (status & 0x4000) == 0);
            f.push_back(shown ? Hex2(bytes[25]) + Hex2(bytes[24]) : "");
        } else if (header && count >= 2 && count <= 10) {
            const bool error = ((status >> 2) >> (count - 1)) & 1;
            f.push_back(error && !c.hex ? "##" : Hex2(bytes[15 + count]));
        } else {
            f.push_back("");
        }
        // DI1234, analog
        char cell[kCellTextSize];
        if (c.inputsPresent == 1) {
            FormatInputs(cell, r.bInputs);
            f.push_back(cell);
            for (const int16_t v : {int16_t(r.sAnalog1), int16_t(r.sAnalog2), int16_t(r.sAnalog3),
                                    int16_t(r.sAnalog4)}) {
                FormatAnalog(cell, v);
                f.push_back(cell);
            }
        } else {
            f.insert(f.end(), 5, "");
        }
        // TRG
        bool mark = false;
        if (c.chunkTag == FourCc("MDCL")) mark = (r.bInputs & 0x80) != 0;
        if (c.chunkTag == FourCc("MONC")) mark = (status & 0x80) != 0;
        f.push_back(mark ? "T" : "");
    }
    std::string s;
    for (const std::string& field : f)
        s += field + ",";
    return s;
}

TEST(CsvLayout, MatchesAPlainPrintfRenderingOnRandomRecords) {
    std::mt19937 rng(19991231);
    ReportLineContext ctx = test::random_report_context(rng);
    uint32_t previous = kNoPreviousTime;
    for (int i = 0; i < 300000; ++i) {
        if (i % 1000 == 0) {
            ctx = test::random_report_context(rng);
            previous = kNoPreviousTime;
        }
        const CAPTURE_RECORD r = test::random_record(rng);
        const uint32_t used = rng() % 16 == 0 ? rng() : previous;
        ASSERT_EQ(Line(r, ctx, used), RefCsvLine(r, used, ctx)) << "record " << i;
        previous = r.dwTime;
    }
}

} // namespace
} // namespace quibran
