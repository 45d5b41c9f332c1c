#include "convert/report_header.h"

#include "setup/device_info_codec.h"
#include "setup/setup_defaults.h"

#include <gtest/gtest.h>

namespace quibran {
namespace {

std::tm At(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(ReportBanner, PutsTheDateBeforeTheSecondBracket) {
    EXPECT_EQ(ReportBanner(At(2024, 1, 5, 9, 3, 7)), "*=[ZXDATCNV]=====[2024-01-05 9:03:07]=*\n");
    EXPECT_EQ(ReportBanner(At(2026, 12, 31, 23, 59, 58)),
              "*=[ZXDATCNV]====[2026-12-31 23:59:58]=*\n");
    EXPECT_EQ(ReportBanner(At(2026, 12, 31, 0, 0, 0)).size(), 40u);
}

DeviceInfoBlock WithChannels(uint8_t p1, uint8_t p2) {
    SetupMain m = DefaultSetupMain();
    m.protocol.protocol.protocol[0] = p1;
    m.protocol.protocol.protocol[1] = p2;
    return BuildDeviceInfoBlock(&m);
}

TEST(ReportSetupBox, CanPresetsCustomTimingAndLin) {
    DeviceInfoBlock d = WithChannels(kProtocolCanHighSpeed, kProtocolLin);
    d.setup.channels.can.channel[0].baudChoice = 7;
    EXPECT_EQ(ReportSetupBox(d, 1, FourCc("MDCL")), "*  CH1 PROTOCOL: CAN                  *\n"
                                                    "*      BAUDRATE:500k                  *\n");
    EXPECT_EQ(ReportSetupBox(d, 2, FourCc("MDCL")), "*  CH2 PROTOCOL: LIN                  *\n"
                                                    "*      BAUDRATE:9600                  *\n");
    // Data that came as "MONC" shows every channel as CAN.
    EXPECT_EQ(ReportSetupBox(d, 2, FourCc("MONC")).substr(0, 40),
              "*  CH2 PROTOCOL: CAN                  *\n");

    CanChannelSetup& c = d.setup.channels.can.channel[0];
    c.baudChoice = 0;
    c.baseClock = 15000000;
    EXPECT_EQ(ReportSetupBox(d, 1, FourCc("MDCL")), "*  CH1 PROTOCOL: CAN                  *\n"
                                                    "*      BAUDRATE:125k                  *\n"
                                                    "*        BASEFREQ:1.5M                *\n"
                                                    "*        PTS     :5                   *\n"
                                                    "*        PBS1    :3                   *\n"
                                                    "*        PBS2    :3                   *\n"
                                                    "*        SJW     :1                   *\n");
}

TEST(ReportSetupBox, ATimingWithoutARateShowsDashes) {
    DeviceInfoBlock d = WithChannels(kProtocolCanLowSpeed, kProtocolCanLowSpeed);
    CanChannelSetup& c = d.setup.channels.can.channel[1];
    struct Case {
        int8_t pts, pbs1, pbs2;
        uint32_t clock;
        const char* rate;
    };
    for (const Case k : {Case{-1, 0, 0, 15000000, "------"}, Case{-5, -3, -3, 15000000, "------"},
                         Case{1, 2, 2, 120000000, "------"}, Case{5, 3, 3, 0, "--    "}}) {
        c.baudChoice = 0;
        c.pts = k.pts;
        c.pbs1 = k.pbs1;
        c.pbs2 = k.pbs2;
        c.baseClock = k.clock;
        const std::string box = ReportSetupBox(d, 2, FourCc("MDCL"));
        EXPECT_NE(box.find(std::string("BAUDRATE:") + k.rate), std::string::npos) << box;
    }
    c.baudChoice = 12; // never stored by the editor
    EXPECT_NE(ReportSetupBox(d, 2, FourCc("MDCL")).find("BAUDRATE:------"), std::string::npos);
}

} // namespace
} // namespace quibran
