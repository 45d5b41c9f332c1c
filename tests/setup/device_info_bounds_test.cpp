// Device information blocks whose records are too short to hold their parts: the parts are
// absent, and no reader looks past the record (each buffer ends exactly where the block does).
#include "setup/device_info_codec.h"
#include "support/byte_builder.h"

#include <gtest/gtest.h>
#include <memory>

namespace quibran {
namespace {

using namespace test;

// The bytes in a heap block of exactly their size.
struct Exact {
    explicit Exact(const Bytes& b) : size(b.size()), data(new uint8_t[b.size()]) {
        std::copy(b.begin(), b.end(), data.get());
    }
    ByteSpan span() const { return {data.get(), size}; }
    size_t size;
    std::unique_ptr<uint8_t[]> data;
};

TEST(DeviceInfoBounds, ATriggerStateOfEightBytesHoldsOnlyItsFirstValue) {
    Bytes b;
    put_u32_le(b, 4 + 4 + 8); // block: size, a 4-byte setup copy, an 8-byte trigger state
    put_u32_le(b, 4);
    put_u32_le(b, 8);
    put_u32_le(b, 0xCAFE);
    const Exact in(b);
    DeviceInfoBlock d{};
    EXPECT_EQ(DecodeDeviceInfoBody(d, in.span()), 16u);
    EXPECT_EQ(d.triggerState.value4, 0xCAFEu);
    EXPECT_EQ(d.triggerState.counters[0].counter.preset, 1u) << "the counter keeps its default";
}

TEST(DeviceInfoBounds, ASetupCopyOfFourToElevenBytesHasNoParts) {
    for (uint32_t cs = 4; cs <= 11; ++cs) {
        Bytes b;
        put_u32_le(b, 4 + cs);
        put_u32_le(b, cs);
        put_zeros(b, cs - 4);
        if (cs > 6) b[4 + 6] = 33; // the information kind, when covered
        const Exact in(b);
        DeviceInfoBlock d{};
        SetCursorDefaults(d);
        EXPECT_TRUE(ExtractCaptureDeviceInfo(d, in.span())) << cs;
        EXPECT_EQ(d.setup.informationKind, cs > 7 ? 33 : 0) << cs;
        EXPECT_EQ(d.setup.functionSelect.function, 0) << cs;
        DeviceInfoBlock full{};
        EXPECT_EQ(DecodeDeviceInfoBody(full, in.span()), 4 + cs) << cs;
    }
}

TEST(DeviceInfoBounds, AShortProtocolRecordKeepsTheDeviceInformationDefaults) {
    // A block whose protocol record holds channel 1's protocol only: channel 2 reads as 0
    // (CAN low speed), the device information's own default, not a setup's default of 1.
    DeviceInfoBlock built = BuildDeviceInfoBlock(nullptr);
    built.setup.protocol.protocol.protocol[0] = 2;
    built.setup.protocol.protocol.protocol[1] = 2;
    built.setup.protocol.protocol.size = 5;
    Bytes b(reinterpret_cast<const uint8_t*>(&built),
            reinterpret_cast<const uint8_t*>(&built) + sizeof built);
    DeviceInfoBlock d{};
    ASSERT_EQ(DecodeDeviceInfoBody(d, Exact(b).span()), sizeof built);
    EXPECT_EQ(d.setup.protocol.protocol.protocol[0], 2);
    EXPECT_EQ(d.setup.protocol.protocol.protocol[1], 0);
}

} // namespace
} // namespace quibran
