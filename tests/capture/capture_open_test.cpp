#include "capture/capture_open.h"

#include "capture/capture_file.h"
#include "setup/device_info_codec.h"
#include "setup/setup_blocks.h"
#include "support/capture_file_builder.h"
#include "support/record_builder.h"
#include "support/recording_ui_host.h"
#include "support/test_strings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quibran {
namespace {

using namespace test;

class CaptureOpen : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(data);
        CurrentDeviceInfo = DefaultDeviceInfoChunk();
        ReleaseCaptureImage(kSlotView);
    }

    Bytes Capture(int records, uint32_t firmware) {
        std::vector<CAPTURE_RECORD> r(records, make_can(KIND_CAN2, 0x7E8, false, {2, 0x41, 0}));
        DeviceInfoBlock d = BuildDeviceInfoBlock(nullptr);
        d.device.firmwareVersion = firmware;
        return make_capture_file(r, &d);
    }

    TempDir dir;
    std::filesystem::path data = dir / "data";
    RecordingUiHost ui;
    CaptureFileHost host{ui, WindowRef{}, EnglishStrings(), data};
};

TEST_F(CaptureOpen, OpensIntoTheViewsAndMirrorsTheWorkingCopy) {
    const Bytes file = Capture(10, 0x116000);
    write_file(dir / "00000012.DT", file);
    const OpenedCapture opened = OpenCaptureIntoView(dir / "00000012.DT", host);
    EXPECT_TRUE(opened.opened);
    EXPECT_EQ(opened.blockNumber, 12);
    EXPECT_FALSE(opened.workingCopyFailed);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ViewRecordCount, 10u);
    EXPECT_EQ(CurrentDeviceInfo.body.device.firmwareVersion, 0x116000u);
    EXPECT_EQ(read_file(data / kWorkingCopyName), file);

    write_file(dir / "trip.DT", Capture(1, 0x117000));
    EXPECT_EQ(OpenCaptureIntoView(dir / "trip.DT", host).blockNumber, -1);
}

TEST_F(CaptureOpen, ANonCaptureFileShowsMessage9036AndChangesNothingElse) {
    write_file(dir / "good.DT", Capture(3, 0x116000));
    ASSERT_TRUE(OpenCaptureIntoView(dir / "good.DT", host).opened);
    const Bytes workingCopy = read_file(data / kWorkingCopyName);
    Bytes magicOnly;
    put_magic(magicOnly);
    write_file(dir / "bad.DT", magicOnly);

    for (const char* name : {"bad.DT", "missing.DT"}) {
        ui.boxes.clear();
        const OpenedCapture opened = OpenCaptureIntoView(dir / name, host);
        EXPECT_FALSE(opened.opened) << name;
        ASSERT_EQ(ui.boxes.size(), 1u) << name;
        EXPECT_EQ(ui.boxes[0].captionId, 9034u);
        EXPECT_EQ(ui.boxes[0].text, EnglishStrings().get(9036));
        EXPECT_EQ(ui.boxes[0].icon, MessageIcon::Error);
        EXPECT_EQ(ViewRecordCount, 0u) << "the views show an empty capture";
        EXPECT_EQ(CurrentDeviceInfo.body.device.firmwareVersion, 0x116000u);
        EXPECT_EQ(read_file(data / kWorkingCopyName), workingCopy);
    }
}

TEST_F(CaptureOpen, AWorkingCopyThatCannotBeWrittenWarnsButKeepsTheCaptureOpen) {
    write_file(dir / "a.DT", Capture(2, 0));
    host.dataFolder = dir / "no-such-folder";
    const OpenedCapture opened = OpenCaptureIntoView(dir / "a.DT", host);
    EXPECT_TRUE(opened.opened);
    EXPECT_TRUE(opened.workingCopyFailed);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].captionId, 20057u);
    EXPECT_EQ(ui.boxes[0].text, "SaveError");
    EXPECT_EQ(ui.boxes[0].icon, MessageIcon::Warning);
    EXPECT_EQ(ViewRecordCount, 2u);
}

TEST_F(CaptureOpen, SaveCopiesTheWorkingCopyAndAFailedSaveKeepsTheOldFile) {
    const Bytes file = Capture(4, 0x116000);
    write_file(dir / "src.DT", file);
    ASSERT_TRUE(OpenCaptureIntoView(dir / "src.DT", host).opened);

    write_file(dir / "out.DT", Bytes{1, 2, 3});
    EXPECT_TRUE(SaveCaptureAs(dir / "out.DT", host));
    EXPECT_EQ(read_file(dir / "out.DT"), file);

    // No working copy: the save fails, says so, and the target keeps its bytes.
    std::filesystem::remove(data / kWorkingCopyName);
    write_file(dir / "keep.DT", Bytes{9, 9});
    EXPECT_FALSE(SaveCaptureAs(dir / "keep.DT", host));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "SaveError");
    EXPECT_EQ(read_file(dir / "keep.DT"), (Bytes{9, 9}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator{}),
              4)
        << "data/, src.DT, out.DT, keep.DT and no temporary file";
}

} // namespace
} // namespace quibran
