// What the frame decoder allocates, counted by replacing the global operator new of this test
// program: a header that passes its CRC but announces a huge payload must be refused before
// any room is taken, and a reader that keeps one Frame must not allocate per frame.
#include "remote/wire/frame.h"

#include "wire_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// GCC pairs the inlined new with the free below and calls them mismatched; they are the pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<size_t> g_allocations{0};
std::atomic<size_t> g_largest{0};
} // namespace

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    size_t largest = g_largest.load(std::memory_order_relaxed);
    while (n > largest && !g_largest.compare_exchange_weak(largest, n)) {
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace quibran::wire {
namespace {

using test::Bytes;
using test::make_frame;

struct AllocationCount {
    AllocationCount() {
        g_allocations = 0;
        g_largest = 0;
    }
    size_t count() const { return g_allocations.load(); }
    size_t largest() const { return g_largest.load(); }
};

TEST(WireFrameAllocation, HugeLengthWithAGoodHeaderCrcIsRefusedWithoutAllocating) {
    const Bytes header = make_frame({.length = 0xFFFFFFFFu});
    FrameDecoder d;
    AllocationCount counted;
    const size_t used = d.feed(std::span(header).first(kHeaderSize));
    const size_t allocations = counted.count();
    EXPECT_EQ(used, kHeaderSize);
    EXPECT_EQ(d.error(), FrameError::TooLong);
    EXPECT_EQ(allocations, 0u);
}

TEST(WireFrameAllocation, RoomIsTakenOnceAndOnlyForTheAnnouncedLength) {
    const Bytes frame = make_frame({.payload = Bytes(5000, 0x5A)});
    FrameDecoder d;
    AllocationCount counted;
    for (uint8_t b : frame)
        d.feed(std::span(&b, 1)); // the worst case for regrowth
    EXPECT_EQ(counted.count(), 1u);
    EXPECT_EQ(counted.largest(), 5000u);
    ASSERT_TRUE(d.next().has_value());
}

TEST(WireFrameAllocation, AReaderKeepingOneFrameDoesNotAllocatePerFrame) {
    constexpr size_t kLargest = 4 + 32 * 8;
    Bytes stream;
    // Two of the largest first: the two payload buffers that swap places grow to it once.
    AppendFrame(stream, 0x30, 0, Bytes(kLargest));
    AppendFrame(stream, 0x30, 1, Bytes(kLargest));
    for (uint32_t i = 2; i < 52; ++i)
        AppendFrame(stream, 0x30, i, Bytes(4 + 32 * (i % 8 + 1)));
    FrameDecoder d;
    Frame f;
    std::span<const uint8_t> rest(stream);
    for (int warm = 0; warm < 2; ++warm) {
        rest = rest.subspan(d.feed(rest));
        ASSERT_TRUE(d.next(f));
    }
    AllocationCount counted;
    size_t frames = 2;
    while (!rest.empty()) {
        rest = rest.subspan(d.feed(rest));
        while (d.next(f))
            ++frames;
    }
    const size_t allocations = counted.count();
    EXPECT_EQ(frames, 52u);
    EXPECT_EQ(d.error(), FrameError::None);
    EXPECT_EQ(allocations, 0u);
}

} // namespace
} // namespace quibran::wire
