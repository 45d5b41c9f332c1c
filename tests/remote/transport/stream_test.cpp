// The behaviour every kind of link shares: data both ways, large writes, timeouts, shutdown
// from another thread and the peer's close, for a socket pair, TCP, a Unix socket and a pty
// (client through OpenSerial on the slave, the device on the master, stuffed both ways).
#include "remote/transport/stream.h"

#include "support/temp_dir.h"
#include "transport_test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace quibran::transport {
namespace {

using namespace test;

class StreamKinds : public ::testing::TestWithParam<LinkKind> {
protected:
    void SetUp() override {
        link_ = MakeLink(GetParam(), dir_.path().string());
        ASSERT_TRUE(link_.a && link_.b);
    }

    quibran::test::TempDir dir_;
    Link link_;
};

TEST_P(StreamKinds, CarriesDataBothWays) {
    const Bytes hello = {'H', 'E', 'L', 'L', 'O', 0x11, 0x13, 0x7D, 0x00, 0xFF};
    ASSERT_EQ(link_.a->writeAll(hello, 1000), S_OK);
    EXPECT_EQ(ReadExactly(*link_.b, hello.size()), hello);

    const Bytes answer = Pattern(3000, 7);
    ASSERT_EQ(link_.b->writeAll(answer, 1000), S_OK);
    EXPECT_EQ(ReadExactly(*link_.a, answer.size()), answer);
}

TEST_P(StreamKinds, LargeWritesArriveWholeWhileBothSidesWriteAtOnce) {
    // Several MB each way at the same time: each side's reader and writer are different
    // threads, and neither writer may wait for its peer's writer to finish.
    const size_t size = GetParam() == LinkKind::Pty ? (3u << 20) : (8u << 20);
    const Bytes toB = Pattern(size, 1);
    const Bytes toA = Pattern(size, 2);
    HRESULT writeA = E_FAIL;
    HRESULT writeB = E_FAIL;
    std::thread wa([&] { writeA = link_.a->writeAll(toB, 5000); });
    std::thread wb([&] { writeB = link_.b->writeAll(toA, 5000); });
    Bytes atA;
    std::thread ra([&] { atA = ReadExactly(*link_.a, size); });
    const Bytes atB = ReadExactly(*link_.b, size);
    ra.join();
    wa.join();
    wb.join();
    EXPECT_EQ(writeA, S_OK);
    EXPECT_EQ(writeB, S_OK);
    EXPECT_TRUE(atB == toB) << "b got " << atB.size() << " of " << size << " bytes";
    EXPECT_TRUE(atA == toA) << "a got " << atA.size() << " of " << size << " bytes";
}

TEST_P(StreamKinds, ReadWaitsForTheTimeoutThenReportsTimeout) {
    uint8_t buf[16];
    auto start = Clock::now();
    const ReadResult r = link_.a->read(buf, 150);
    const int waited = MsSince(start);
    EXPECT_TRUE(r.timedOut());
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_GE(waited, 140);
    EXPECT_LT(waited, 3000);

    start = Clock::now();
    EXPECT_TRUE(link_.a->read(buf, 0).timedOut());
    EXPECT_LT(MsSince(start), 100);

    // The stream is still good after a timeout.
    ASSERT_EQ(link_.b->writeAll(Bytes{1, 2, 3}, 1000), S_OK);
    EXPECT_EQ(ReadExactly(*link_.a, 3), (Bytes{1, 2, 3}));
}

TEST_P(StreamKinds, ShutdownFromAnotherThreadWakesABlockedReadAndLaterCallsFail) {
    ReadResult r;
    const auto start = Clock::now();
    std::thread reader([&] {
        uint8_t buf[16];
        r = link_.a->read(buf, -1);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    link_.a->shutdown();
    reader.join();
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.hr, kStreamShutDown);
    EXPECT_LT(MsSince(start), 3000);

    uint8_t buf[4];
    const ReadResult again = link_.a->read(buf, 1000);
    EXPECT_TRUE(again.failed());
    EXPECT_EQ(again.hr, kStreamShutDown);
    EXPECT_EQ(link_.a->writeAll(Bytes{1}, 1000), kStreamShutDown);
    link_.a->shutdown(); // a second time does nothing
}

TEST_P(StreamKinds, ShutdownWakesAWriterThatThePeerDoesNotRead) {
    const Bytes big(64u << 20, 0x55);
    HRESULT hr = S_OK;
    std::thread writer([&] { hr = link_.a->writeAll(big, -1); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    link_.a->shutdown();
    writer.join();
    EXPECT_EQ(hr, kStreamShutDown);
}

TEST_P(StreamKinds, AWriteThatThePeerStopsTakingTimesOut) {
    const Bytes big(64u << 20, 0x55);
    const auto start = Clock::now();
    EXPECT_EQ(link_.a->writeAll(big, 200), kTimedOut);
    EXPECT_LT(MsSince(start), 5000);
}

TEST_P(StreamKinds, ThePeersCloseIsClosedAfterItsLastBytesAndStaysSo) {
    if (GetParam() != LinkKind::Pty) {
        // A pty master that goes hangs the line up at once, taking unread bytes with it, as
        // a serial line pulled out would; the other kinds deliver what was sent first.
        ASSERT_EQ(link_.b->writeAll(Bytes{'b', 'y', 'e'}, 1000), S_OK);
    }
    link_.b.reset();
    if (GetParam() != LinkKind::Pty) {
        EXPECT_EQ(ReadExactly(*link_.a, 3), (Bytes{'b', 'y', 'e'}));
    }
    uint8_t buf[16];
    const ReadResult r = link_.a->read(buf, 2000);
    EXPECT_TRUE(r.closed()) << static_cast<int>(r.status) << " " << std::hex << r.hr;
    EXPECT_EQ(r.hr, S_OK);
    EXPECT_TRUE(link_.a->read(buf, 0).closed());
}

TEST_P(StreamKinds, WritingToAClosedPeerFailsWithoutASignal) {
    link_.b.reset();
    // The first writes may still be taken by the system; a later one must fail, and must not
    // raise SIGPIPE (which would end this test program).
    const Bytes chunk(1u << 16, 0x42);
    HRESULT hr = S_OK;
    for (int i = 0; i < 200 && SUCCEEDED(hr); ++i) {
        hr = link_.a->writeAll(chunk, 1000);
        if (SUCCEEDED(hr)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(win32::WSAECONNRESET));
}

INSTANTIATE_TEST_SUITE_P(Links, StreamKinds,
                         ::testing::Values(LinkKind::SocketPair, LinkKind::Tcp, LinkKind::Unix,
                                           LinkKind::Pty),
                         [](const auto& info) { return LinkKindName(info.param); });

} // namespace
} // namespace quibran::transport
