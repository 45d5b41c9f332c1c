// zxdatcnv setup: the setup summary of a setup file, and the files it refuses.
#include "setup/device_info_codec.h"
#include "setup/setup_summary.h"
#include "support/capture_file_builder.h"
#include "support/record_builder.h"
#include "support/run_program.h"
#include "support/setup_file_builder.h"
#include "support/test_strings.h"

#include <gtest/gtest.h>

namespace quibran {
namespace {

using namespace test;

const std::string kProgram = QUIBRAN_ZXDATCNV;

// Channel 1 CAN high speed with custom timing, channel 2 LIN at 9600 bit/s ending frames by
// time; the frame tables are scrambled, which the summary must not care about.
SetupWorkingCopies CanAndLinSetup() {
    SetupWorkingCopies w = scrambled_working_copies(9);
    SetupMain& m = w.main;
    m = DefaultSetupMain();
    m.functionSelect.function = kFunctionAnalog;
    m.protocol.protocol.protocol[0] = kProtocolCanHighSpeed;
    m.protocol.protocol.protocol[1] = kProtocolLin;
    CanChannelSetup& can = m.channels.can.channel[0];
    can.baudChoice = 0;
    can.baseClock = 15000000;
    can.pts = 5;
    can.pbs1 = 3;
    can.pbs2 = 3;
    can.sjw = 1;
    can.sampling = 1;
    can.filterMode = 1;
    can.filters[0].pass.format = 1;
    can.filters[0].pass.mask = 0xFFFFFFFF;
    can.filters[0].pass.value = 0x18DAF110;
    LinChannelSetup& lin = m.channels.lin.channel[1];
    lin.baud = 96000;
    lin.frameEndMode = 0;
    lin.frameEndTime = 6;
    lin.checksum = 0;
    return w;
}

TEST(ZxdatcnvSetup, PrintsTheSetupSummaryOfEitherExtension) {
    TempDir dir;
    const SetupWorkingCopies w = CanAndLinSetup();
    const Bytes file = SetupFileParts(w).bytes();
    const DeviceInfoBlock info = BuildDeviceInfoBlock(&w.main);
    const std::string expected = JoinLines(SetupSummaryLines(info, EnglishStrings()), "\n");
    for (const char* name : {"bench.ST", "bench.SU"}) {
        SCOPED_TRACE(name);
        write_file(dir / name, file);
        const auto r = RunProgram(kProgram, {"setup", (dir / name).string()}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_EQ(r.out, expected);
    }
    // The text pinned: no analyzer in a setup file, the channels as the setup gives them.
    EXPECT_EQ(expected, "Model: ZX-7100 + KB-54\n"
                        "Version: (none)\n"
                        "Serial number: (none)\n"
                        "Start time: (none)\n"
                        "Stop time: (none)\n"
                        "---------------------------------------\n"
                        "Function: ANALOG\n"
                        "Ch1 Protocol: CAN(High speed)\n"
                        "Baudrate: 125k  \n"
                        " (Base clock: 1.5M   PTS: 5 PBS1: 3 PBS2: 3 SJW: 1)\n"
                        "Sampling: 3Times\n"
                        "ID Filter: Pass\n"
                        "Pass1-4: 0x18DAF110 0x---      0x---      0x---      \n"
                        "Pass5-8: 0x---      0x---      0x---      0x---      \n"
                        "Ch2 Protocol: LIN\n"
                        "Baudrate: 9600  \n"
                        "ID Filter: ID5-0=****** \n"
                        "Frame End: Time(    6ms)\n"
                        "Checksum: Classic\n");
}

TEST(ZxdatcnvSetup, FilesThatAreNotSetupFilesExitWith2AndSayWhy) {
    TempDir dir;
    const SetupFileParts good(DefaultWorkingCopies());
    SetupFileParts noNul = good;
    noNul.signature.back() = ' ';
    const Bytes whole = good.bytes();
    write_file(dir / "nonul.SU", noNul.bytes());
    write_file(dir / "cut.SU", Bytes(whole.begin(), whole.begin() + 16 + 3276));
    write_file(dir / "capture.DT", make_capture_file({make_record(KIND_CAN1)}));
    std::filesystem::create_directory(dir / "folder.SU");
    const std::string notSetup = EnglishStrings().get(9036);

    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"setup", (dir / "nonul.SU").string()}, 2, (dir / "nonul.SU").string() + ": " + notSetup},
        {{"setup", (dir / "cut.SU").string()}, 2, (dir / "cut.SU").string() + ": " + notSetup},
        {{"setup", (dir / "capture.DT").string()},
         2,
         (dir / "capture.DT").string() + ": " + notSetup},
        {{"setup", (dir / "none.SU").string()},
         2,
         (dir / "none.SU").string() + ": cannot open: No such file or directory"},
        {{"setup", (dir / "folder.SU").string()},
         2,
         (dir / "folder.SU").string() + ": cannot read: Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto r = RunProgram(kProgram, c.args, dir);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "zxdatcnv: " + c.err + "\n");
        EXPECT_TRUE(r.out.empty()) << r.out;
    }

    const auto usage = RunProgram(kProgram, {"setup"}, dir);
    EXPECT_EQ(usage.status, 64);
    EXPECT_NE(usage.err.find("FILE"), std::string::npos) << usage.err;
}

TEST(ZxdatcnvSetup, TheHelpListsTheCommand) {
    TempDir dir;
    const auto r = RunProgram(kProgram, {"--help"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  setup "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("setup files (*.ST, *.SU)"), std::string::npos) << r.out;
}

} // namespace
} // namespace quibran
