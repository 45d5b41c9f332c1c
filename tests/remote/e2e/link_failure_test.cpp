// The remote access library when things go wrong: peers that send garbage or nothing, links
// that break or stall, damaged frames, and the analyzer's own refusals and error reports.
#include "quibranrmt/quibranrmt.h"

#include "remote/e2e/link_fixture.h"
#include "remote/e2e/raw_peer.h"
#include "remote/wire/messages.h"
#include "remote/wire/wire_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace quibran {
namespace {

using namespace std::chrono_literals;
using test::Completion;
using test::Emulator;
using test::Link;
using test::Transport;
using Clock = std::chrono::steady_clock;

constexpr HRESULT kBusy = HRESULT_FROM_WIN32(170); // ERROR_BUSY
constexpr HRESULT kConnReset = HRESULT_FROM_WIN32(win32::WSAECONNRESET);
constexpr HRESULT kTimeout = HRESULT_FROM_WIN32(win32::WAIT_TIMEOUT);

long MsSince(Clock::time_point t) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

std::vector<uint8_t> IdentifyPayload() {
    wire::Identify id;
    id.modelCode = 0x20503;
    id.firmwareVersion = 0x116000;
    id.serialNumber = "ZX7100E0001";
    return id.Encode();
}

// The same remote object, given a working analyzer, connects: a failed connect leaves it fit
// for use.
void ExpectUsableAfterwards(Link& link) {
    Emulator emu;
    const ConnectionSettings s = emu.settings();
    ASSERT_EQ(link.remote->SetConnection(&s), S_OK);
    EXPECT_EQ(link.connectAgain(), S_OK);
    EXPECT_EQ(link.run(kCmdStatusQuery, kStatusQueryCode).hr, S_OK);
    link.run(kCmdDisconnect);
}

// ---- peers that are no analyzer --------------------------------------------------------------

struct GarbageCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool closeAfterWrite;
    HRESULT expected;
};

std::vector<GarbageCase> GarbageCases() {
    const std::string text = "HTTP/1.0 400 Bad Request\r\n\r\n";
    test::RawFrame ping;
    ping.type = static_cast<uint8_t>(wire::MessageType::Ping);
    ping.payload = {1, 0, 0, 0};
    test::RawFrame huge;
    huge.type = static_cast<uint8_t>(wire::MessageType::Identify);
    huge.length = 0x7FFFFFF0; // with a right header CRC: refused before any payload
    test::RawFrame badCrc;
    badCrc.type = static_cast<uint8_t>(wire::MessageType::Identify);
    badCrc.payload = IdentifyPayload();
    badCrc.payloadCrc = 0x12345678;
    test::RawFrame badSequence = badCrc;
    badSequence.payloadCrc.reset();
    badSequence.sequence = 7;
    test::RawFrame shortIdentify = badSequence;
    shortIdentify.sequence = 0;
    shortIdentify.payload.resize(20); // right CRCs, wrong layout
    std::vector<uint8_t> noise(3000);
    uint32_t x = 99;
    for (auto& b : noise) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    noise[0] = 'Q'; // the first byte of the magic, then noise
    const HRESULT bad = rmt::kProtocolError;
    return {
        {"text", {text.begin(), text.end()}, false, bad},
        {"noise", noise, false, bad},
        {"noise and close", noise, true, bad},
        {"ping first", test::make_frame(ping), false, bad},
        {"huge length", test::make_frame(huge), false, bad},
        {"payload crc", test::make_frame(badCrc), false, bad},
        {"sequence", test::make_frame(badSequence), false, bad},
        {"identify layout", test::make_frame(shortIdentify), false, bad},
        {"closed without a word", {}, true, kConnReset},
    };
}

TEST(LinkFailure, APeerThatSendsGarbageFailsTheConnectAtOnce) {
    for (const GarbageCase& c : GarbageCases()) {
        SCOPED_TRACE(c.name);
        test::RawPeer peer(c.bytes, c.closeAfterWrite);
        Link link(test::TcpSettings(peer.port()));
        const auto start = Clock::now();
        EXPECT_EQ(link.connect(), c.expected);
        EXPECT_LT(MsSince(start), 2000) << "well before the connect timeout";
        EXPECT_EQ(link.remote->GetLinkState(), 0);
        EXPECT_EQ(link.cb.identified.size(), 0u);
        EXPECT_EQ(link.cb.linkChanges, 0);
        EXPECT_EQ(link.cb.linkLosses, 0);
        ExpectUsableAfterwards(link);
    }
}

TEST(LinkFailure, APeerThatSaysNothingTimesTheConnectOut) {
    test::RawFrame identify;
    identify.type = static_cast<uint8_t>(wire::MessageType::Identify);
    identify.payload = IdentifyPayload();
    std::vector<uint8_t> half = test::make_frame(identify);
    half.resize(30); // the header and a bit of the payload, then silence
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"nothing", {}}, {"half a frame", half}};

    test::ScopedConnectTimeout timeout(300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RawPeer peer(c.bytes);
        Link link(test::TcpSettings(peer.port()));
        const auto start = Clock::now();
        EXPECT_EQ(link.connect(), kTimeout);
        const long ms = MsSince(start);
        EXPECT_GE(ms, 280);
        EXPECT_LT(ms, 3000);
        EXPECT_TRUE(peer.accepted());
        EXPECT_EQ(link.remote->GetLinkState(), 0);
        // The library let go of the connection.
        link.remote->Close();
        EXPECT_TRUE(test::WaitUntil([&] { return peer.clientClosed(); }, 5s));
    }
}

TEST(LinkFailure, AStoppedAnalyzerIsGoneAtOnce) {
    const struct {
        Transport transport;
        HRESULT expected;
    } cases[] = {
        {Transport::Tcp, HRESULT_FROM_WIN32(win32::ERROR_CONNECTION_REFUSED)},
        {Transport::Usb, HRESULT_FROM_WIN32(win32::ERROR_DEVICE_NOT_CONNECTED)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::TransportName(c.transport));
        Emulator emu({}, c.transport);
        const ConnectionSettings s = emu.settings();
        emu.server().stop();
        Link link(s);
        const auto start = Clock::now();
        EXPECT_EQ(link.connect(), c.expected);
        EXPECT_LT(MsSince(start), 1000);
    }
}

// ---- links that break -------------------------------------------------------------------------

TEST(LinkFailure, LinkLostWhileUploading) {
    emu::ServerOptions o;
    o.faults.closeAfterSeconds = 1;
    Emulator emu(o);
    // A full capture memory (32 MiB), loaded before anyone connects.
    emu.server().withDevice([](emu::VirtualAnalyzer& d) {
        d.loadMemory(std::vector<CAPTURE_RECORD>(emu::kCaptureMemoryRecords, CAPTURE_RECORD{}));
    });
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    // A slow file: 4 ms per piece of 64 KiB makes the upload take about 2 s, so the cut comes
    // in the middle of it.
    link.cb.onData = [] { std::this_thread::sleep_for(4ms); };
    EXPECT_EQ(link.submit(kCmdReceive, kKindUploadRecords, 0, 0x40000000), S_OK);
    Completion c;
    ASSERT_TRUE(link.cb.waitCompletion(kCmdReceive, c, 0, 15s));
    EXPECT_EQ(c.hr, kConnReset);
    const size_t got = link.cb.locked([&] { return link.cb.received.size(); });
    EXPECT_GT(got, 0u);
    EXPECT_LT(got, emu::kCaptureMemoryRecords * sizeof(CAPTURE_RECORD));
    EXPECT_EQ(c.done, got) << "cbDone counts what was delivered";
    ASSERT_TRUE(link.cb.waitFor([&] { return link.cb.linkLosses == 1; }));
    EXPECT_EQ(link.remote->GetLinkState(), 0);
    EXPECT_FALSE(link.cb.progress.empty());
    EXPECT_EQ(link.count(kCmdReceive), 1u);
    ASSERT_TRUE(emu.waitSessionsEnded(1));
    EXPECT_EQ(emu.server().lastSessionEnd(), emu::SessionEnd::FaultClosed);
}

TEST(LinkFailure, AStalledAnalyzerIsLostWithinThreeKeepAliveIntervals) {
    constexpr int kKeepAliveMs = 100;
    test::ScopedEmulatorTimeouts timeouts(5000, kKeepAliveMs);
    emu::ServerOptions o;
    o.faults.stall = true;
    Emulator emu(o);
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    const auto connected = Clock::now();
    // A request the stalled analyzer never answers ends with the loss.
    EXPECT_EQ(link.submit(kCmdStatusQuery, kStatusQueryCode), S_OK);
    ASSERT_TRUE(link.cb.waitFor([&] { return link.cb.linkLosses == 1; }, 5s));
    const long ms = MsSince(connected);
    EXPECT_GE(ms, 2 * kKeepAliveMs);
    EXPECT_LE(ms, 3 * kKeepAliveMs + 400) << "three intervals and the I/O thread's tick";
    Completion c;
    ASSERT_TRUE(link.cb.waitCompletion(kCmdStatusQuery, c));
    EXPECT_EQ(c.hr, kTimeout);
    EXPECT_EQ(link.remote->GetLinkState(), 0);
    EXPECT_EQ(link.run(kCmdStatusQuery, kStatusQueryCode).hr,
              HRESULT_FROM_WIN32(win32::ERROR_DEVICE_NOT_CONNECTED));
}

class CorruptedFrames : public ::testing::TestWithParam<Transport> {};
INSTANTIATE_TEST_SUITE_P(LinkFailure, CorruptedFrames,
                         ::testing::Values(Transport::Tcp, Transport::Pty),
                         [](const auto& info) { return test::TransportName(info.param); });

TEST_P(CorruptedFrames, LoseTheLinkAndNeverDeliverWrongData) {
    // A serial line never reports the client gone: the analyzer notices its silence after
    // three keep-alive intervals, and then waits on the line for the next HELLO (holding the
    // analyzer). Both are shortened here.
    test::ScopedEmulatorTimeouts timeouts(300, 200);
    emu::ServerOptions o;
    o.faults.corruptEveryNthFrame = 25;
    Emulator emu(o, GetParam());
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    EXPECT_EQ(link.submit(kCmdMeasurement, 1), S_OK);
    ASSERT_TRUE(link.cb.waitFor([&] { return link.cb.linkLosses == 1; }));
    EXPECT_EQ(link.remote->GetLinkState(), 0);
    EXPECT_EQ(link.remote->GetDeviceStatus(), 0u);

    // What did arrive is exactly what the analyzer measured, from the start and in order.
    const std::vector<uint8_t> streamed = link.cb.locked([&] { return link.cb.stream; });
    const test::StreamGaps g = link.cb.locked([&] { return test::CountGaps(link.cb.packets); });
    EXPECT_EQ(g.gaps, 0);
    EXPECT_GT(streamed.size(), 0u);
    link.remote->Close();
    ASSERT_TRUE(emu.waitSessionsEnded(1));
    std::vector<uint8_t> memory;
    emu.server().withDevice([&](emu::VirtualAnalyzer& d) { memory = d.uploadPart(0x8101); });
    ASSERT_LE(streamed.size(), memory.size());
    EXPECT_TRUE(std::equal(streamed.begin(), streamed.end(), memory.begin()));
}

// ---- what the analyzer reports ------------------------------------------------------------------

TEST(LinkFailure, StatusQueryReportsTheAnalyzersError) {
    const struct {
        uint32_t code;
        uintptr_t flag;
    } cases[] = {{0, 0}, {7, 1}, {0xBEEF, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        emu::ServerOptions o;
        o.faults.statusErrorCode = c.code;
        Emulator emu(o);
        Link link(emu.settings());
        ASSERT_EQ(link.connect(), S_OK);
        const Completion q = link.run(kCmdStatusQuery, kStatusQueryCode);
        EXPECT_EQ(q.hr, S_OK);
        EXPECT_EQ(q.buffer, c.flag);
        EXPECT_EQ(q.size, c.code);
        // Another query code is not one the analyzer knows.
        EXPECT_EQ(link.run(kCmdStatusQuery, 0x203).hr, E_INVALIDARG);
    }
}

TEST(LinkFailure, OnlyTheServedModelsAreAccepted) {
    const struct {
        const char* name;
        uint32_t model;
        bool refuseFault;
        HRESULT expected;
        uint32_t reported;
    } cases[] = {
        {"ZX-7100", 0x20503, false, S_OK, 0x20503},
        {"ZX-7100A", 0x20903, false, S_OK, 0x20903},
        {"unknown model", 0x20503, true, HRESULT_FROM_WIN32(win32::ERROR_NOT_SUPPORTED), 0x12345},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emu::ServerOptions o;
        o.identity.model = c.model;
        o.faults.refuseModel = c.refuseFault;
        Emulator emu(o);
        Link link(emu.settings());
        link.cb.acceptIf = [](uint32_t model, uint32_t) {
            return model == 0x20503 || model == 0x20903 ? 1 : 0;
        };
        EXPECT_EQ(link.connect(), c.expected);
        ASSERT_EQ(link.cb.identified.size(), 1u);
        EXPECT_EQ(link.cb.identified[0].first, c.reported);
        EXPECT_EQ(link.remote->GetLinkState(), SUCCEEDED(c.expected) ? 1 : 0);
        if (FAILED(c.expected)) {
            EXPECT_EQ(link.cb.linkChanges, 0);
            // The library let go of the analyzer, which went back to waiting: a program that
            // takes the model is served. (The analyzer may see the GOODBYE, or only the closed
            // link while it still writes its status.)
            ASSERT_TRUE(emu.waitSessionsEnded(1));
            EXPECT_TRUE(test::ClientWentAway(emu.server().lastSessionEnd()));
            link.cb.acceptIf = nullptr;
            EXPECT_EQ(link.connectAgain(), S_OK);
        }
    }
}

TEST(LinkFailure, OldFirmwareIsReportedAsItIs) {
    emu::ServerOptions o;
    o.faults.oldFirmware = true;
    Emulator emu(o);
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK); // judging the firmware is the program's business
    ASSERT_EQ(link.cb.identified.size(), 1u);
    EXPECT_EQ(link.cb.identified[0].second, 0x100000u);
    // The capture's device information says the same.
    std::vector<uint8_t> dinf(4096);
    const Completion c =
        link.run(kCmdReceive, kKindUploadInfo, reinterpret_cast<uintptr_t>(dinf.data()), 4096);
    ASSERT_EQ(c.hr, S_OK);
    ASSERT_EQ(c.done, sizeof(DeviceInfoChunk));
    DeviceInfoChunk info{};
    std::memcpy(&info, dinf.data(), sizeof info);
    EXPECT_EQ(uint32_t(info.body.device.firmwareVersion), 0x100000u);
}

// The four words of the clock command: year | month << 16, weekday | day << 16,
// hour | minute << 16, second | milliseconds << 16.
struct ClockWords {
    uint32_t w[4];
};
ClockWords Clock4(int y, int mo, int d, int h, int mi, int s, int ms = 0, int weekday = 0) {
    return {{static_cast<uint32_t>(y | mo << 16), static_cast<uint32_t>(weekday | d << 16),
             static_cast<uint32_t>(h | mi << 16), static_cast<uint32_t>(s | ms << 16)}};
}

TEST(LinkFailure, ClockCommandTakesRealDatesOnly) {
    Emulator emu;
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    const struct {
        const char* name;
        ClockWords words;
        HRESULT expected;
    } cases[] = {
        {"2024-02-29 (leap year)", Clock4(2024, 2, 29, 23, 59, 59, 999, 4), S_OK},
        {"2031-05-17 08:09:10", Clock4(2031, 5, 17, 8, 9, 10, 500, 6), S_OK},
        {"2023-02-29", Clock4(2023, 2, 29, 12, 0, 0), E_INVALIDARG},
        {"1900-02-29", Clock4(1900, 2, 29, 12, 0, 0), E_INVALIDARG},
        {"2023-04-31", Clock4(2023, 4, 31, 12, 0, 0), E_INVALIDARG},
        {"month 13", Clock4(2023, 13, 1, 12, 0, 0), E_INVALIDARG},
        {"day 0", Clock4(2023, 1, 0, 12, 0, 0), E_INVALIDARG},
        {"24:00", Clock4(2023, 1, 1, 24, 0, 0), E_INVALIDARG},
        {"minute 60", Clock4(2023, 1, 1, 12, 60, 0), E_INVALIDARG},
        {"1000 ms", Clock4(2023, 1, 1, 12, 0, 0, 1000), E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Completion r =
            link.run(kCmdFourWord, c.words.w[0], c.words.w[1], c.words.w[2], c.words.w[3]);
        EXPECT_EQ(r.hr, c.expected);
    }
    // The clock runs from the last date it took (2031-05-17; the refused ones changed
    // nothing): a measurement started now carries it.
    link.run(kCmdMeasurement, 1);
    link.run(kCmdMeasurement, 0);
    std::vector<uint8_t> dinf(4096);
    const Completion c =
        link.run(kCmdReceive, kKindUploadInfo, reinterpret_cast<uintptr_t>(dinf.data()), 4096);
    ASSERT_EQ(c.hr, S_OK);
    DeviceInfoChunk info{};
    std::memcpy(&info, dinf.data(), sizeof info);
    EXPECT_EQ(info.body.device.start.year, 2031);
    EXPECT_EQ(info.body.device.start.month, 5);
    EXPECT_EQ(info.body.device.start.day, 17);
    EXPECT_EQ(info.body.device.start.hour, 8);
}

TEST(LinkFailure, DeviceValuesArriveDuringTheMeasurement) {
    Emulator emu;
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    link.run(kCmdMeasurement, 1);
    test::ValueSet during;
    ASSERT_TRUE(link.cb.waitFor(
        [&] {
            for (const test::ValueSet& v : link.cb.values)
                if (v.find(0xE101) == 1u) {
                    during = v;
                    return true;
                }
            return false;
        },
        5s));
    EXPECT_TRUE((link.remote->GetDeviceStatus() & kStatusMeasuring) != 0);
    EXPECT_EQ(during.kind, kKindDeviceValues);
    ASSERT_EQ(during.items.size() % 6, 0u);
    // Every key the remote link stores is there.
    for (uint16_t key : {0x5200, 0x5201, 0x5202, 0x5203, 0x5300, 0x5301, 0x5302, 0x5303, 0xE100,
                         0xE101, 0xE200, 0xE203, 0xE300, 0xE303})
        EXPECT_TRUE(during.find(key).has_value()) << std::hex << key;
    EXPECT_GE(during.find(0xE100).value_or(0), 900u) << "ms since the start";
    EXPECT_EQ(during.find(0x5303), emu::kCaptureMemoryRecords);
    EXPECT_GT(during.find(0x5300).value_or(0), 0u);
    link.run(kCmdMeasurement, 0);
}

TEST(LinkFailure, ABusyAnalyzerTurnsTheSecondClientAway) {
    Emulator emu;
    Link first(emu.settings());
    ASSERT_EQ(first.connect(), S_OK);
    first.run(kCmdMeasurement, 1);
    ASSERT_TRUE(first.cb.waitFor([&] { return !first.cb.packets.empty(); }));

    Link second(emu.settings());
    EXPECT_EQ(second.connect(), kBusy);
    EXPECT_EQ(second.remote->GetLinkState(), 0);
    EXPECT_EQ(second.cb.identified.size(), 0u);

    // The first client goes on as if nothing happened.
    const uint64_t before = first.cb.locked([&] { return first.cb.streamBytes; });
    ASSERT_TRUE(first.cb.waitFor([&] { return first.cb.streamBytes > before; }));
    EXPECT_EQ(first.run(kCmdStatusQuery, kStatusQueryCode).hr, S_OK);
    EXPECT_EQ(first.remote->GetLinkState(), 1);
    EXPECT_EQ(first.cb.linkLosses, 0);
    EXPECT_EQ(test::CountGaps(first.cb.locked([&] { return first.cb.packets; })).gaps, 0);
    first.run(kCmdMeasurement, 0);
    first.run(kCmdDisconnect);

    // Once it has left, the second is served.
    ASSERT_TRUE(emu.waitSessionsEnded(1));
    EXPECT_EQ(second.connectAgain(), S_OK);
}

} // namespace
} // namespace quibran
