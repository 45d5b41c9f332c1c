#include "capture/capture_cursor.h"

#include "setup/device_info_codec.h"
#include "setup/setup_defaults.h"
#include "support/capture_file_builder.h"
#include "support/record_builder.h"

#include <gtest/gtest.h>
#include <thread>

namespace quibran {
namespace {

using namespace test;

// A cursor of its own for each test, so that no test sees another's state.
struct Fixture {
    CaptureState view;
    CaptureState sequential;
    uint32_t published = 12345;
    CCapture cursor{view, sequential, &published};
};

std::vector<CAPTURE_RECORD> Numbered(int n) {
    std::vector<CAPTURE_RECORD> r;
    for (int i = 0; i < n; ++i)
        r.push_back(make_can(KIND_CAN1, i, true, {}, i));
    return r;
}

uint32_t IdAt(const uint8_t* p) {
    return RecordAt(p).dwId;
}

TEST(CaptureCursor, IndexPositioningClampsAndPublishesTheCount) {
    const Bytes file = make_capture_file(Numbered(10));
    Fixture f;
    ASSERT_EQ(f.cursor.LoadView(file.data(), file.size()), 1);
    EXPECT_EQ(f.published, 10u);
    struct Case {
        int64_t index;
        uint32_t id;
    };
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{9, 9}, Case{1000, 9}, Case{-5, 0}}) {
        f.cursor.SetViewIndex(c.index);
        EXPECT_EQ(IdAt(f.view.current), c.id) << c.index;
    }
    f.cursor.SetViewIndex(2);
    EXPECT_EQ(IdAt(f.cursor.viewRecord(3)), 5u);
}

TEST(CaptureCursor, WalksFromTheCurrentRecordToTheEnd) {
    const Bytes file = make_capture_file(Numbered(10));
    Fixture f;
    ASSERT_EQ(f.cursor.LoadSequential(file.data(), file.size()), 1);
    f.cursor.SetSequentialIndex(7);
    std::vector<uint32_t> seen;
    const uint8_t* pos = f.sequential.current;
    do
        seen.push_back(IdAt(pos));
    while (f.cursor.NextIfAny(pos));
    EXPECT_EQ(seen, (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_EQ(f.published, 12345u) << "the conversion slot publishes no count";
}

TEST(CaptureCursor, RoundsTheDataChunkDownAndTakesTheLastDataChunk) {
    Bytes file;
    put_magic(file);
    Bytes first = records_payload(Numbered(5));
    put_chunk(file, "MONC", first);
    Bytes second = records_payload(Numbered(2));
    second.resize(70, 0xEE); // 2 records and 6 bytes that are never read
    put_chunk(file, "MDCL", second);
    Fixture f;
    ASSERT_EQ(f.cursor.LoadSequential(file.data(), file.size()), 1);
    EXPECT_EQ(f.cursor.sequentialRecordCount(), 2u);
    EXPECT_EQ(f.cursor.sequential().dataTag, FourCc("MDCL"));
    const uint8_t* pos = f.sequential.current;
    EXPECT_EQ(f.cursor.NextIfAny(pos), 1);
    EXPECT_EQ(f.cursor.NextIfAny(pos), 0);
    EXPECT_EQ(pos + 32, f.cursor.sequential().areaEnd);
}

TEST(CaptureCursor, EmptyDataChunkLoadsWithNothingToWalk) {
    Bytes file;
    put_magic(file);
    put_chunk(file, "MDCL", {});
    Fixture f;
    ASSERT_EQ(f.cursor.LoadView(file.data(), file.size()), 1);
    EXPECT_EQ(f.published, 0u);
    EXPECT_EQ(f.view.current, f.view.start);
    ASSERT_EQ(f.cursor.LoadSequential(file.data(), file.size()), 1);
    const uint8_t* pos = f.sequential.current;
    EXPECT_EQ(f.cursor.NextIfAny(pos), 0);
}

TEST(CaptureCursor, FailedLoadLeavesNothingLoaded) {
    Bytes magicOnly;
    put_magic(magicOnly);
    const Bytes good = make_capture_file(Numbered(3));
    Fixture f;
    ASSERT_EQ(f.cursor.LoadView(good.data(), good.size()), 1);
    EXPECT_EQ(f.cursor.LoadView(magicOnly.data(), magicOnly.size()), 0);
    EXPECT_EQ(f.cursor.view().areaStart, nullptr);
    EXPECT_EQ(f.cursor.viewRecordCount(), 0u);
    EXPECT_EQ(f.published, 0u);
}

TEST(CaptureCursor, DeviceInformationAndFormatContextFollowTheDinfChunk) {
    // Without DINF: the cursor defaults, no inputs, no LIN length tables.
    const Bytes plain = make_capture_file(Numbered(1), nullptr, "MONC");
    Fixture f;
    ASSERT_EQ(f.cursor.LoadView(plain.data(), plain.size()), 1);
    CAPTURE_FORMAT_CONTEXT ctx = MakeFormatContext(f.cursor.view(), true);
    EXPECT_EQ(ctx.timeMode, 0);
    EXPECT_EQ(ctx.inputsPresent, 0);
    EXPECT_EQ(ctx.chunkTag, FourCc("MONC"));
    EXPECT_TRUE(ctx.delta);
    EXPECT_EQ(ctx.lin[0].frameEndMode, 0);
    EXPECT_EQ(ctx.lin[1].dataLength[0x30], 0);
    EXPECT_EQ(f.view.deviceInfo.size, 1752u);
    EXPECT_EQ(f.view.deviceInfo.setup.channels.can.channel[1].size, 296u);

    SetupMain m = DefaultSetupMain();
    m.idEntries.timeStampMode = 5;
    m.channels.lin.channel[1].frameEndMode = 1;
    m.channels.lin.channel[1].idTable[0x30].dataLength = 7;
    const DeviceInfoBlock block = BuildDeviceInfoBlock(&m);
    const Bytes withInfo = make_capture_file(Numbered(1), &block);
    ASSERT_EQ(f.cursor.LoadView(withInfo.data(), withInfo.size()), 1);
    ctx = MakeFormatContext(f.cursor.view());
    EXPECT_EQ(ctx.timeMode, 5);
    EXPECT_EQ(ctx.inputsPresent, 1);
    EXPECT_EQ(ctx.chunkTag, FourCc("MDCL"));
    EXPECT_EQ(ctx.lin[1].frameEndMode, 1);
    EXPECT_EQ(ctx.lin[1].dataLength[0x30], 7);
    EXPECT_EQ(ctx.lin[0].dataLength[0x30], 8);
}

TEST(CaptureCursor, StopFromAnotherThreadEndsTheWalkAfterTheCurrentRecord) {
    const Bytes file = make_capture_file(Numbered(1000));
    Fixture f;
    ASSERT_EQ(f.cursor.LoadSequential(file.data(), file.size()), 1);
    const uint8_t* pos = f.sequential.current;
    int visited = 1;
    while (visited < 10 && f.cursor.NextIfAny(pos))
        ++visited;
    std::thread stopper([&] { f.cursor.RequestStop(); });
    stopper.join();
    EXPECT_EQ(f.cursor.NextIfAny(pos), 0);
    EXPECT_EQ(IdAt(pos), 9u);
}

} // namespace
} // namespace quibran
