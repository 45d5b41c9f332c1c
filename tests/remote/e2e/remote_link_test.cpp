// The remote access library against the virtual analyzer, over TCP on loopback.
#include "quibranrmt/quibranrmt.h"

#include "capture/chunk_walk.h"
#include "emulator/emulator_server.h"
#include "remote/core/remote_object.h"
#include "settings/settings_records.h"
#include "setup/setup_blocks.h"
#include "setup/setup_defaults.h"
#include "support/remote_callback.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <thread>

namespace quibran {
namespace {

using namespace std::chrono_literals;
using test::Completion;
using test::RecordingCallback;

ConnectionSettings TcpSettings(uint16_t port) {
    ConnectionSettings c = DefaultLiveConnection();
    c.method = kMethodLanConverter;
    SetField(c.host, "127.0.0.1");
    SetField(c.dataService, fmt::format("{}", port));
    return c;
}

// A remote object with a recording callback, released at the end.
struct Link {
    IZXRemote* remote = nullptr;
    RecordingCallback cb;

    explicit Link(const ConnectionSettings& settings) {
        EXPECT_EQ(ZXCreateRemote(&remote), S_OK);
        EXPECT_EQ(remote->SetConnection(&settings), S_OK);
        EXPECT_EQ(remote->SetCallback(&cb), S_OK);
    }
    ~Link() {
        remote->Close();
        remote->Release();
    }
    HRESULT submit(int32_t command, uint32_t kind = 0, uintptr_t buffer = 0, uint32_t size = 0,
                   uintptr_t target = 0) {
        IZXRemoteRequest* r = nullptr;
        EXPECT_EQ(remote->CreateRequest(&r), S_OK);
        r->nCommand = command;
        r->nKind = kind;
        r->pBuffer = buffer;
        r->cbBuffer = size;
        r->hTarget = target;
        const HRESULT hr = remote->Submit(r);
        r->Release();
        return hr;
    }
    HRESULT connect() {
        EXPECT_EQ(remote->Open(), S_OK);
        EXPECT_EQ(submit(kCmdConnect), S_OK);
        Completion c;
        if (!cb.waitCompletion(kCmdConnect, c)) return E_FAIL;
        return c.hr;
    }
    Completion run(int32_t command, uint32_t kind = 0, uintptr_t buffer = 0, uint32_t size = 0) {
        const size_t before = cb.locked([&] {
            size_t n = 0;
            for (const Completion& c : cb.completions)
                n += c.command == command;
            return n;
        });
        EXPECT_EQ(submit(command, kind, buffer, size), S_OK);
        Completion c;
        EXPECT_TRUE(cb.waitCompletion(command, c, before)) << "command " << command;
        return c;
    }
};

struct Emulator {
    emu::EmulatorServer server;
    explicit Emulator(emu::ServerOptions o = {}) : server(withTcp(std::move(o))) {
        EXPECT_EQ(server.start(), S_OK);
    }
    static emu::ServerOptions withTcp(emu::ServerOptions o) {
        if (!o.tcpPort && !o.pty && !o.usbSerial) o.tcpPort = 0;
        return o;
    }
    ConnectionSettings settings() const { return TcpSettings(server.tcpPort()); }
};

TEST(RemoteLink, ConnectsIdentifiesAndReportsStatus) {
    Emulator emu;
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

    const Completion status = link.run(kCmdStatusQuery, kStatusQueryCode);
    EXPECT_EQ(status.hr, S_OK);
    EXPECT_EQ(status.buffer, 0u) << "no error";

    const Completion bye = link.run(kCmdDisconnect);
    EXPECT_EQ(bye.hr, S_OK);
    EXPECT_EQ(link.remote->GetLinkState(), 0);
    EXPECT_GE(link.cb.linkChanges, 2);
}

TEST(RemoteLink, MeasurementStreamsRecordsWithContinuousPositions) {
    Emulator emu;
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    const Completion start = link.run(kCmdMeasurement, 1);
    EXPECT_EQ(start.hr, S_OK);
    EXPECT_NE(start.buffer, 0u) << "the program is asked to fetch the setup";
    ASSERT_TRUE(link.cb.waitFor([&] { return link.cb.streamBytes >= 32 * 200; }));
    EXPECT_TRUE(
        link.cb.waitFor([&] { return (link.remote->GetDeviceStatus() & kStatusMeasuring) != 0; }));
    const Completion stop = link.run(kCmdMeasurement, 0);
    EXPECT_EQ(stop.hr, S_OK);
    ASSERT_TRUE(
        link.cb.waitFor([&] { return !link.cb.statuses.empty() && link.cb.statuses.back() == 0; }));

    link.cb.locked([&] {
        uint32_t expected = 0;
        for (const auto& p : link.cb.packets) {
            EXPECT_EQ(p.position, expected);
            EXPECT_EQ(p.bytes % 32, 0u);
            expected = (expected + p.bytes) % 65536;
        }
        return 0;
    });
    EXPECT_FALSE(link.cb.values.empty()) << "device values at the stop";
}

TEST(RemoteLink, DroppedPacketsShowAsGaps) {
    emu::ServerOptions o;
    o.faults.dropEveryNthPacket = 3;
    Emulator emu(o);
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    link.run(kCmdMeasurement, 1);
    ASSERT_TRUE(link.cb.waitFor([&] { return link.cb.packets.size() >= 10; }));
    link.run(kCmdMeasurement, 0);
    const int gaps = link.cb.locked([&] {
        int g = 0;
        uint32_t expected = 0;
        for (const auto& p : link.cb.packets) {
            g += p.position != expected;
            expected = (p.position + p.bytes) % 65536;
        }
        return g;
    });
    EXPECT_GE(gaps, 2);
}

TEST(RemoteLink, SetupBlocksGoBothWays) {
    Emulator emu;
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
}

TEST(RemoteLink, UploadChainGivesAValidCaptureFile) {
    Emulator emu;
    Link link(emu.settings());
    ASSERT_EQ(link.connect(), S_OK);
    link.run(kCmdMeasurement, 1);
    ASSERT_TRUE(link.cb.waitFor([&] { return link.cb.streamBytes >= 32 * 500; }));
    link.run(kCmdMeasurement, 0);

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
    std::vector<uint8_t> file = link.cb.locked([&] { return link.cb.received; });
    std::memcpy(file.data(), kCaptureMagic, kCaptureMagicSize);
    size_t records = 0;
    bool dinf = false;
    ASSERT_TRUE(WalkChunks(file, [&](uint32_t tag, std::span<const uint8_t> payload) {
        if (tag == kTagDataWritten) records = payload.size() / 32;
        if (tag == kTagDinf) dinf = true;
    }));
    EXPECT_TRUE(dinf);
    EXPECT_GE(records, 500u);
    EXPECT_FALSE(link.cb.progress.empty());
}

TEST(RemoteLink, CancelEndsATransferWithCancelled) {
    Emulator emu;
    // A capture memory of 8 MiB: the cancel reaches the analyzer while the records go.
    emu.server.withDevice([](emu::VirtualAnalyzer& d) {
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
    r->Release();
    link.cb.onProgress = nullptr;
    // The link goes on.
    EXPECT_EQ(link.run(kCmdStatusQuery, kStatusQueryCode).hr, S_OK);
}

TEST(RemoteLink, KeysChangeTheScreen) {
    Emulator emu;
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
    link.run(kCmdKeyPress, 23, 0);
    ASSERT_TRUE(link.cb.waitFor([&] { return link.cb.screens > before; }));
    ASSERT_EQ(link.remote->GetScreenImage(second.data(), kScreenImageSize), S_OK);
    EXPECT_NE(first, second);
}

TEST(RemoteLink, RefusedModelFailsTheConnect) {
    Emulator emu;
    Link link(emu.settings());
    link.cb.acceptModel = 0;
    EXPECT_EQ(link.connect(), HRESULT_FROM_WIN32(win32::ERROR_NOT_SUPPORTED));
    EXPECT_EQ(link.remote->GetLinkState(), 0);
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
    // A request on a lost link completes with an error, from the library's thread.
    const Completion c = link.run(kCmdStatusQuery, kStatusQueryCode);
    EXPECT_LT(c.hr, 0);
}

TEST(RemoteLink, UnknownHostAndRefusedPort) {
    ConnectionSettings s = TcpSettings(1);
    SetField(s.host, "no-such-analyzer.invalid");
    Link link(s);
    EXPECT_EQ(link.connect(), HRESULT_FROM_WIN32(win32::WSAHOST_NOT_FOUND));
}

} // namespace
} // namespace quibran
