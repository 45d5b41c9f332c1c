#include "capture/capture_file.h"

#include "setup/device_info_codec.h"
#include "setup/setup_blocks.h"
#include "support/capture_file_builder.h"
#include "support/record_builder.h"

#include <gtest/gtest.h>

namespace quibran {
namespace {

using namespace test;

std::vector<CAPTURE_RECORD> Records(int n) {
    std::vector<CAPTURE_RECORD> r;
    for (int i = 0; i < n; ++i)
        r.push_back(make_can(KIND_CAN1, 0x100 + i, false, {1}, i));
    return r;
}

// A device information block that differs from the defaults where a reader would show it.
DeviceInfoBlock MarkedBlock(uint8_t timeMode) {
    SetupMain m = DefaultSetupMain();
    m.idEntries.timeStampMode = timeMode;
    DeviceInfoBlock d = BuildDeviceInfoBlock(&m);
    d.device.firmwareVersion = 0x116000;
    return d;
}

struct WalkCase {
    const char* name;
    Bytes image;
    bool valid;
};

TEST(ValidateCaptureImage, AcceptsExactlyTheFilesWithADataChunk) {
    Bytes magicOnly;
    put_magic(magicOnly);
    Bytes noNul = make_capture_file(Records(1));
    noNul[15] = ' ';
    Bytes unknownThenData;
    put_magic(unknownThenData);
    put_chunk(unknownThenData, "XTRA", Bytes(13, 0xAB));
    put_chunk(unknownThenData, "MDCL", records_payload(Records(2)));
    Bytes overlongAfterData = make_capture_file(Records(1));
    put_text(overlongAfterData, "XTRA");
    put_u32_le(overlongAfterData, 100);
    put_zeros(overlongAfterData, 10);
    Bytes negative = make_capture_file(Records(1));
    put_text(negative, "XTRA");
    put_u32_le(negative, 0xFFFFFFF0u);
    Bytes trailing = make_capture_file(Records(1));
    put_zeros(trailing, 7);
    Bytes emptyData;
    put_magic(emptyData);
    put_chunk(emptyData, "MONC", {});
    Bytes dinfOnly;
    put_magic(dinfOnly);
    put_chunk(dinfOnly, "DINF", dinf_payload(MarkedBlock(4)));

    const WalkCase cases[] = {
        {"empty", {}, false},
        {"magic only", magicOnly, false},
        {"16th byte not NUL", noNul, false},
        {"unknown chunk skipped", unknownThenData, true},
        {"length beyond the end after a data chunk", overlongAfterData, false},
        {"negative length", negative, false},
        {"7 trailing bytes ignored", trailing, true},
        {"empty data chunk", emptyData, true},
        {"DINF without data", dinfOnly, false},
        {"MONC data", make_capture_file(Records(3), nullptr, "MONC"), true},
    };
    for (const auto& c : cases) {
        DeviceInfoChunk info = DefaultDeviceInfoChunk();
        EXPECT_EQ(ValidateCaptureImage(c.image, info), c.valid) << c.name;
    }
}

TEST(ValidateCaptureImage, TakesTheDecodedBlockOnlyForAValidFile) {
    const DeviceInfoBlock marked = MarkedBlock(5);
    DeviceInfoChunk current = DefaultDeviceInfoChunk();

    // DINF decoded, then the file fails: the current block must stay untouched.
    Bytes bad;
    put_magic(bad);
    put_chunk(bad, "DINF", dinf_payload(marked));
    put_text(bad, "MDCL");
    put_u32_le(bad, 64); // longer than what follows
    EXPECT_FALSE(ValidateCaptureImage(bad, current));
    EXPECT_EQ(current.body.device.firmwareVersion, 0u);
    EXPECT_EQ(current.body.setup.idEntries.timeStampMode, 0);

    EXPECT_TRUE(ValidateCaptureImage(make_capture_file(Records(1), &marked), current));
    EXPECT_EQ(current.body.device.firmwareVersion, 0x116000u);
    EXPECT_EQ(current.body.setup.idEntries.timeStampMode, 5);
    EXPECT_EQ(std::memcmp(current.header.tag, "DINF", 4), 0);
}

TEST(LoadCaptureFile, LoadsReleasesAndFailsWithoutKeepingTheImage) {
    TempDir dir;
    const DeviceInfoBlock marked = MarkedBlock(4);
    write_file(dir / "a.DT", make_capture_file(Records(10), &marked));
    Bytes magicOnly;
    put_magic(magicOnly);
    write_file(dir / "magic.DT", magicOnly);

    ASSERT_EQ(LoadCaptureFile(dir / "a.DT", kSlotView), 1);
    EXPECT_TRUE(ViewImage.owned);
    EXPECT_EQ(ViewRecordCount, 10u);
    EXPECT_EQ(ViewCaptureState.deviceInfo.setup.idEntries.timeStampMode, 4);
    ASSERT_EQ(LoadCaptureFile(dir / "a.DT", kSlotConversion), 1);
    EXPECT_TRUE(ConversionImage.owned);
    EXPECT_EQ(ConversionCapture.sequentialRecordCount(), 10u);

    ReleaseCaptureImage(kSlotConversion);
    EXPECT_FALSE(ConversionImage.owned);
    EXPECT_TRUE(ViewImage.owned);
    ASSERT_EQ(LoadCaptureFile(dir / "a.DT", kSlotConversion), 1);
    ReleaseCaptureImage(kSlotView1); // the view slot frees both
    EXPECT_FALSE(ViewImage.owned);
    EXPECT_FALSE(ConversionImage.owned);
    ReleaseCaptureImage(kSlotView); // nothing owned: nothing happens

    EXPECT_EQ(LoadCaptureFile(dir / "magic.DT", kSlotView), 0);
    EXPECT_FALSE(ViewImage.owned);
    EXPECT_EQ(ViewRecordCount, 0u);
    OsError why;
    EXPECT_EQ(ValidateCaptureFile(dir / "missing.DT", &why), 0);
    EXPECT_EQ(why.code, ENOENT);
}

TEST(CaptureHeader, IsTheFixedLayoutAndReadsBackLosslessly) {
    DeviceInfoChunk info = DefaultDeviceInfoChunk();
    info.body = MarkedBlock(5);
    const std::vector<uint8_t> h = BuildCaptureHeader(info, 3 * 32);
    ASSERT_EQ(h.size(), kCaptureHeaderSize);
    EXPECT_EQ(std::memcmp(h.data(), "ZEMBRIX DATA   \0", 16), 0);
    EXPECT_EQ(std::memcmp(h.data() + 16, "DINF", 4), 0);
    EXPECT_EQ(LoadLe32(h.data() + 20), 1752u);
    EXPECT_EQ(std::memcmp(h.data() + 24, &info.body, 1752), 0);
    EXPECT_EQ(std::memcmp(h.data() + 1776, "MDCL", 4), 0);
    EXPECT_EQ(LoadLe32(h.data() + 1780), 96u);

    Bytes file(h.begin(), h.end());
    for (const auto& r : Records(3))
        put_record(file, r);
    DeviceInfoChunk back = DefaultDeviceInfoChunk();
    ASSERT_TRUE(ValidateCaptureImage(file, back));
    EXPECT_EQ(std::memcmp(&back.body, &info.body, sizeof info.body), 0);
}

TEST(CaptureHeader, WritesOnlyForServedModelsAndReportsWriteFailures) {
    TempDir dir;
    const DeviceInfoChunk info = DefaultDeviceInfoChunk();
    struct Case {
        uint32_t model;
        size_t expected;
    };
    for (const Case c : {Case{0x20503, 2 * kCaptureHeaderSize},
                         Case{0x20903, 2 * kCaptureHeaderSize}, Case{0x10012, 0}, Case{0, 0}}) {
        const auto path = dir / "block.DT";
        auto opened = OutputFile::Open(path, OutputFile::Mode::Replace);
        auto& file = std::get<OutputFile>(opened);
        EXPECT_EQ(WriteHeaderPlaceholder(file, c.model), S_OK);
        EXPECT_EQ(WriteCaptureHeader(file, 0, c.model, info), S_OK);
        ASSERT_FALSE(file.close());
        EXPECT_EQ(std::filesystem::file_size(path), c.expected) << std::hex << c.model;
    }
    // A full disk is reported as the folded Win32 error.
    auto full = OutputFile::Open("/dev/full", OutputFile::Mode::Replace);
    if (auto* f = std::get_if<OutputFile>(&full)) {
        EXPECT_EQ(WriteHeaderPlaceholder(*f, 0x20503), HRESULT_FROM_WIN32(win32::ERROR_DISK_FULL));
        EXPECT_EQ(WriteCaptureHeader(*f, 0, 0x20503, info),
                  HRESULT_FROM_WIN32(win32::ERROR_DISK_FULL));
    }
}

} // namespace
} // namespace quibran
