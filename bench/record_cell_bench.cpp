// Frame-list cell formatting: every one of the 23 cells of a mixed 1,000,000-record capture,
// the work the frame list does when a user scrolls or pages through a large capture.
// Reports the time per cell.

#include "capture/record_cell.h"

#include "support/record_builder.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using namespace quibran;
using test::counter_time;
using test::lin_header;
using test::make_can;
using test::make_lin;
using test::make_record;

constexpr size_t kRecordCount = 1000000;

/// A capture mixing every record shape the frame list meets, with a 1 us counter that wraps
/// at 27 bits now and then.
std::vector<CAPTURE_RECORD> BuildCapture() {
    std::mt19937 rng(4711);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    auto byte = [&] { return static_cast<uint8_t>(rng()); };

    std::vector<CAPTURE_RECORD> records;
    records.reserve(kRecordCount);
    uint32_t count = 0x7FFFFFF - 200000; // crosses the wrap early on
    for (size_t i = 0; i < kRecordCount; ++i) {
        count = (count + 1 + pick(400)) & 0x7FFFFFF;
        const uint32_t time = counter_time(count);
        const auto channel = static_cast<uint8_t>(1 + pick(2));
        CAPTURE_RECORD r = make_record(KIND_SAMPLE);
        const uint32_t shape = pick(100);
        if (shape < 30) { // CAN data, standard and extended, some with detail information
            const bool extended = pick(3) == 0;
            const uint32_t id = extended ? (rng() & 0x1FFFFFFF) : pick(0x800);
            const auto n = pick(9);
            r = make_can(channel, id, extended, {}, time);
            r.cCount = static_cast<int8_t>(n);
            r.bFrame = static_cast<uint8_t>(r.bFrame | n);
            for (uint32_t b = 0; b < n; ++b)
                r.abData[b] = byte();
            if (pick(2) == 0) {
                r.bFrame |= 0x20;
                static constexpr uint16_t kStatus[] = {0x0000, 0x0001, 0x0080, 0x0100, 0x0200};
                r.wStatus = kStatus[pick(5)];
                r.abData[8] = byte();
                r.abData[9] = byte();
            }
        } else if (shape < 35) { // remote frames
            r = make_can(channel, pick(0x800), pick(2) == 0, {}, time);
            r.bFrame = static_cast<uint8_t>(r.bFrame | 0x40 | pick(16));
        } else if (shape < 42) { // error frames at every completion stage
            static constexpr uint16_t kStage[] = {0x0000, 0x0400, 0x0C00, 0x1C00, 0x3C00, 0x7C00};
            r = make_can(channel, pick(0x800), pick(2) == 0, {}, time);
            r.bFrame = static_cast<uint8_t>(r.bFrame | 0x30 | 8);
            r.cCount = static_cast<int8_t>(pick(9));
            r.wStatus = static_cast<uint16_t>(kStage[pick(6)] | (pick(2) ? 0x0080 : 0x0100));
            for (auto& b : r.abData)
                b = byte();
        } else if (shape < 80) { // LIN in all its forms
            const auto kind = static_cast<uint8_t>(KIND_LIN1 + channel - 1);
            r = make_lin(kind, byte(), {}, time);
            r.dwId = lin_header(byte(), 0x55, 0x00);
            const uint32_t form = pick(10);
            if (form < 6) { // ordinary frames: partial headers to full responses
                r.cCount = static_cast<int8_t>(static_cast<int>(pick(14)) - 4);
            } else if (form < 8) { // headerless runs
                r.bFrame = 2;
                r.cCount = static_cast<int8_t>(1 + pick(9));
            } else { // other forms
                r.bFrame = static_cast<uint8_t>(1 + pick(255));
                r.cCount = static_cast<int8_t>(static_cast<int>(pick(13)) - 3);
            }
            for (uint32_t b = 0; b < 9; ++b)
                r.abData[b] = byte();
            static constexpr uint16_t kStatus[] = {0x0000, 0x0000, 0x0000, 0x0004, 0x0010,
                                                   0x0001, 0x0002, 0x0800, 0x1000, 0x2000,
                                                   0x4000, 0x8000, 0xC000};
            r.wStatus = kStatus[pick(13)];
        } else if (shape < 92) { // input samples
            r = make_record(KIND_SAMPLE);
            r.dwTime = time;
        } else if (shape < 96) { // frames with a valid sample: 0x11-style kinds
            r = make_can(channel, pick(0x800), false, {byte(), byte()}, time);
            r.bKind = static_cast<uint8_t>(r.bKind | kSampleFlag);
        } else { // overrun and lost data, with and without the sample flag
            static constexpr uint8_t kKinds[] = {0x40, 0x41, 0x50, 0x51};
            r = make_record(kKinds[pick(4)]);
            r.dwTime = time;
        }
        r.bInputs = byte();
        r.sAnalog1 = static_cast<int16_t>(rng());
        r.sAnalog2 = static_cast<int16_t>(static_cast<int>(pick(2001)) - 1000);
        r.sAnalog3 = static_cast<int16_t>(static_cast<int>(pick(20001)) - 10000);
        r.sAnalog4 = static_cast<int16_t>(pick(500));
        records.push_back(r);
    }
    return records;
}

const std::vector<CAPTURE_RECORD>& Capture() {
    static const std::vector<CAPTURE_RECORD> records = BuildCapture();
    return records;
}

void BM_FrameListCells(benchmark::State& state) {
    const auto& records = Capture();
    CAPTURE_FORMAT_CONTEXT ctx;
    ctx.timeMode = 0;
    ctx.inputsPresent = 1;
    ctx.chunkTag = FourCc("MONC");
    ctx.delta = state.range(0) != 0;
    for (auto& lin : ctx.lin) {
        lin.frameEndMode = 1;
        for (int id = 0; id < 64; ++id)
            lin.dataLength[id] = static_cast<int8_t>(id % 9);
    }

    char out[kCellTextSize];
    size_t chars = 0;
    for (auto _ : state) {
        uint32_t previous = kNoPreviousTime;
        for (const CAPTURE_RECORD& r : records) {
            for (int column = 0; column < kFrameListColumnCount; ++column) {
                chars += FormatRecordCell(out, column, r, previous, ctx);
            }
            previous = r.dwTime;
        }
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(chars);
    }
    const auto cells = static_cast<int64_t>(records.size()) * int64_t{kFrameListColumnCount};
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * cells);
    state.counters["per_cell"] = benchmark::Counter(static_cast<double>(cells),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameListCells)->ArgName("delta")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
