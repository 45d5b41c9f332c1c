// The monitoring stream's receive path: a stream of MONITOR_DATA frames of 256 records each
// through the frame decoder and the message decoder, read in socket-sized chunks, the work the
// remote library's I/O thread does while a measurement runs (up to about 10 MB/s). Reports
// bytes per second of stream; the CRC-32 alone and the serial line's unstuffing for scale.

#include "remote/wire/frame.h"
#include "remote/wire/messages.h"
#include "remote/wire/stuffing.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

using namespace quibran::wire;

constexpr size_t kFrames = 512;
constexpr size_t kRecordsPerFrame = 256;

std::vector<uint8_t> BuildStream() {
    std::mt19937 rng(4711);
    std::vector<uint8_t> records(kRecordsPerFrame * MonitorData::kRecordSize);
    std::vector<uint8_t> stream;
    uint16_t position = 0;
    for (size_t i = 0; i < kFrames; ++i) {
        for (auto& b : records)
            b = static_cast<uint8_t>(rng());
        AppendMessage(stream, MonitorData{position, records}, static_cast<uint32_t>(i));
        position = static_cast<uint16_t>(position + records.size());
    }
    return stream;
}

const std::vector<uint8_t>& Stream() {
    static const std::vector<uint8_t> stream = BuildStream();
    return stream;
}

void BM_DecodeMonitorStream(benchmark::State& state) {
    const std::vector<uint8_t>& stream = Stream();
    const size_t chunkSize = static_cast<size_t>(state.range(0));
    Frame frame;
    for (auto _ : state) {
        FrameDecoder decoder;
        decoder.setKnownTypes(TypesAcceptedBy(Side::Client));
        size_t records = 0;
        for (size_t at = 0; at < stream.size(); at += chunkSize) {
            std::span<const uint8_t> chunk(stream.data() + at,
                                           std::min(chunkSize, stream.size() - at));
            while (!chunk.empty()) {
                chunk = chunk.subspan(decoder.feed(chunk));
                while (decoder.next(frame)) {
                    const auto m = MonitorData::Decode(frame.payload);
                    if (!m) std::abort();
                    records += m->recordCount();
                    benchmark::DoNotOptimize(m->records.data());
                }
                if (decoder.error() != FrameError::None) std::abort();
            }
        }
        if (records != kFrames * kRecordsPerFrame) std::abort();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
// A TCP segment's payload and a large socket read.
BENCHMARK(BM_DecodeMonitorStream)->Arg(1460)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_Crc32(benchmark::State& state) {
    const std::vector<uint8_t>& stream = Stream();
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32(stream));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond);

void BM_UnstuffMonitorStream(benchmark::State& state) {
    const std::vector<uint8_t> line = Stuff(Stream());
    std::vector<uint8_t> out;
    out.reserve(Stream().size());
    for (auto _ : state) {
        Unstuffer u;
        out.clear();
        for (size_t at = 0; at < line.size(); at += 4096) {
            if (!u.feed({line.data() + at, std::min<size_t>(4096, line.size() - at)}, out)) {
                std::abort();
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_UnstuffMonitorStream)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
