#include "remote/transport/serial.h"

#include "support/temp_dir.h"
#include "transport_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace quibran::transport {
namespace {

using namespace test;

constexpr HRESULT kBadLine = HRESULT_FROM_WIN32(win32::ERROR_INVALID_DATA);

/// The slave side of a pty opened as a plain descriptor: what is really on the line.
struct RawTty {
    int fd;
    explicit RawTty(const std::string& path) : fd(::open(path.c_str(), O_RDWR | O_NOCTTY)) {}
    ~RawTty() { ::close(fd); }
    void write(const Bytes& b) const {
        ASSERT_EQ(::write(fd, b.data(), b.size()), ssize_t(b.size()));
    }
    Bytes read(size_t n) const {
        Bytes out;
        while (out.size() < n) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) != 1) break;
            uint8_t buf[256];
            const ssize_t got = ::read(fd, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0) break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }
};

TEST(Serial, TheLineCarriesStuffedBytesAndTheStreamThePlainOnes) {
    PtyPair pty = OpenPtyPair();
    ASSERT_EQ(pty.hr, S_OK);
    ASSERT_TRUE(pty.master);
    ASSERT_FALSE(pty.slavePath.empty());
    const RawTty line(pty.slavePath);
    ASSERT_GE(line.fd, 0);

    ASSERT_EQ(pty.master->writeAll(Bytes{0x11, 0x41, 0x13, 0x7D, 0x31, 0x20}, 1000), S_OK);
    EXPECT_EQ(line.read(9), (Bytes{0x7D, 0x31, 0x41, 0x7D, 0x33, 0x7D, 0x5D, 0x31, 0x20}));

    // Bare XON / XOFF from the other end's flow control are dropped wherever they come, even
    // between an escape and its byte.
    line.write({0x7D, 0x31, 0x13, 0x42, 0x11, 0x7D, 0x13, 0x5D, 0x7D});
    EXPECT_EQ(ReadExactly(*pty.master, 3, 1000), (Bytes{0x11, 0x42, 0x7D}));
    // ... the escape that ended that write pairs with the first byte of the next one.
    uint8_t buf[8];
    EXPECT_TRUE(pty.master->read(buf, 50).timedOut());
    line.write({0x33, 0x43});
    EXPECT_EQ(ReadExactly(*pty.master, 2, 1000), (Bytes{0x13, 0x43}));

    // An escape that no stuffing makes is a damaged line: the stream fails for good rather
    // than hand out a wrong byte.
    line.write({0x44, 0x7D, 0x41, 0x45});
    ReadResult r = pty.master->read(buf, 1000);
    if (r.hasData()) {
        EXPECT_EQ(r.bytes, 1u); // the good byte before the fault, when it came on its own
        EXPECT_EQ(buf[0], 0x44);
        r = pty.master->read(buf, 1000);
    }
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.hr, kBadLine);
    EXPECT_EQ(pty.master->read(buf, 0).hr, kBadLine);
}

TEST(Serial, StuffingWrapsAnyStream) {
    StreamPair pair = CreateStreamPair();
    ASSERT_EQ(pair.hr, S_OK);
    StreamPtr stuffed = MakeStuffingStream(std::move(pair.first));
    Stream& raw = *pair.second;

    const Bytes all = Pattern(4096, 3);
    ASSERT_EQ(stuffed->writeAll(all, 1000), S_OK);
    Bytes expected;
    for (const uint8_t b : all) {
        if (b == 0x11 || b == 0x13 || b == 0x7D) {
            expected.push_back(0x7D);
            expected.push_back(static_cast<uint8_t>(b ^ 0x20));
        } else {
            expected.push_back(b);
        }
    }
    EXPECT_EQ(ReadExactly(raw, expected.size()), expected);

    // Only flow control arrives, then nothing: that is a timeout, not data.
    ASSERT_EQ(raw.writeAll(Bytes{0x11, 0x13, 0x11}, 1000), S_OK);
    uint8_t buf[8];
    EXPECT_TRUE(stuffed->read(buf, 100).timedOut());

    // A one-byte buffer still gets every byte, one at a time.
    ASSERT_EQ(raw.writeAll(Bytes{0x7D, 0x5D, 0x01}, 1000), S_OK);
    uint8_t one[1];
    ReadResult r = stuffed->read(one, 1000);
    ASSERT_TRUE(r.hasData());
    EXPECT_EQ(one[0], 0x7D);
    r = stuffed->read(one, 1000);
    ASSERT_TRUE(r.hasData());
    EXPECT_EQ(one[0], 0x01);

    pair.second.reset();
    EXPECT_TRUE(stuffed->read(buf, 1000).closed());
}

TEST(Serial, ALineLeftByAClientStaysUpForTheNextOne) {
    PtyPair pty = OpenPtyPair();
    ASSERT_EQ(pty.hr, S_OK);
    {
        StreamResult first = OpenSerial(pty.slavePath, 9600, kParityNone, kFlowNone);
        ASSERT_TRUE(first.ok()) << std::hex << first.hr;
        ASSERT_EQ(first.stream->writeAll(Bytes{1, 2}, 1000), S_OK);
        EXPECT_EQ(ReadExactly(*pty.master, 2), (Bytes{1, 2}));
    }
    // Gone is silent, as on a real line.
    uint8_t buf[8];
    EXPECT_TRUE(pty.master->read(buf, 100).timedOut());
    // What the device sends while nobody listens is not left for the next client.
    ASSERT_EQ(pty.master->writeAll(Bytes{'o', 'l', 'd'}, 1000), S_OK);

    StreamResult second = OpenSerial(pty.slavePath, 9600, kParityNone, kFlowNone);
    ASSERT_TRUE(second.ok()) << std::hex << second.hr;
    EXPECT_TRUE(second.stream->read(buf, 100).timedOut());
    ASSERT_EQ(pty.master->writeAll(Bytes{'n', 'e', 'w'}, 1000), S_OK);
    EXPECT_EQ(ReadExactly(*second.stream, 3), (Bytes{'n', 'e', 'w'}));

    // One client at a time.
    StreamResult third = OpenSerial(pty.slavePath, 9600, kParityNone, kFlowNone);
    EXPECT_FALSE(third.ok());
    EXPECT_EQ(third.hr, HRESULT_FROM_WIN32(win32::ERROR_SHARING_VIOLATION));
}

TEST(Serial, TheLineIsSetUpAsTheRecordAsks) {
    PtyPair pty = OpenPtyPair();
    ASSERT_EQ(pty.hr, S_OK);
    struct Case {
        uint32_t rate;
        speed_t code;
        SerialParity parity;
        FlowControl flow;
    };
    const Case cases[] = {
        {115200, B115200, kParityNone, kFlowNone}, {9600, B9600, kParityOdd, kFlowSoftware},
        {19200, B19200, kParityEven, kFlowNone},   {57600, B57600, kParityEven, kFlowSoftware},
        {50, B50, kParityNone, kFlowSoftware},     {230400, B230400, kParityOdd, kFlowNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        StreamResult s = OpenSerial(pty.slavePath, c.rate, c.parity, c.flow);
        ASSERT_TRUE(s.ok()) << std::hex << s.hr;
        const RawTty tty(pty.slavePath);
        termios t{};
        ASSERT_EQ(::tcgetattr(tty.fd, &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), c.code);
        EXPECT_EQ(::cfgetispeed(&t), c.code);
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
        EXPECT_NE(t.c_cflag & CLOCAL, 0u);
        EXPECT_NE(t.c_cflag & CREAD, 0u);
        // A pty keeps PARODD but always clears PARENB (it has no bits to check); the parity
        // check on input shows that parity was asked for.
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parity == kParityOdd);
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != kParityNone);
        if (c.parity == kParityNone) {
            EXPECT_EQ(t.c_cflag & PARENB, 0u);
        }
        EXPECT_EQ((t.c_iflag & IXON) != 0, c.flow == kFlowSoftware);
        EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.flow == kFlowSoftware);
        // Raw: no line editing, echo, signals or newline translation.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
    }
}

TEST(Serial, OpenRefusesWhatIsNoSerialLine) {
    quibran::test::TempDir dir;
    const std::string plainFile = (dir / "not-a-tty").string();
    quibran::test::write_file(plainFile, {1, 2, 3});
    PtyPair pty = OpenPtyPair();
    ASSERT_EQ(pty.hr, S_OK);
    struct Case {
        std::string path;
        uint32_t rate;
        uint32_t parity;
        uint32_t flow;
        HRESULT hr;
    };
    const Case cases[] = {
        {"", 9600, 0, 0, E_INVALIDARG},
        {pty.slavePath, 0, 0, 0, E_INVALIDARG},
        {pty.slavePath, 14400, 0, 0, E_INVALIDARG}, // no termios rate
        {pty.slavePath, 9601, 0, 0, E_INVALIDARG},
        {pty.slavePath, 9600, 3, 0, E_INVALIDARG},
        {pty.slavePath, 9600, 0, 2, E_INVALIDARG},
        {(dir / "missing").string(), 9600, 0, 0, HRESULT_FROM_WIN32(win32::ERROR_FILE_NOT_FOUND)},
        {plainFile, 9600, 0, 0, HRESULT_FROM_WIN32(win32::ERROR_BAD_DEVICE)},
        {"/dev/null", 9600, 0, 0, HRESULT_FROM_WIN32(win32::ERROR_BAD_DEVICE)},
    };
    for (const Case& c : cases) {
        const StreamResult r = OpenSerial(c.path, c.rate, static_cast<SerialParity>(c.parity),
                                          static_cast<FlowControl>(c.flow));
        EXPECT_FALSE(r.ok()) << c.path << " " << c.rate;
        EXPECT_EQ(r.hr, c.hr) << c.path << " " << c.rate << ": " << std::hex << r.hr;
    }
}

TEST(Serial, SupportedBitRatesAreTheTermiosOnes) {
    for (const uint32_t rate : {50u, 300u, 1200u, 9600u, 19200u, 38400u, 57600u, 115200u, 230400u})
        EXPECT_TRUE(IsSupportedBitRate(rate)) << rate;
    for (const uint32_t rate : {0u, 1u, 14400u, 28800u, 115201u, 4000001u, 0xFFFFFFFFu})
        EXPECT_FALSE(IsSupportedBitRate(rate)) << rate;
#ifdef B921600
    EXPECT_TRUE(IsSupportedBitRate(921600));
#endif
}

} // namespace
} // namespace quibran::transport
