#include "convert/obd_report.h"

#include "capture/capture_file.h"
#include "convert/print_out.h"
#include "setup/device_info_codec.h"
#include "setup/setup_defaults.h"
#include "support/capture_file_builder.h"
#include "support/record_builder.h"
#include "support/recording_ui_host.h"
#include "support/test_strings.h"

#include <gtest/gtest.h>

namespace quibran {
namespace {

using namespace test;

// An 8-byte CAN frame padded with 0xAA, as ECUs send them.
CAPTURE_RECORD Frame(uint8_t kind, uint32_t id, bool extended, std::vector<uint8_t> bytes,
                     uint32_t time) {
    bytes.resize(8, 0xAA);
    CAPTURE_RECORD r = make_can(kind, id, extended, {}, time);
    r.cCount = 8;
    r.bFrame = static_cast<uint8_t>((extended ? 0x80 : 0) | 8);
    for (size_t i = 0; i < 8; ++i)
        r.abData[i] = bytes[i];
    return r;
}

std::vector<std::string> CrLfLines(const Bytes& b) {
    const std::string text(b.begin(), b.end());
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

class ObdRun : public ::testing::Test {
protected:
    std::vector<std::string> Run(const std::vector<CAPTURE_RECORD>& records, bool csv,
                                 uint8_t function = kFunctionOnline, uint8_t channel = 1) {
        SetupMain m = DefaultSetupMain();
        m.idEntries.timeStampMode = 3;
        m.functionSelect.function = function;
        const DeviceInfoBlock info = BuildDeviceInfoBlock(&m);
        write_file(dir / "obd.DT", make_capture_file(records, &info));
        EXPECT_EQ(LoadCaptureFileInto(dir / "obd.DT", image, capture, false), 1);
        PrintOutOptions o;
        o.obd = 1;
        o.csv = csv;
        o.channel = channel;
        engine.setReportPath(dir / "obd.txt");
        engine.setStrings(&EnglishStrings());
        engine.setClock([] { return std::tm{7, 3, 9, 5, 0, 124, 0, 0, 0, 0, nullptr}; });
        EXPECT_EQ(RunPrintOut(engine, o, PrintOutTarget{nullptr, &ui, {}}), 0);
        return CrLfLines(read_file(dir / "obd.txt"));
    }

    TempDir dir;
    CaptureState states[2];
    CCapture capture{states[0], states[1]};
    CaptureImage image;
    CPrintOutCaptureDataCanFrame engine{capture};
    RecordingUiHost ui;
};

const std::string kInputs =
    " 0000 " + std::string("   0.0       ") + "   0.0       " + "   0.0       " + "   0.0       ";

std::string Row(const std::string& sid, const std::string& pid, const std::string& name,
                const std::string& value) {
    auto pad = [](std::string s, size_t n) {
        s.resize(std::max(s.size(), n), ' ');
        return s;
    };
    return pad(sid, 21) + pad(pid, 23) + pad(name, 13) + pad(value, 32);
}

TEST_F(ObdRun, RequestAndResponseBlocksInTextForm) {
    const auto lines =
        Run({Frame(KIND_CAN1, 0x7DF, false, {0x02, 0x01, 0x0D}, counter_time(1234567)),
             Frame(KIND_CAN2, 0x7E8, false, {0x03, 0x41, 0x0D, 0x32}, 0),
             Frame(KIND_CAN1, 0x7E8, false, {0x03, 0x41, 0x0D, 0x32}, counter_time(1240000))},
            false);
    ASSERT_EQ(lines.size(), 1u + 3 + 1 + 1 + 4) << "banner, one box, end, blank, header, 4 rows";
    EXPECT_EQ(lines[1], "*  CH1 PROTOCOL: CAN                  *");
    EXPECT_EQ(lines[5], kObdTextColumnHeader);
    EXPECT_EQ(lines[6], "001.234567      7DF  REQ  ALL     2  " +
                            Row("Get Current Data", "", "", " ") + kInputs);
    EXPECT_EQ(lines[7], std::string(37, ' ') + Row("", "Vehicle Speed", "", " "));
    EXPECT_EQ(lines[8], "001.240000      7E8  RES   01     3  " +
                            Row("Get Current Data", "", "", " ") + kInputs);
    EXPECT_EQ(lines[9], std::string(37, ' ') + Row("", "Vehicle Speed", "VSS", "50 km/h"));
}

TEST_F(ObdRun, CsvFormAndErrorRows) {
    CAPTURE_RECORD shortFrame = Frame(KIND_CAN1, 0x7E8, false, {0x03, 0x41, 0x0D}, counter_time(5));
    shortFrame.cCount = 7;
    shortFrame.bFrame = 7;
    const auto lines = Run(
        {Frame(KIND_CAN1, 0x18DAF110, true, {0x03, 0x41, 0x0D, 0x32}, counter_time(2)), shortFrame,
         Frame(KIND_CAN1, 0x7E8, false, {0x08}, counter_time(9)), make_record(KIND_LOSTDATA)},
        true);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], kObdCsvColumnHeader);
    EXPECT_EQ(lines[1], "000.000.002,18DAF110,RES,10,3,Get Current Data,,,,,0000,   0.0,   0.0,   "
                        "0.0,   0.0,");
    EXPECT_EQ(lines[2], ",,,,,,Vehicle Speed,VSS,50,km/h,0000,   0.0,   0.0,   0.0,   0.0,");
    EXPECT_EQ(lines[3], "000.000.005,7E8,,,,OBD/CAN DLC Error,,ERR_DUMP,03 41 0d aa aa aa aa ");
    EXPECT_EQ(lines[4], "000.000.009,7E8,,,,ISO-TP Type Error,,ERR_DUMP,08 aa aa aa aa aa aa aa ");
    EXPECT_EQ(lines[5], "00:00:000,,,,,Lost Data,,,") << "a time word of 0 reads as a clock";
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(ObdRun, ADisplacedMessageEndsWithTheLengthError) {
    const auto lines =
        Run({Frame(KIND_CAN1, 0x7E8, false, {0x10, 0x14, 0x49, 0x02, 0x01, 'W', 'D', 'B'},
                   counter_time(100)),
             Frame(KIND_CAN1, 0x7E8, false, {0x03, 0x41, 0x0D, 0x32}, counter_time(200))},
            true, kFunctionAnalog);
    ASSERT_EQ(ui.boxes.size(), 1u) << "the ANALOG warning";
    EXPECT_EQ(ui.boxes[0].captionId, 520u);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1].rfind("000.000.100,7E8,RES,01,20,Get Vehicle Info.", 0), 0u) << lines[1];
    size_t lengthError = 0, response = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == ",,,,,Message Length Error,,,,") lengthError = i;
        if (lines[i].rfind("000.000.200,7E8,RES,01,3,Get Current Data", 0) == 0) response = i;
    }
    EXPECT_GT(lengthError, 1u);
    EXPECT_GT(response, lengthError) << "the displaced message comes first";
    EXPECT_EQ(lines.back(), ",,,,,,Vehicle Speed,VSS,50,km/h,0000,   0.0,   0.0,   0.0,   0.0,");
}

} // namespace
} // namespace quibran
