#include "setup/setup_summary.h"

#include "setup/device_info_codec.h"
#include "setup/setup_defaults.h"
#include "support/test_strings.h"

#include <cstring>
#include <gtest/gtest.h>

namespace quibran {
namespace {

using Lines = std::vector<std::string>;

Lines CanLines(const CanChannelSetup& r, uint8_t protocol = kProtocolCanHighSpeed) {
    Lines l;
    AppendCanChannelLines(l, 1, protocol, r);
    return l;
}

CanChannelSetup Custom(uint32_t clock, int8_t pts, int8_t pbs1, int8_t pbs2, int8_t sjw) {
    CanChannelSetup r = Defaulted<CanChannelSetup>();
    r.baudChoice = 0;
    r.baseClock = clock;
    r.pts = pts;
    r.pbs1 = pbs1;
    r.pbs2 = pbs2;
    r.sjw = sjw;
    return r;
}

TEST(SetupSummary, ABlockBuiltWithoutASetupShowsTheAbsentValues) {
    const auto& s = test::EnglishStrings();
    const DeviceInfoBlock d = BuildDeviceInfoBlock(nullptr);
    const Lines channel{"Baudrate: --    ", " (Base clock: --     PTS: 0 PBS1: 0 PBS2: 0 SJW: 0)",
                        "Sampling: Once", "ID Filter: Off"};
    Lines expected{"Model: " + s.get(140),         "Version: " + s.get(139),
                   "Serial number: " + s.get(139), "Start time: " + s.get(139),
                   "Stop time: " + s.get(139),     "---------------------------------------",
                   "Function: " + s.get(119),      "Ch1 Protocol: CAN(Low speed)"};
    expected.insert(expected.end(), channel.begin(), channel.end());
    expected.push_back("Ch2 Protocol: CAN(Low speed)");
    expected.insert(expected.end(), channel.begin(), channel.end());
    EXPECT_EQ(SetupSummaryLines(d, s), expected);
}

TEST(SetupSummary, DeviceLinesByModelVersionSerialAndTimes) {
    const auto& s = test::EnglishStrings();
    DeviceInfoBlock d = BuildDeviceInfoBlock(nullptr);
    d.device.modelType = kModelZx7100A;
    d.device.firmwareVersion = 0x116000;
    std::memcpy(d.device.serialNumber, "ZX7A-001234", 12);
    d.device.start = {5, 4, 3, 2, 1, 2026};
    d.device.stop = {59, 58, 23, 31, 12, 2026};
    d.setup.functionSelect.function = kFunctionAnalog;
    Lines l = SetupSummaryLines(d, s);
    ASSERT_GE(l.size(), 7u);
    EXPECT_EQ(l[0], "Model: ZX-7100A + KB-54");
    EXPECT_EQ(l[1], "Version: 1.16");
    EXPECT_EQ(l[2], "Serial number: ZX7A-001234");
    EXPECT_EQ(l[3], "Start time: 2026/01/02 03:04:05");
    EXPECT_EQ(l[4], "Stop time: 2026/12/31 23:58:59");
    EXPECT_EQ(l[6], "Function: ANALOG");

    // Other models: no version line; model 0 is absent, an unlisted code unknown.
    struct Case {
        uint32_t model;
        std::string line0;
        std::string line1;
    };
    for (const Case& c : {Case{0, "Model: " + s.get(139), "Serial number: ZX7A-001234"},
                          Case{0x10012, "Model: " + s.get(119), "Serial number: ZX7A-001234"}}) {
        d.device.modelType = c.model;
        l = SetupSummaryLines(d, s);
        EXPECT_EQ(l[0], c.line0);
        EXPECT_EQ(l[1], c.line1);
    }
    // A serial number that fills all 16 bytes without a NUL stops at the field's end.
    std::memset(d.device.serialNumber, 'A', 16);
    EXPECT_EQ(SetupSummaryLines(d, s)[1], "Serial number: " + std::string(16, 'A'));
}

TEST(SetupSummary, CanBaudLinesForPresetsAndCustomTiming) {
    struct Case {
        CanChannelSetup r;
        Lines baud;
    };
    CanChannelSetup preset = Defaulted<CanChannelSetup>();
    preset.baudChoice = 3;
    const Case cases[] = {
        {preset, {"Baudrate: 83.3k "}},
        {Custom(15000000, 5, 3, 3, 1),
         {"Baudrate: 125k  ", " (Base clock: 1.5M   PTS: 5 PBS1: 3 PBS2: 3 SJW: 1)"}},
        // 1 MHz / 12 quanta = 83,333 bit/s; 400 kHz / 12 = 33,333 bit/s.
        {Custom(10000000, 5, 3, 3, 1),
         {"Baudrate: 83.33k", " (Base clock: 1M     PTS: 5 PBS1: 3 PBS2: 3 SJW: 1)"}},
        {Custom(4000000, 5, 3, 3, 1),
         {"Baudrate: 33.33k", " (Base clock: 400k   PTS: 5 PBS1: 3 PBS2: 3 SJW: 1)"}},
        // 120 MHz over 8 quanta is 1.5 Mbit/s: out of range.
        {Custom(120000000, 1, 3, 3, 1),
         {"Baudrate: ------", " (Base clock: 12M    PTS: 1 PBS1: 3 PBS2: 3 SJW: 1)"}},
        // Quanta that add up to zero or less give no rate and no division.
        {Custom(15000000, -1, 0, 0, 1),
         {"Baudrate: ------", " (Base clock: 1.5M   PTS: -1 PBS1: 0 PBS2: 0 SJW: 1)"}},
        {Custom(15000000, -100, -100, 0, 1),
         {"Baudrate: ------", " (Base clock: 1.5M   PTS: -100 PBS1: -100 PBS2: 0 SJW: 1)"}},
    };
    for (const auto& c : cases) {
        Lines l = CanLines(c.r);
        ASSERT_GE(l.size(), 1 + c.baud.size());
        EXPECT_EQ(Lines(l.begin() + 1, l.begin() + 1 + c.baud.size()), c.baud) << c.baud[0];
    }
}

TEST(SetupSummary, CanFilterLines) {
    CanChannelSetup r = Defaulted<CanChannelSetup>();
    r.sampling = 1;
    r.filters[0].pass = {16, 0, {}, 0xF0F, 0x123};
    r.filters[1].pass = {16, 1, {}, 0xFFFFFF00, 0x18DAF100};
    r.filters[4].cut = {16, 1, {}, 0, 0xFFFFFFFF};
    r.acceptance[0] = {0x1F, 0x05, {}};
    r.acceptance[3] = {0xFF, 0xA5, {}};
    struct Case {
        uint8_t mode;
        uint8_t acceptanceOn;
        Lines tail; // from the sampling line on
    };
    const std::string std0 = "0x---      ";
    const std::string ext0 = "0x-------- ";
    const Lines pass{"Pass1-4: 0x1*3      0x18DAF1** " + std0 + std0,
                     "Pass5-8: " + std0 + std0 + std0 + std0};
    const Lines cut{"Cut1-4 : " + std0 + std0 + std0 + std0,
                    "Cut5-8 : " + ext0 + std0 + std0 + std0};
    const std::string acceptance = "Acceptance: ID28-0=00101 ******** ******** 10100101 ";
    auto join = [](Lines a, const Lines& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {0, 0, {"Sampling: 3Times", "ID Filter: Off"}},
        {0, 1, {"Sampling: 3Times", "ID Filter: Acceptance", acceptance}},
        {1, 0, join({"Sampling: 3Times", "ID Filter: Pass"}, pass)},
        {2, 0, join({"Sampling: 3Times", "ID Filter: Cut"}, cut)},
        {3, 0, join(join({"Sampling: 3Times", "ID Filter: Pass&Cut"}, pass), cut)},
        {4, 1, {"Sampling: 3Times", "ID Filter: Acceptance", acceptance}},
        {7, 1, join(join({"Sampling: 3Times", "ID Filter: All filter on", acceptance}, pass), cut)},
        {7, 0, join(join({"Sampling: 3Times", "ID Filter: Off"}, pass), cut)},
    };
    for (const auto& c : cases) {
        r.filterMode = c.mode;
        r.acceptanceOn = c.acceptanceOn;
        Lines l = CanLines(r);
        ASSERT_GE(l.size(), 2u);
        EXPECT_EQ(Lines(l.begin() + 2, l.end()), c.tail)
            << int(c.mode) << "/" << int(c.acceptanceOn);
    }
}

TEST(SetupSummary, LinLinesByFrameEndMode) {
    LinChannelSetup r = Defaulted<LinChannelSetup>();
    r.idFilterMask = 0x30;
    r.idFilterValue = 0x10;
    Lines l;
    AppendLinChannelLines(l, 2, r);
    EXPECT_EQ(l, (Lines{"Ch2 Protocol: LIN", "Baudrate: 9600  ", "ID Filter: ID5-0=01**** ",
                        "Frame End: Time(    6ms)", "Checksum: Classic"}));

    r.baud = 104170; // 10417 bit/s
    r.checksum = 1;
    r.frameEndTime = 123456;
    l.clear();
    AppendLinChannelLines(l, 1, r);
    EXPECT_EQ(l[1], "Baudrate: 10417 ");
    EXPECT_EQ(l[3], "Frame End: Time(23456ms)");
    EXPECT_EQ(l[4], "Checksum: Enhanced");

    r.frameEndMode = 1;
    r.idTable[0x21].checksum = 1;
    r.idTable[0x3F].dataLength = 5;
    l.clear();
    AppendLinChannelLines(l, 1, r);
    EXPECT_EQ(Lines(l.begin() + 3, l.end()),
              (Lines{"ID00-0F  DLC:2222222222222222 Checksum: CCCCCCCCCCCCCCCC",
                     "ID10-1F  DLC:2222222222222222 Checksum: CCCCCCCCCCCCCCCC",
                     "ID20-2F  DLC:4444444444444444 Checksum: CECCCCCCCCCCCCCC",
                     "ID30-3F  DLC:8888888888888885 Checksum: CCCCCCCCCCCCCCCC"}));
}

TEST(SetupSummary, ChannelsFollowTheirProtocols) {
    SetupMain m = DefaultSetupMain();
    m.protocol.protocol.protocol[0] = kProtocolLin;
    m.protocol.protocol.protocol[1] = 7; // no lines
    const Lines l = SetupSummaryLines(BuildDeviceInfoBlock(&m), test::EnglishStrings());
    ASSERT_EQ(l.size(), 12u);
    EXPECT_EQ(l[6], "Function: ONLINE");
    EXPECT_EQ(l[7], "Ch1 Protocol: LIN");
    EXPECT_EQ(l[11], "Checksum: Classic");
    EXPECT_EQ(JoinLines({"a", "b"}, "\r\n"), "a\r\nb\r\n");
}

} // namespace
} // namespace quibran
