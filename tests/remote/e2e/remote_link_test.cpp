// The remote access library against the virtual analyzer: the core flows over every transport
// (TCP on loopback, TCP with a control connection, the serial line on a pseudo terminal, the
// USB registry), and a few flows that do not depend on the transport over TCP.
#include "quibranrmt/quibranrmt.h"

#include "capture/capture_cursor.h"
#include "capture/capture_file.h"
#include "capture/chunk_walk.h"
#include "remote/e2e/link_fixture.h"
#include "remote/transport/tcp.h"
#include "setup/setup_blocks.h"
#include "setup/setup_defaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace quibran {
namespace {

using namespace std::chrono_literals;
using test::Completion;
using test::Emulator;
using test::Link;
using test::Transport;
using test::ValueSet;

constexpr uint32_t kKeyRecordsProduced = 0x5300;
constexpr uint32_t kKeyLostPackets = 0x5301;
constexpr uint32_t kKeyMemoryRecords = 0x5302;
constexpr uint32_t kKeyMeasuring = 0xE101;

// The device values the analyzer sends with the stop of a measurement (the first set that
// says the measurement no longer runs).
bool WaitStopValues(Link& link, ValueSet& out) {
    return link.cb.waitFor([&] {
        for (const ValueSet& v : link.cb.values)
            if (v.kind == kKindDeviceValues && v.find(kKeyMeasuring) == 0u) {
                out = v;
                return true;
            }
        return false;
    });
}

// Runs a measurement until at least minRecords arrived and stops it; the values of the stop.
ValueSet MeasureAndStop(Link& link, uint64_t minRecords) {
    const Completion start = link.run(kCmdMeasurement, 1);
    EXPECT_EQ(start.hr, S_OK);
    EXPECT_NE(start.buffer, 0u) << "the program is asked to fetch the setup";
    EXPECT_TRUE(link.cb.waitFor([&] { return link.cb.streamBytes >= 32 * minRecords; }));
    EXPECT_TRUE(
        link.cb.waitFor([&] { return (link.remote->GetDeviceStatus() & kStatusMeasuring) != 0; }));
    EXPECT_EQ(link.run(kCmdMeasurement, 0).hr, S_OK);
    ValueSet stop;
    EXPECT_TRUE(WaitStopValues(link, stop));
    EXPECT_TRUE(
        link.cb.waitFor([&] { return !link.cb.statuses.empty() && link.cb.statuses.back() == 0; }));
    EXPECT_EQ(link.remote->GetDeviceStatus() & kStatusMeasuring, 0u);
    return stop;
}

class OverEachTransport : public ::testing::TestWithParam<Transport> {};

INSTANTIATE_TEST_SUITE_P(RemoteLink, OverEachTransport,
                         ::testing::Values(Transport::Tcp, Transport::TcpControl, Transport::Pty,
                                           Transport::Usb),
                         [](const auto& info) { return test::TransportName(info.param); });

TEST_P(OverEachTransport, ConnectsIdentifiesAndReportsStatus) {
    Emulator emu({}, GetParam());
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    EXPECT_EQ(link.remote->GetLinkState(), 1);
    ASSERT_TRUE(
        link.cb.waitFor([&] { return !link.cb.statuses.empty() && link.cb.panelResets > 0; }));
    ASSERT_EQ(link.cb.identified.size(), 1u);
    EXPECT_EQ(link.cb.identified[0].first, 0x20503u);
    EXPECT_EQ(link.cb.identified[0].second, 0x116000u);
    EXPECT_EQ(link.cb.statuses[0], 0u);
    EXPECT_EQ(link.remote->GetDeviceStatus(), 0u);
    EXPECT_EQ(link.cb.linkChanges, 1);

    const Completion status = link.run(kCmdStatusQuery, kStatusQueryCode);
    EXPECT_EQ(status.hr, S_OK);
    EXPECT_EQ(status.buffer, 0u) << "no error";
    // A second connect on a connected object changes nothing.
    EXPECT_EQ(link.connectAgain(), S_OK);
    EXPECT_EQ(link.cb.identified.size(), 1u);

    const Completion bye = link.run(kCmdDisconnect);
    EXPECT_EQ(bye.hr, S_OK);
    EXPECT_EQ(link.remote->GetLinkState(), 0);
    EXPECT_EQ(link.cb.linkChanges, 2);
    EXPECT_EQ(link.cb.linkLosses, 0) << "a disconnect is no loss";
    // The analyzer saw the client say goodbye.
    ASSERT_TRUE(emu.waitSessionsEnded(1));
    EXPECT_TRUE(test::ClientWentAway(emu.server().lastSessionEnd()))
        << emu::SessionEndText(emu.server().lastSessionEnd());
    // Requests after the disconnect fail on the library's side.
    EXPECT_EQ(link.run(kCmdStatusQuery, kStatusQueryCode).hr,
              HRESULT_FROM_WIN32(win32::ERROR_DEVICE_NOT_CONNECTED));
}

TEST_P(OverEachTransport, MeasurementDeliversEveryRecordInOrder) {
    Emulator emu({}, GetParam());
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    const ValueSet stop = MeasureAndStop(link, 200);

    const test::StreamGaps g = link.cb.locked([&] {
        for (const auto& p : link.cb.packets)
            EXPECT_EQ(p.bytes % 32, 0u);
        return test::CountGaps(link.cb.packets);
    });
    EXPECT_EQ(g.gaps, 0);
    EXPECT_GE(g.records, 200u);
    // What the analyzer counted is what arrived: every record, none twice.
    EXPECT_EQ(stop.find(kKeyRecordsProduced), g.records);
    EXPECT_EQ(stop.find(kKeyMemoryRecords), g.records);
    EXPECT_EQ(stop.find(kKeyLostPackets), 0u);
}

TEST_P(OverEachTransport, DroppedPacketsShowAsGaps) {
    emu::ServerOptions o;
    o.faults.dropEveryNthPacket = 3;
    Emulator emu(o, GetParam());
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    link.run(kCmdMeasurement, 1);
    ASSERT_TRUE(link.cb.waitFor([&] { return link.cb.packets.size() >= 10; }));
    link.run(kCmdMeasurement, 0);
    ValueSet stop;
    ASSERT_TRUE(WaitStopValues(link, stop));
    const test::StreamGaps g = link.cb.locked([&] { return test::CountGaps(link.cb.packets); });
    const uint32_t lost = stop.find(kKeyLostPackets).value_or(0);
    const uint64_t produced = stop.find(kKeyRecordsProduced).value_or(0);
    EXPECT_GE(g.gaps, 2);
    // Every lost packet shows as a gap, except one lost at the very end (nothing follows it).
    const uint64_t accounted = g.records + g.skippedRecords;
    if (g.gaps == static_cast<int>(lost)) {
        EXPECT_EQ(accounted, produced);
    } else {
        EXPECT_EQ(g.gaps + 1, static_cast<int>(lost));
        EXPECT_GT(produced, accounted);
        EXPECT_LE(produced - accounted, emu::kRecordsPerPacket);
    }
}

TEST_P(OverEachTransport, SetupBlocksGoBothWays) {
    Emulator emu({}, GetParam());
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    std::vector<uint8_t> buffer(0x10000);
    const Completion got =
        link.run(kCmdReceive, kKindSetupMain, reinterpret_cast<uintptr_t>(buffer.data()), 0x10000);
    ASSERT_EQ(got.hr, S_OK);
    ASSERT_EQ(got.done, 3276u);
    SetupMain main = DefaultSetupMain(); // readers fill over defaults
    ASSERT_EQ(ReadSetupMainBlock(main, {buffer.data(), got.done}), 3276u);

    // Change the function to ANALOG and send the block back; the analyzer takes it.
    main.functionSelect.function = 16;
    std::vector<uint8_t> block;
    AppendBlock(block, main);
    const Completion sent =
        link.run(kCmdSend, kKindSetupMain, reinterpret_cast<uintptr_t>(block.data()),
                 static_cast<uint32_t>(block.size()));
    EXPECT_EQ(sent.hr, S_OK);
    EXPECT_EQ(sent.done, block.size());
    std::fill(buffer.begin(), buffer.end(), 0);
    const Completion again =
        link.run(kCmdReceive, kKindSetupMain, reinterpret_cast<uintptr_t>(buffer.data()), 0x10000);
    SetupMain back = DefaultSetupMain();
    ASSERT_EQ(ReadSetupMainBlock(back, {buffer.data(), again.done}), 3276u);
    EXPECT_EQ(back.functionSelect.function, 16);

    // A damaged block is refused and changes nothing.
    block[8] ^= 0xFF;
    block.resize(100);
    const Completion bad =
        link.run(kCmdSend, kKindSetupMain, reinterpret_cast<uintptr_t>(block.data()),
                 static_cast<uint32_t>(block.size()));
    EXPECT_EQ(bad.hr, E_INVALIDARG);
    const Completion still =
        link.run(kCmdReceive, kKindSetupMain, reinterpret_cast<uintptr_t>(buffer.data()), 0x10000);
    SetupMain kept = DefaultSetupMain();
    ASSERT_EQ(ReadSetupMainBlock(kept, {buffer.data(), still.done}), 3276u);
    EXPECT_EQ(kept.functionSelect.function, 16);

    // A buffer too small for the block gets its first bytes and fails: a cut block never
    // passes for a whole one.
    std::vector<uint8_t> small(1000);
    const Completion cut =
        link.run(kCmdReceive, kKindSetupMain, reinterpret_cast<uintptr_t>(small.data()), 1000);
    EXPECT_EQ(cut.hr, HRESULT_FROM_WIN32(win32::ERROR_MORE_DATA));
    EXPECT_EQ(cut.done, 1000u);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), buffer.begin()));
}

TEST_P(OverEachTransport, UploadChainGivesAValidCaptureFile) {
    Emulator emu({}, GetParam());
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    const ValueSet stop = MeasureAndStop(link, 300);
    const uint32_t memory = stop.find(kKeyMemoryRecords).value_or(0);
    ASSERT_GE(memory, 300u);

    // 16 bytes for the magic, then the parts in the order of the chain.
    link.cb.locked([&] {
        link.cb.received.assign(16, 0);
        return 0;
    });
    for (const uint32_t kind :
         {kKindUploadInfo, kKindUploadHeader, kKindUploadRecords, kKindUploadEnd}) {
        const Completion c = link.run(kCmdReceive, kind, 0, 0x40000000);
        ASSERT_EQ(c.hr, S_OK) << std::hex << kind;
    }
    EXPECT_FALSE(link.cb.progress.empty());
    std::vector<uint8_t> file = link.cb.locked([&] { return link.cb.received; });
    std::memcpy(file.data(), kCaptureMagic, kCaptureMagicSize);
    test::TempDir dir;
    const auto path = dir / "upload.dat";
    test::write_file(path, file);

    DeviceInfoChunk info{};
    ASSERT_EQ(ValidateCaptureFile(path, info), 1);
    EXPECT_EQ(uint32_t(info.body.device.modelType), 0x20503u);
    EXPECT_STREQ(info.body.device.serialNumber, test::kEmuSerial);
    EXPECT_EQ(uint32_t(info.body.device.firmwareVersion), 0x116000u);

    ASSERT_EQ(LoadCaptureFile(path, kSlotConversion), 1);
    EXPECT_EQ(ConversionCapture.sequentialRecordCount(), memory);
    // The capture holds exactly the records the measurement streamed.
    const CaptureCursor& cursor = ConversionCapture.sequential();
    const std::vector<uint8_t> streamed = link.cb.locked([&] { return link.cb.stream; });
    ASSERT_EQ(static_cast<size_t>(cursor.areaEnd - cursor.areaStart), streamed.size());
    EXPECT_EQ(std::memcmp(cursor.areaStart, streamed.data(), streamed.size()), 0);
    ReleaseCaptureImage(kSlotConversion);
}

TEST_P(OverEachTransport, KeysChangeTheScreen) {
    Emulator emu({}, GetParam());
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    link.remote->SetScreenInterval(50);
    ASSERT_TRUE(link.cb.waitFor([&] { return link.cb.screens >= 1; }));
    std::vector<uint8_t> first(kScreenImageSize), second(kScreenImageSize);
    ASSERT_EQ(link.remote->GetScreenImage(first.data(), kScreenImageSize), S_OK);
    EXPECT_EQ(first[2], 'B');
    EXPECT_EQ(first[3], 'M');
    const int before = link.cb.locked([&] { return link.cb.screens; });
    EXPECT_EQ(link.run(kCmdKeyPress, 23, 1).hr, S_OK); // the menu key
    EXPECT_EQ(link.run(kCmdKeyPress, 23, 0).hr, S_OK);
    ASSERT_TRUE(link.cb.waitFor([&] { return link.cb.screens > before; }));
    ASSERT_EQ(link.remote->GetScreenImage(second.data(), kScreenImageSize), S_OK);
    EXPECT_NE(first, second);

    // Images stop when asked to. A receive goes on the same stream as the interval, so once it
    // is done the analyzer had the interval and every image sent before it has arrived.
    link.remote->SetScreenInterval(-1);
    std::vector<uint8_t> setup(0x10000);
    EXPECT_EQ(
        link.run(kCmdReceive, kKindSetupMain, reinterpret_cast<uintptr_t>(setup.data()), 0x10000)
            .hr,
        S_OK);
    const int stopped = link.cb.locked([&] { return link.cb.screens; });
    EXPECT_EQ(link.run(kCmdKeyPress, 23, 1).hr, S_OK);
    EXPECT_EQ(link.run(kCmdKeyPress, 23, 0).hr, S_OK);
    EXPECT_FALSE(link.cb.waitFor([&] { return link.cb.screens > stopped; }, 300ms));
}

TEST_P(OverEachTransport, AnIdleLinkIsKeptAlive) {
    // Keep-alive every 200 ms: a side that heard nothing for 600 ms drops the link. Neither
    // side has anything to say for longer than that, and the link stays.
    test::ScopedEmulatorTimeouts timeouts(5000, 200);
    Emulator emu({}, GetParam());
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    EXPECT_FALSE(link.cb.waitFor([&] { return link.cb.linkLosses > 0; }, 700ms));
    EXPECT_EQ(emu.server().sessionsEnded(), 0u);
    EXPECT_EQ(link.remote->GetLinkState(), 1);
    EXPECT_EQ(link.run(kCmdStatusQuery, kStatusQueryCode).hr, S_OK);
}

// ---- the USB registry ----------------------------------------------------------------------

struct UsbDevices {
    std::vector<std::pair<uint32_t, std::string>> seen;
    int32_t answer = 1;
};

int32_t CollectUsbDevice(const ZXUsbDeviceInfo* info, void* context) {
    auto* d = static_cast<UsbDevices*>(context);
    d->seen.push_back({info->kind, info->serialNumber});
    return d->answer;
}

TEST(RemoteLinkUsb, EnumerationListsTheRegisteredAnalyzers) {
    test::TempDir runtime;
    transport::test::ScopedRuntimeDir env(runtime.path().string());
    {
        UsbDevices none;
        EXPECT_EQ(ZXEnumUSBDevicesEx(-1, CollectUsbDevice, &none), S_OK);
        EXPECT_TRUE(none.seen.empty());
    }
    emu::ServerOptions a, b;
    a.usbSerial = "ZX7100E0001";
    b.usbSerial = "ZX7100E0002";
    emu::EmulatorServer first(a), second(b);
    ASSERT_EQ(first.start(), S_OK);
    ASSERT_EQ(second.start(), S_OK);

    const struct {
        int32_t filter;
        int32_t answer;
        std::vector<std::string> expected;
    } cases[] = {
        {-1, 1, {"ZX7100E0001", "ZX7100E0002"}},
        {static_cast<int32_t>(kUsbDeviceKind), 1, {"ZX7100E0001", "ZX7100E0002"}},
        {-1, 0, {"ZX7100E0001"}}, // the callback stops the walk
        {0x30000, 1, {}},         // no device of another kind
    };
    for (const auto& c : cases) {
        UsbDevices d;
        d.answer = c.answer;
        EXPECT_EQ(ZXEnumUSBDevicesEx(c.filter, CollectUsbDevice, &d), S_OK);
        std::vector<std::string> serials;
        for (const auto& [kind, serial] : d.seen) {
            EXPECT_EQ(kind, kUsbDeviceKind);
            serials.push_back(serial);
        }
        EXPECT_EQ(serials, c.expected) << "filter " << c.filter << " answer " << c.answer;
    }
    EXPECT_EQ(ZXEnumUSBDevicesEx(-1, nullptr, nullptr), E_POINTER);

    // Right after the listing (whose probes each analyzer took for a client) a program
    // connects to the one it picked.
    Link link(test::UsbSettings("ZX7100E0002"));
    EXPECT_EQ(link.connect(), S_OK);
    link.run(kCmdDisconnect);

    second.stop();
    UsbDevices left;
    EXPECT_EQ(ZXEnumUSBDevicesEx(-1, CollectUsbDevice, &left), S_OK);
    ASSERT_EQ(left.seen.size(), 1u);
    EXPECT_EQ(left.seen[0].second, "ZX7100E0001");
}

// ---- flows over TCP --------------------------------------------------------------------------

TEST(RemoteLink, CancelEndsATransferWithCancelled) {
    emu::ServerOptions o;
    Emulator emu(o);
    // A capture memory of 8 MiB: the cancel reaches the analyzer while the records go.
    emu.server().withDevice([](emu::VirtualAnalyzer& d) {
        d.loadMemory(std::vector<CAPTURE_RECORD>(1u << 18, CAPTURE_RECORD{}));
    });
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);

    IZXRemoteRequest* r = nullptr;
    ASSERT_EQ(link.remote->CreateRequest(&r), S_OK);
    r->nCommand = kCmdReceive;
    r->nKind = kKindUploadRecords;
    r->cbBuffer = 0x40000000;
    link.cb.onProgress = [&] { link.remote->Cancel(r); };
    ASSERT_EQ(link.remote->Submit(r), S_OK);
    Completion c;
    ASSERT_TRUE(link.cb.waitCompletion(kCmdReceive, c));
    EXPECT_EQ(c.hr, HRESULT_FROM_WIN32(win32::ERROR_CANCELLED));
    EXPECT_LT(link.cb.locked([&] { return link.cb.received.size(); }), size_t{32} << 18);
    r->Release();
    link.cb.locked([&] {
        link.cb.onProgress = nullptr;
        return 0;
    });
    // The link goes on.
    EXPECT_EQ(link.run(kCmdStatusQuery, kStatusQueryCode).hr, S_OK);
    EXPECT_EQ(link.count(kCmdReceive), 1u) << "one completion for the cancelled request";
}

// The bench's flood: the capture memory streamed over and over, in order, as many records
// as asked for and no more.
TEST(RemoteLink, FloodStreamsTheCaptureMemoryOverAndOver) {
    emu::ServerOptions o;
    o.faults.floodRecords = 40000;
    Emulator emu(o);
    std::vector<CAPTURE_RECORD> memory(1000);
    for (size_t i = 0; i < memory.size(); ++i) {
        memory[i].bKind = 1;
        memory[i].dwTime = static_cast<uint32_t>(i * 7919);
    }
    emu.server().withDevice([&](emu::VirtualAnalyzer& d) { d.loadMemory(memory); });
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    link.run(kCmdMeasurement, 1);
    ASSERT_TRUE(link.cb.waitFor([&] { return link.cb.streamBytes >= 32 * 40000; }));
    link.run(kCmdMeasurement, 0);
    ASSERT_EQ(link.run(kCmdStatusQuery, kStatusQueryCode).hr, S_OK); // all that was sent is in
    link.cb.locked([&] {
        EXPECT_EQ(link.cb.streamBytes, 32u * 40000);
        EXPECT_EQ(test::CountGaps(link.cb.packets).gaps, 0);
        for (size_t i = 0; i < 40000; ++i) {
            CAPTURE_RECORD r;
            std::memcpy(&r, link.cb.stream.data() + 32 * i, 32);
            if (r.dwTime != memory[i % 1000].dwTime) {
                ADD_FAILURE() << "record " << i;
                break;
            }
        }
        return 0;
    });
}

TEST(RemoteLink, RefusedModelFailsTheConnect) {
    Emulator emu;
    Link link(emu.settings());
    link.cb.acceptModel = 0;
    EXPECT_EQ(link.connect(), HRESULT_FROM_WIN32(win32::ERROR_NOT_SUPPORTED));
    EXPECT_EQ(link.remote->GetLinkState(), 0);
    EXPECT_EQ(link.cb.linkChanges, 0);
    // The library let go at once (no keep-alive silence), and the analyzer serves the next
    // connect.
    ASSERT_TRUE(emu.waitSessionsEnded(1, 2s));
    EXPECT_TRUE(test::ClientWentAway(emu.server().lastSessionEnd()));
    link.cb.acceptModel = 1;
    EXPECT_EQ(link.connectAgain(), S_OK);
}

TEST(RemoteLink, LinkLossWhileStreaming) {
    emu::ServerOptions o;
    o.faults.closeAfterPackets = 20;
    Emulator emu(o);
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    link.run(kCmdMeasurement, 1);
    ASSERT_TRUE(link.cb.waitFor([&] { return link.cb.linkLosses == 1; }));
    EXPECT_EQ(link.remote->GetLinkState(), 0);
    EXPECT_EQ(link.remote->GetDeviceStatus(), 0u);
    EXPECT_EQ(link.cb.locked([&] { return link.cb.packets.size(); }), 20u);
    // A request on a lost link completes with an error, from the library's thread.
    const Completion c = link.run(kCmdStatusQuery, kStatusQueryCode);
    EXPECT_LT(c.hr, 0);
}

TEST(RemoteLink, UnknownHostAndRefusedPort) {
    ConnectionSettings s = test::TcpSettings(1);
    SetField(s.host, "no-such-analyzer.invalid");
    Link unknown(s);
    EXPECT_EQ(unknown.connect(), HRESULT_FROM_WIN32(win32::WSAHOST_NOT_FOUND));

    // A port nobody listens on: a listener that went away leaves one.
    uint16_t port = 0;
    {
        transport::ListenResult l = transport::ListenTcp("127.0.0.1", 0);
        ASSERT_TRUE(l.ok());
        port = l.listener->port();
    }
    Link refused(test::TcpSettings(port));
    EXPECT_EQ(refused.connect(), HRESULT_FROM_WIN32(win32::ERROR_CONNECTION_REFUSED));
    EXPECT_EQ(refused.remote->GetLinkState(), 0);
}

} // namespace
} // namespace quibran
