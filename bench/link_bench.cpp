// The device link's measurement stream end to end: records per second from the virtual
// analyzer through libquibranrmt to OnMonitorData, over TCP on loopback and over the Unix
// socket of the USB registry. The analyzer runs in its flood mode (the capture memory, 65,536
// mixed records, streamed over and over as fast as the link takes it), so the link is
// measured rather than the bus simulation. Each iteration waits for 2^20 more records.
//
// Counters: items_per_second is records per second, bytes_per_second the record bytes;
// x_goal the rate over the goal of 50 times two fully loaded 1 Mbit/s CAN channels (8-byte
// standard frames) with the ANALOG function's samples every 1 ms; gaps the stream positions
// that did not follow on (0: nothing was lost).

#include "quibranrmt/quibranrmt.h"

#include "emulator/emulator_server.h"
#include "emulator/traffic.h"
#include "emulator/traffic_config.h"
#include "mixed_capture.h"
#include "settings/settings_records.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <string>

namespace {

using namespace quibran;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kBatch = 1u << 20;
constexpr size_t kMemoryRecords = 1u << 16;
constexpr char kSerial[] = "ZX7100BENCH";

/// Records per second of two fully loaded 1 Mbit/s CAN channels with 8-byte standard frames
/// and the ANALOG function's sample records at its fastest interval.
double BusRecordRate() {
    const double framesPerChannel = 1e6 / emu::CanFrameBits(false, 8);
    const double samples = 1e6 / emu::AnalogIntervalMicros(0);
    return 2 * framesPerChannel + samples;
}

// Counts what arrives; the stream positions must follow on.
class CountingCallback final : public IZXRemoteCallback {
public:
    int32_t OnDeviceIdentified(uint32_t, uint32_t) override { return 1; }
    void OnPanelReset() override {}
    void OnLinkStateChanged() override {}
    void OnRequestCompleted(IZXRemoteRequest* r) override {
        std::lock_guard lock(m_);
        lastResult_ = r->hrResult;
        ++completions_;
        cv_.notify_all();
    }
    void OnRequestProgress(IZXRemoteRequest*, uint32_t, uint32_t) override {}
    void OnLinkLost() override {
        std::lock_guard lock(m_);
        lost_ = true;
        cv_.notify_all();
    }
    void OnDeviceStatus(uint32_t) override {}
    void OnReserved7() override {}
    void OnScreenUpdated() override {}
    void OnReserved9(uint32_t, uint32_t, uint32_t) override {}
    void OnMonitorData(uint32_t sequence, const void* records, uint32_t bytes) override {
        benchmark::DoNotOptimize(records);
        if (sequence != expected_) ++gaps_;
        expected_ = (sequence + bytes) & 0xFFFF;
        const uint64_t n = records_.fetch_add(bytes / 32) + bytes / 32;
        if (n >= waitingFor_.load(std::memory_order_relaxed)) {
            std::lock_guard lock(m_);
            cv_.notify_all();
        }
    }
    void OnReserved11(uint32_t, uint32_t) override {}
    HRESULT OnRequestData(IZXRemoteRequest*, uint32_t, const void*, int32_t*) override {
        return S_OK;
    }
    int32_t OnReserved13(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    int32_t OnDeviceValues(uint32_t, const void*, uint32_t) override { return 0; }
    void OnSetupData(const void*, uint32_t, uint32_t) override {}

    uint64_t records() const { return records_.load(); }
    uint64_t gaps() const { return gaps_.load(); }
    /// Waits until n records arrived; false when the link went or nothing came for 10 s.
    bool waitRecords(uint64_t n) {
        waitingFor_ = n;
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] {
            return lost_ || records_.load() >= n;
        }) && !lost_;
    }
    /// Waits for the n-th completion and gives its result.
    HRESULT waitCompletion(int n) {
        std::unique_lock lock(m_);
        if (!cv_.wait_for(lock, std::chrono::seconds(10), [&] { return completions_ >= n; }))
            return E_FAIL;
        return lastResult_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::atomic<uint64_t> records_{0};
    std::atomic<uint64_t> waitingFor_{UINT64_MAX};
    uint32_t expected_ = 0; // reader thread only
    std::atomic<uint64_t> gaps_{0};
    HRESULT lastResult_ = S_OK;
    int completions_ = 0;
    bool lost_ = false;
};

enum class Transport { Tcp, Usb };

// The analyzer flooding one connected remote object.
class Rig {
public:
    explicit Rig(Transport t) {
        emu::ServerOptions o;
        o.faults.floodRecords = UINT32_MAX;
        if (t == Transport::Tcp) {
            o.tcpPort = 0;
        } else {
            // A private registry folder for the bench's device.
            std::string pattern =
                (std::filesystem::temp_directory_path() / "quibran-bench-XXXXXX").string();
            runtime_ = ::mkdtemp(pattern.data());
            if (const char* old = std::getenv("XDG_RUNTIME_DIR")) savedRuntime_ = old;
            ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
            o.usbSerial = kSerial;
        }
        server_.emplace(o);
        server_->withDevice(
            [](emu::VirtualAnalyzer& d) { d.loadMemory(bench::MixedRecords(kMemoryRecords)); });
        if (FAILED(server_->start())) fail("the analyzer does not listen");

        ConnectionSettings c = DefaultLiveConnection();
        if (t == Transport::Tcp) {
            c.method = kMethodLanConverter;
            SetField(c.host, "127.0.0.1");
            SetField(c.dataService, fmt::format("{}", server_->tcpPort()));
        } else {
            c.method = kMethodUsb;
            SetField(c.serialNumber, kSerial);
        }
        ZXCreateRemote(&remote_);
        remote_->SetConnection(&c);
        remote_->SetCallback(&cb_);
        remote_->Open();
        if (FAILED(run(kCmdConnect, 0))) fail("no connect");
        if (FAILED(run(kCmdMeasurement, 1))) fail("no start");
    }
    ~Rig() {
        (void)run(kCmdMeasurement, 0);
        remote_->Close();
        remote_->Release();
        server_->stop();
        server_.reset();
        if (!runtime_.empty()) {
            if (savedRuntime_)
                ::setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
            else
                ::unsetenv("XDG_RUNTIME_DIR");
            std::error_code ec;
            std::filesystem::remove_all(runtime_, ec);
        }
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    CountingCallback& cb() { return cb_; }

private:
    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "link_bench: %s\n", what);
        std::exit(1);
    }
    HRESULT run(int32_t command, uint32_t kind) {
        IZXRemoteRequest* r = nullptr;
        remote_->CreateRequest(&r);
        r->nCommand = command;
        r->nKind = kind;
        const HRESULT submitted = remote_->Submit(r);
        r->Release();
        if (FAILED(submitted)) return submitted;
        return cb_.waitCompletion(++submitted_);
    }

    std::string runtime_;
    std::optional<std::string> savedRuntime_;
    std::optional<emu::EmulatorServer> server_;
    CountingCallback cb_;
    IZXRemote* remote_ = nullptr;
    int submitted_ = 0;
};

void BM_LinkStream(benchmark::State& state, Transport transport) {
    Rig rig(transport);
    // The first batch warms the link up (socket buffers, the analyzer's first turns).
    if (!rig.cb().waitRecords(kBatch)) {
        state.SkipWithError("the stream stopped");
        return;
    }
    const uint64_t first = rig.cb().records();
    const auto start = Clock::now();
    for (auto _ : state) {
        if (!rig.cb().waitRecords(rig.cb().records() + kBatch)) {
            state.SkipWithError("the stream stopped");
            return;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const uint64_t records = rig.cb().records() - first;
    state.SetItemsProcessed(static_cast<int64_t>(records));
    state.SetBytesProcessed(static_cast<int64_t>(records * sizeof(CAPTURE_RECORD)));
    state.counters["x_goal"] = records / seconds / (50 * BusRecordRate());
    state.counters["gaps"] = static_cast<double>(rig.cb().gaps());
}
BENCHMARK_CAPTURE(BM_LinkStream, tcp, Transport::Tcp)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinkStream, usb, Transport::Usb)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
