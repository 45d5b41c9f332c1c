#include "remote/wire/stuffing.h"

#include "remote/wire/frame.h"
#include "wire_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quibran::wire {
namespace {

using test::Bytes;

Bytes AllByteValues() {
    Bytes b(256);
    for (int i = 0; i < 256; ++i)
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return b;
}

Bytes Unstuff(std::span<const uint8_t> stuffed, bool* ok = nullptr) {
    Unstuffer u;
    Bytes out;
    const bool good = u.feed(stuffed, out);
    if (ok) *ok = good;
    return out;
}

TEST(WireStuffing, EscapesExactlyTheThreeBytesAndRoundTripsEveryValue) {
    const Bytes all = AllByteValues();
    const Bytes stuffed = Stuff(all);
    EXPECT_EQ(stuffed.size(), 256u + 3u);
    EXPECT_EQ(std::count(stuffed.begin(), stuffed.end(), kXon), 0);
    EXPECT_EQ(std::count(stuffed.begin(), stuffed.end(), kXoff), 0);
    // Each escaped byte in its place: 0x11 -> 7D 31, 0x13 -> 7D 33 (one byte later for the
    // first escape), 0x7D -> 7D 5D.
    EXPECT_EQ((Bytes(stuffed.begin() + 0x11, stuffed.begin() + 0x13)), (Bytes{0x7D, 0x31}));
    EXPECT_EQ(stuffed[0x13], 0x12);
    EXPECT_EQ((Bytes(stuffed.begin() + 0x14, stuffed.begin() + 0x16)), (Bytes{0x7D, 0x33}));
    EXPECT_EQ((Bytes(stuffed.begin() + 0x7F, stuffed.begin() + 0x81)), (Bytes{0x7D, 0x5D}));
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(IsStuffedByte(static_cast<uint8_t>(b)), b == 0x11 || b == 0x13 || b == 0x7D);
    }

    bool ok = false;
    EXPECT_EQ(Unstuff(stuffed, &ok), all);
    EXPECT_TRUE(ok);

    Bytes appended = {1, 2};
    AppendStuffed(appended, Bytes{0x7D});
    EXPECT_EQ(appended, (Bytes{1, 2, 0x7D, 0x5D}));
}

TEST(WireStuffing, AnEscapeSplitAcrossChunksPairsWithTheNextChunk) {
    std::mt19937 rng(5);
    Bytes data(2000);
    for (auto& b : data)
        b = static_cast<uint8_t>(rng() % 4 == 0 ? 0x7D : rng());
    const Bytes stuffed = Stuff(data);
    for (size_t cut = 0; cut <= stuffed.size(); ++cut) {
        Unstuffer u;
        Bytes out;
        ASSERT_TRUE(u.feed(std::span(stuffed).first(cut), out));
        // Only an escape is 0x7D in stuffed bytes (an escaped 0x7D goes as 7D 5D).
        EXPECT_EQ(u.pendingEscape(), cut > 0 && stuffed[cut - 1] == 0x7D);
        ASSERT_TRUE(u.feed(std::span(stuffed).subspan(cut), out));
        ASSERT_EQ(out, data) << "cut at " << cut;
        EXPECT_FALSE(u.pendingEscape());
    }
    Unstuffer u;
    Bytes out;
    for (uint8_t b : stuffed)
        ASSERT_TRUE(u.feed(std::span(&b, 1), out));
    EXPECT_EQ(out, data);
}

TEST(WireStuffing, BareXonAndXoffAreTheLinesAndDropped) {
    bool ok = false;
    EXPECT_EQ(Unstuff(Bytes{1, 0x11, 2, 0x13, 3}, &ok), (Bytes{1, 2, 3}));
    EXPECT_TRUE(ok);
    // Even between an escape and its byte.
    EXPECT_EQ(Unstuff(Bytes{0x7D, 0x13, 0x11, 0x31}, &ok), (Bytes{0x11}));
    EXPECT_TRUE(ok);
}

TEST(WireStuffing, AnEscapeBeforeAnyOtherByteIsAFaultForGood) {
    for (const uint8_t partner : {0x00, 0x20, 0x41, 0x7D, 0x5E, 0x30, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(partner));
        Unstuffer u;
        Bytes out;
        EXPECT_TRUE(u.feed(Bytes{0x0A, 0x7D}, out));
        EXPECT_FALSE(u.feed(Bytes{partner, 0x0B}, out));
        EXPECT_TRUE(u.failed());
        EXPECT_EQ(out, (Bytes{0x0A}));
        EXPECT_FALSE(u.feed(Bytes{0x0C}, out));
        EXPECT_EQ(out, (Bytes{0x0A}));
    }
}

TEST(WireStuffing, StuffedFramesDecodeAfterUnstuffingInAnyChunks) {
    Bytes frames;
    for (uint32_t i = 0; i < 20; ++i) {
        AppendFrame(frames, 0x20, i, Bytes(100 + i, static_cast<uint8_t>(0x11 + (i % 3))));
    }
    const Bytes line = Stuff(frames);
    std::mt19937 rng(9);
    Unstuffer u;
    FrameDecoder d;
    size_t got = 0;
    for (size_t at = 0; at < line.size();) {
        const size_t n = std::min<size_t>(1 + rng() % 37, line.size() - at);
        Bytes plain;
        ASSERT_TRUE(u.feed(std::span(line).subspan(at, n), plain));
        at += n;
        std::span<const uint8_t> rest(plain);
        while (!rest.empty()) {
            rest = rest.subspan(d.feed(rest));
            while (d.next())
                ++got;
            ASSERT_EQ(d.error(), FrameError::None);
        }
    }
    EXPECT_EQ(got, 20u);
}

} // namespace
} // namespace quibran::wire
