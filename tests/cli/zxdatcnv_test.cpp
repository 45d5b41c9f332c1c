#include "setup/device_info_codec.h"
#include "setup/setup_defaults.h"
#include "setup/setup_summary.h"
#include "support/capture_file_builder.h"
#include "support/record_builder.h"
#include "support/run_program.h"
#include "support/test_strings.h"

#include <gtest/gtest.h>
#include <sstream>

namespace quibran {
namespace {

using namespace test;

const std::string kProgram = QUIBRAN_ZXDATCNV;

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> cells;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        cells.push_back(line.substr(start, tab - start));
    cells.push_back(line.substr(start));
    return cells;
}

// One capture with records of every kind, a LIN channel 2 with frame end by the ID table,
// counter time stamps of 10 µs and the inputs present.
struct KindsCapture {
    KindsCapture() {
        SetupMain m = DefaultSetupMain();
        m.idEntries.timeStampMode = 5;
        m.protocol.protocol.protocol[1] = kProtocolLin;
        m.channels.lin.channel[1].frameEndMode = 1;
        m.channels.lin.channel[1].idTable[0x11].dataLength = 2;
        info = BuildDeviceInfoBlock(&m);
        info.device.firmwareVersion = 0x116000;

        CAPTURE_RECORD can = make_can(KIND_CAN1, 0x123, false, {0xDE, 0xAD}, counter_time(1234567));
        can.bInputs = 0x12 | 0x80; // I1 and I4 high, trigger mark
        can.sAnalog1 = 15;
        CAPTURE_RECORD ext =
            make_can(0x12, 0x18DAF110, true, {1, 2, 3, 4, 5, 6, 7, 8}, counter_time(1234667));
        ext.bFrame |= 0x20; // detail information: CRC shown
        ext.abData[8] = 0x34;
        ext.abData[9] = 0x12;
        CAPTURE_RECORD error = make_record(KIND_CAN1);
        error.bFrame = 0x30;
        error.wStatus = 0x0400;
        error.dwId = 0x7E8u << 18;
        error.dwTime = counter_time(1234700);
        CAPTURE_RECORD lin = make_lin(KIND_LIN2, 0x11, {0x01, 0x02, 0x5A}, counter_time(1300000));
        lin.sAnalog4 = -32768;
        CAPTURE_RECORD sample = make_record(KIND_SAMPLE);
        sample.dwTime = counter_time(1300001);
        sample.sAnalog2 = 995;
        records = {can, ext, error, lin, sample, make_record(KIND_LOSTDATA)};
    }
    DeviceInfoBlock info;
    std::vector<CAPTURE_RECORD> records;
};

TEST(Zxdatcnv, InfoPrintsTheDataInformationText) {
    TempDir dir;
    KindsCapture c;
    write_file(dir / "a.DT", make_capture_file(c.records, &c.info));
    const auto r = RunProgram(kProgram, {"info", (dir / "a.DT").string()}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, JoinLines(SetupSummaryLines(c.info, EnglishStrings()), "\n"));
    const auto lines = SplitLines(r.out);
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "Model: ZX-7100 + KB-54");
    EXPECT_EQ(lines[1], "Version: 1.16");
    EXPECT_EQ(lines[7], "Ch1 Protocol: CAN(High speed)");
    EXPECT_EQ(lines[11], "Ch2 Protocol: LIN");
    EXPECT_EQ(lines[13], "ID Filter: ID5-0=****** ");
    EXPECT_EQ(lines[17], "ID30-3F  DLC:8888888888888888 Checksum: CCCCCCCCCCCCCCCC");
}

TEST(Zxdatcnv, ListPrintsTitlesAndEveryCell) {
    TempDir dir;
    KindsCapture c;
    write_file(dir / "a.DT", make_capture_file(c.records, &c.info));
    const auto r = RunProgram(kProgram, {"list", (dir / "a.DT").string()}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = SplitLines(r.out);
    ASSERT_EQ(lines.size(), 7u);
    using Cells = std::vector<std::string>;
    EXPECT_EQ(
        SplitTabs(lines[0]),
        (Cells{"Time", "Ch",    "Break",      "Sync",       "ID",         "Type",       "DL", "St",
               "D0",   "D1",    "D2",         "D3",         "D4",         "D5",         "D6", "D7",
               "FC",   "I1234", "Analog ch1", "Analog ch2", "Analog ch3", "Analog ch4", "TRG"}));
    EXPECT_EQ(SplitTabs(lines[1]),
              (Cells{"0012.345.67", "1",      "",       "",       "123", "DATA", "2", "G", "DE",
                     "AD",          "",       "",       "",       "",    "",     "",  "",  "1001",
                     "  +0.2",      "   0.0", "   0.0", "   0.0", "T"}));
    EXPECT_EQ(SplitTabs(lines[2]),
              (Cells{"0012.346.67", "2",    "",       "",       "18DAF110", "DATA",   "8",  "G",
                     "01",          "02",   "03",     "04",     "05",       "06",     "07", "08",
                     "12 34",       "0000", "   0.0", "   0.0", "   0.0",   "   0.0", ""}));
    EXPECT_EQ(SplitTabs(lines[3]), (Cells{"0012.347.00",
                                          "1",
                                          "",
                                          "",
                                          "7E8",
                                          "ERROR",
                                          "",
                                          "E",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "0000",
                                          "   0.0",
                                          "   0.0",
                                          "   0.0",
                                          "   0.0",
                                          ""}));
    EXPECT_EQ(SplitTabs(lines[4]),
              (Cells{"0013.000.00", "2",    "00",     "55",     "11 [ 11 ]", "FRAME",  "2", "G",
                     "01",          "02",   "",       "",       "",          "",       "",  "",
                     "5A",          "0000", "   0.0", "   0.0", "   0.0",    " -99.9", ""}));
    EXPECT_EQ(SplitTabs(lines[5]), (Cells{"0013.000.01",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "0000",
                                          "   0.0",
                                          " +10.0",
                                          "   0.0",
                                          "   0.0",
                                          ""}));
    EXPECT_EQ(SplitTabs(lines[6]), (Cells{"", "LOSTDATA", "", "", "", "", "", "", "", "", "", "",
                                          "", "",         "", "", "", "", "", "", "", "", ""}));
}

TEST(Zxdatcnv, ListDeltaComparesWithTheRecordBeforeInTheFile) {
    TempDir dir;
    KindsCapture c;
    write_file(dir / "a.DT", make_capture_file(c.records, &c.info));
    struct Case {
        std::vector<std::string> range;
        std::vector<std::string> times;
    };
    const Case cases[] = {
        {{}, {"----.---.--", "0000.001.00", "0000.000.33", "0000.653.00", "0000.000.01", ""}},
        {{"--first", "1", "--count", "2"}, {"0000.001.00", "0000.000.33"}},
        {{"--first", "5"}, {""}},
        {{"--first", "99"}, {}},
        {{"--count", "0"}, {}},
    };
    for (const auto& cs : cases) {
        std::vector<std::string> args{"list", (dir / "a.DT").string(), "--delta"};
        args.insert(args.end(), cs.range.begin(), cs.range.end());
        const auto r = RunProgram(kProgram, args, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        auto lines = SplitLines(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(SplitTabs(lines[0])[0], "deltaT");
        std::vector<std::string> times;
        for (size_t i = 1; i < lines.size(); ++i)
            times.push_back(SplitTabs(lines[i])[0]);
        EXPECT_EQ(times, cs.times) << (cs.range.empty() ? "all" : cs.range[0]);
    }
}

TEST(Zxdatcnv, BadInputAndUsageErrorsExitWithTheirCodes) {
    TempDir dir;
    Bytes magicOnly;
    put_magic(magicOnly);
    write_file(dir / "magic.DT", magicOnly);
    write_file(dir / "text.DT", Bytes{'h', 'i'});
    const std::string notCapture = EnglishStrings().get(9036);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errHas;
    };
    const Case cases[] = {
        {{"info", (dir / "magic.DT").string()}, 2, "magic.DT: " + notCapture},
        {{"list", (dir / "text.DT").string()}, 2, "text.DT: " + notCapture},
        {{"info", (dir / "none.DT").string()},
         2,
         "none.DT: cannot open: No such file or directory"},
        {{"list", dir.path().string()}, 2, "Is a directory"},
        {{}, 64, "Usage"},
        {{"frobnicate"}, 64, "Usage"},
        {{"list"}, 64, "FILE"},
        {{"list", "x.DT", "--first", "-3"}, 64, "first"},
        {{"list", "x.DT", "--count", "many"}, 64, "count"},
    };
    for (const auto& c : cases) {
        const auto r = RunProgram(kProgram, c.args, dir);
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << what << ": " << r.err;
        if (c.status == 2) {
            EXPECT_TRUE(r.out.empty()) << what;
        }
    }
}

TEST(Zxdatcnv, HelpDocumentsTheCommands) {
    TempDir dir;
    const auto r = RunProgram(kProgram, {"--help-all"}, dir);
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"info", "list", "--delta", "--first", "--count", "Exit status"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST(Zxdatcnv, AMissingLanguageFileEndsWithAClearMessage) {
    // A copy of the program with no language folder beside it and none named.
    TempDir dir;
    const auto copy = dir / "zxdatcnv";
    std::filesystem::copy_file(kProgram, copy);
    const auto r = RunProgram("/usr/bin/env",
                              {"QUIBRAN_LANG_DIR=" + (dir / "none").string(), "LANG=de_DE.UTF-8",
                               copy.string(), "info", "x.DT"},
                              dir);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("quibran1031.lang"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("QUIBRAN_LANG_DIR"), std::string::npos) << r.err;
}

} // namespace
} // namespace quibran
