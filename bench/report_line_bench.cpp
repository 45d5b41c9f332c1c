// Report line formatting over a mixed capture of 1,000,000 records: one iteration formats every
// record's line; "per_line" is the time per line.
#include "convert/report_line.h"

#include "mixed_capture.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace quibran;

const std::vector<CAPTURE_RECORD>& Records() {
    static const std::vector<CAPTURE_RECORD> records = bench::MixedRecords(1'000'000);
    return records;
}

ReportLineContext Context(bool relative, bool hex) {
    ReportLineContext ctx;
    ctx.timeMode = 3;
    ctx.inputsPresent = 1;
    ctx.chunkTag = FourCc("MDCL");
    ctx.relative = relative;
    ctx.hex = hex;
    ctx.lin[0].frameEndMode = 1; // LIN channel 1 takes its data lengths from the ID table
    for (int id = 0; id < 64; ++id)
        ctx.lin[0].dataLength[id] = static_cast<int8_t>(1 + id % 8);
    return ctx;
}

using LineFormatter = size_t (*)(char (&)[kReportLineCapacity], const CAPTURE_RECORD&, uint32_t,
                                 const ReportLineContext&);

void Lines(benchmark::State& state, LineFormatter format, bool relative, bool hex) {
    const std::vector<CAPTURE_RECORD>& records = Records();
    const ReportLineContext ctx = Context(relative, hex);
    char line[kReportLineCapacity];
    size_t bytes = 0;
    for (auto _ : state) {
        uint32_t previous = kNoPreviousTime;
        for (const CAPTURE_RECORD& r : records) {
            bytes += format(line, r, previous, ctx);
            benchmark::DoNotOptimize(line);
            previous = r.dwTime;
        }
    }
    const auto lines = static_cast<double>(state.iterations() * records.size());
    state.counters["per_line"] =
        benchmark::Counter(lines, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(lines));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK_CAPTURE(Lines, text_absolute, FormatTextLine, false, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lines, text_relative, FormatTextLine, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lines, text_hex, FormatTextLine, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Lines, csv, FormatCsvLine, false, false)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
