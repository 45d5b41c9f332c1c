#include "convert/print_out.h"

#include "capture/capture_file.h"
#include "convert/report_header.h"
#include "convert/report_line.h"
#include "setup/device_info_codec.h"
#include "setup/setup_defaults.h"
#include "support/capture_file_builder.h"
#include "support/record_builder.h"

#include <gtest/gtest.h>
#include <sstream>

namespace quibran {
namespace {

using namespace test;

std::vector<std::string> CrLfLines(const Bytes& b) {
    const std::string text(b.begin(), b.end());
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the report ends with a line end";
    for (const auto& l : lines)
        EXPECT_EQ(l.find('\n'), std::string::npos) << "bare LF";
    return lines;
}

struct Recorder : PrintOutProgress {
    void setRange(uint32_t records) override { range = records; }
    void step() override {
        ++steps;
        if (onStep) onStep(steps);
    }
    uint32_t range = 0;
    uint32_t steps = 0;
    std::function<void(uint32_t)> onStep;
};

class PrintOutRun : public ::testing::Test {
protected:
    PrintOutRun() {
        engine.setClock([] {
            std::tm t{};
            t.tm_year = 124;
            t.tm_mon = 0;
            t.tm_mday = 5;
            t.tm_hour = 9;
            t.tm_min = 3;
            t.tm_sec = 7;
            return t;
        });
        engine.setReportPath(dir / "report.txt");
    }

    void Load(const std::vector<CAPTURE_RECORD>& records, std::string_view tag = "MDCL") {
        SetupMain m = DefaultSetupMain();
        m.idEntries.timeStampMode = 3;
        info = BuildDeviceInfoBlock(&m);
        write_file(dir / "in.DT", make_capture_file(records, &info, tag));
        ASSERT_EQ(LoadCaptureFileInto(dir / "in.DT", image, capture, false), 1);
        ReportLineContext ctx;
        ctx.timeMode = 3;
        ctx.inputsPresent = 1;
        ctx.chunkTag = FourCc(tag == "MONC" ? "MONC" : "MDCL");
        context = ctx;
    }

    std::string Line(const CAPTURE_RECORD& r, uint32_t previous, bool csv) {
        char buf[kReportLineCapacity];
        const size_t n = csv ? FormatCsvLine(buf, r, previous, context)
                             : FormatTextLine(buf, r, previous, context);
        return std::string(buf, n);
    }

    TempDir dir;
    CaptureState states[2];
    CCapture capture{states[0], states[1]};
    CaptureImage image;
    CPrintOutCaptureDataCanFrame engine{capture};
    DeviceInfoBlock info{};
    ReportLineContext context;
    Recorder progress;
    PrintOutTarget target{&progress, nullptr, {}};
};

TEST_F(PrintOutRun, TextReportHasBannerSetupBoxesColumnHeaderAndRecordLines) {
    const std::vector<CAPTURE_RECORD> records{
        make_can(KIND_CAN1, 0x7E8, false, {2, 0x41, 0x0D}, counter_time(1000)),
        make_can(KIND_CAN2, 0x7DF, false, {2, 1, 0x0D}, counter_time(2500)),
        make_record(KIND_OVERRUN)};
    Load(records);
    ASSERT_EQ(RunPrintOut(engine, PrintOutOptions{}, target), 0);
    const auto lines = CrLfLines(read_file(dir / "report.txt"));
    std::vector<std::string> expected{"*=[ZXDATCNV]=====[2024-01-05 9:03:07]=*",
                                      "*  CH1 PROTOCOL: CAN                  *",
                                      "*      BAUDRATE:125k                  *",
                                      "*  CH2 PROTOCOL: CAN                  *",
                                      "*      BAUDRATE:125k                  *",
                                      "*=====================================*",
                                      "",
                                      std::string(kTextColumnHeader),
                                      Line(records[0], kNoPreviousTime, false),
                                      Line(records[1], records[0].dwTime, false),
                                      "            OVERRUN"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(progress.range, 3u);
    EXPECT_EQ(progress.steps, 3u);
    EXPECT_EQ(engine.lastResult().outcome, PrintOutOutcome::Written);
}

TEST_F(PrintOutRun, ChannelFilterKeepsOtherKindsAndMeasuresToThePreviousRecordOfAnyChannel) {
    CAPTURE_RECORD lostWithSample = make_record(0x51);
    lostWithSample.dwTime = counter_time(5000);
    const std::vector<CAPTURE_RECORD> records{
        make_can(KIND_CAN2, 0x100, false, {1}, counter_time(1000)),
        make_can(0x11, 0x200, false, {2}, counter_time(1500)),
        make_lin(KIND_LIN2, 0x11, {1, 2, 3}, counter_time(1700)),
        make_record(KIND_LOSTDATA),
        lostWithSample,
        make_lin(KIND_LIN1, 0x12, {4, 5}, counter_time(6000))};
    Load(records);
    PrintOutOptions o;
    o.channel = kChannel1Only;
    o.relative = 1;
    ASSERT_EQ(RunPrintOut(engine, o, target), 0);
    auto lines = CrLfLines(read_file(dir / "report.txt"));
    ASSERT_GE(lines.size(), 8u);
    lines.erase(lines.begin(), lines.begin() + 8);
    context.relative = true;
    EXPECT_EQ(lines, (std::vector<std::string>{
                         Line(records[1], records[0].dwTime, false), // after a channel 2 record
                         "            LOSTDATA", Line(records[4], records[3].dwTime, false),
                         Line(records[5], records[4].dwTime, false)}));
    EXPECT_EQ(progress.steps, 4u) << "one step per printed line";

    o.channel = kChannel2Only;
    o.csv = 1;
    engine.setReportPath(dir / "report.csv");
    ASSERT_EQ(LoadCaptureFileInto(dir / "in.DT", image, capture, false), 1);
    ASSERT_EQ(RunPrintOut(engine, o, target), 0);
    lines = CrLfLines(read_file(dir / "report.csv"));
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(kCsvColumnHeader),
                                               Line(records[0], kNoPreviousTime, true),
                                               Line(records[2], records[1].dwTime, true),
                                               Line(records[3], records[2].dwTime, true),
                                               Line(records[4], records[3].dwTime, true)}))
        << "CSV has no banner and no setup box";
}

TEST_F(PrintOutRun, AnEmptyCaptureGivesTheHeaderOnlyOrNothing) {
    Load({});
    ASSERT_EQ(RunPrintOut(engine, PrintOutOptions{}, target), 0);
    EXPECT_EQ(CrLfLines(read_file(dir / "report.txt")).size(), 7u);
    PrintOutOptions csv;
    csv.csv = 1;
    ASSERT_EQ(RunPrintOut(engine, csv, target), 0);
    EXPECT_TRUE(read_file(dir / "report.txt").empty());
}

TEST_F(PrintOutRun, AStopEndsTheLoopAndClosesWhatWasWritten) {
    std::vector<CAPTURE_RECORD> records;
    for (int i = 0; i < 1000; ++i)
        records.push_back(make_can(KIND_CAN1, 0x123, false, {1}, counter_time(i)));
    Load(records);
    progress.onStep = [&](uint32_t steps) {
        if (steps == 10) engine.RequestStop();
    };
    PrintOutOptions csv;
    csv.csv = 1;
    EXPECT_EQ(RunPrintOut(engine, csv, target), 0);
    EXPECT_EQ(engine.lastResult().outcome, PrintOutOutcome::Stopped);
    EXPECT_EQ(engine.lastResult().lines, 10u);
    EXPECT_EQ(CrLfLines(read_file(dir / "report.txt")).size(), 11u) << "header and ten lines";
}

TEST_F(PrintOutRun, FailuresToCreateOrWriteTheReportAreReported) {
    Load({make_can(KIND_CAN1, 1, false, {}, 0)});
    engine.setReportPath(dir / "missing" / "r.txt");
    EXPECT_NE(RunPrintOut(engine, PrintOutOptions{}, target), 0);
    EXPECT_EQ(engine.lastResult().outcome, PrintOutOutcome::CannotCreate);
    EXPECT_EQ(engine.lastResult().error.code, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    engine.setReportPath("/dev/full");
    EXPECT_EQ(RunPrintOut(engine, PrintOutOptions{}, target),
              HRESULT_FROM_WIN32(win32::ERROR_DISK_FULL));
    EXPECT_EQ(engine.lastResult().outcome, PrintOutOutcome::WriteFailed);
}

TEST_F(PrintOutRun, ThePageLimitEndsARunLikeAStop) {
    std::vector<CAPTURE_RECORD> records(200, make_can(KIND_CAN1, 5, false, {}, 0));
    Load(records);
    engine.setOptions(PrintOutOptions{});
    ASSERT_EQ(engine.PrintOut(target, 2), 0);
    EXPECT_EQ(engine.lastResult().outcome, PrintOutOutcome::Stopped);
    EXPECT_EQ(CrLfLines(read_file(dir / "report.txt")).size(), 132u) << "two pages of 66 lines";
}

TEST(PrintOutCell, FormatsFrameListCellsFromTheViews) {
    TempDir dir;
    const std::vector<CAPTURE_RECORD> records{
        make_can(KIND_CAN1, 0x123, false, {0xAB}, counter_time(1000)),
        make_can(KIND_CAN2, 0x456, false, {}, counter_time(3000))};
    write_file(dir / "v.DT", make_capture_file(records));
    ASSERT_EQ(LoadCaptureFile(dir / "v.DT", kSlotView), 1);
    char out[kCellTextSize];
    PrintOutEngine.FormatCell(0, kColD0, out, false);
    EXPECT_STREQ(out, "AB");
    PrintOutEngine.FormatCell(1, kColTime, out, true);
    EXPECT_STREQ(out, "000.002.000");
    PrintOutEngine.FormatCell(0, kColTime, out, true);
    EXPECT_STREQ(out, "---.---.---");
    EXPECT_EQ(PrintOutEngine.FormatCell(2, kColCh, out, false), 0u);
    ReleaseCaptureImage(kSlotView);
}

} // namespace
} // namespace quibran
