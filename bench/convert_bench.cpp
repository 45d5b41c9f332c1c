// Conversion speed: a capture of 1,000,000 mixed records to the text and the CSV report,
// through the whole engine (load, format, write), and the floor: writing the same number of
// bytes with one buffered write loop.
//
// convert_bench --export-capture FILE --export-candump FILE writes the capture and the same
// frames as a candump log (for can-utils log2asc) and exits; bench/compare_log2asc.sh uses it.
#include "capture/capture_file.h"
#include "convert/batch_conversion.h"
#include "mixed_capture.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <string>
#include <unistd.h>

namespace quibran::bench {
namespace {

constexpr size_t kRecords = 1000000;

struct Fixture {
    Fixture() {
        test::write_file(capture(), MixedCaptureFile(kRecords));
        test::write_file(obdCapture(), MixedCaptureFile(kRecords, true));
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir.path(), ec);
    }
    std::filesystem::path capture() const { return dir / "mixed.DT"; }
    std::filesystem::path obdCapture() const { return dir / "obd.DT"; }
    test::TempDir dir;
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void Convert(benchmark::State& state, bool csv) {
    Fixture& f = Shared();
    ConversionEngine engine;
    BatchConversionJob job;
    job.source = f.capture();
    job.output = f.dir / (csv ? "mixed.csv" : "mixed.txt");
    job.csv = csv;
    uint64_t bytes = 0;
    for (auto _ : state) {
        const FileConversion r =
            ConvertCaptureFile(job, engine, PrintOutTarget{}, ResourceStrings{});
        if (r.status != FileConversionStatus::Converted) state.SkipWithError("conversion failed");
        bytes = std::filesystem::file_size(job.output);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["report_bytes"] = static_cast<double>(bytes);
}

// The OBD-II report of channel 1 over a capture of which a third is OBD-II traffic.
void BM_ConvertObd(benchmark::State& state) {
    Fixture& f = Shared();
    ConversionEngine engine;
    BatchConversionJob job;
    job.source = f.obdCapture();
    job.output = f.dir / "obd.txt";
    job.obd = 1;
    job.channel = 1;
    for (auto _ : state) {
        const FileConversion r =
            ConvertCaptureFile(job, engine, PrintOutTarget{}, ResourceStrings{});
        if (r.status != FileConversionStatus::Converted) {
            state.SkipWithError(
                fmt::format("conversion failed: {}", static_cast<int>(r.status)).c_str());
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
    state.counters["report_bytes"] = static_cast<double>(std::filesystem::file_size(job.output));
}

void BM_ConvertText(benchmark::State& state) {
    Convert(state, false);
}
void BM_ConvertCsv(benchmark::State& state) {
    Convert(state, true);
}

// --write-floor BYTES LINE FILE: BYTES in lines of LINE characters (CR LF included) through a
// 1 MiB buffer, the plain cost of writing a report of that size.
int WriteFloorLoop(uint64_t total, size_t lineLength, const char* path) {
    std::string line(lineLength > 2 ? lineLength - 2 : 1, 'x');
    line += "\r\n";
    std::vector<char> buffer(1 << 20);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 1;
    size_t used = 0;
    uint64_t written = 0;
    while (written + used < total) {
        const size_t n = std::min<uint64_t>(line.size(), total - written - used);
        if (buffer.size() - used < n) {
            written += static_cast<uint64_t>(::write(fd, buffer.data(), used));
            used = 0;
        }
        std::memcpy(buffer.data() + used, line.data(), n);
        used += n;
    }
    written += static_cast<uint64_t>(::write(fd, buffer.data(), used));
    return ::close(fd) == 0 && written == total ? 0 : 1;
}

// The same number of bytes as a report, in lines of the report's mean length, written
// through a 1 MiB buffer.
void WriteFloor(benchmark::State& state, bool csv) {
    Fixture& f = Shared();
    const auto report = f.dir / (csv ? "mixed.csv" : "mixed.txt");
    if (!std::filesystem::exists(report)) {
        ConversionEngine engine;
        BatchConversionJob job{{}, f.capture(), report, 0, 0, 0, csv, 0, 0};
        (void)ConvertCaptureFile(job, engine, PrintOutTarget{}, ResourceStrings{});
    }
    const uint64_t total = std::filesystem::file_size(report);
    const auto out = f.dir / "floor.out";
    for (auto _ : state)
        if (WriteFloorLoop(total, static_cast<size_t>(total / kRecords), out.c_str()) != 0)
            state.SkipWithError("write failed");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRecords));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}

void BM_WriteFloorText(benchmark::State& state) {
    WriteFloor(state, false);
}
void BM_WriteFloorCsv(benchmark::State& state) {
    WriteFloor(state, true);
}

BENCHMARK(BM_ConvertText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertObd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFloorText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteFloorCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frames of the capture as a candump log: "(seconds.micros) can0 ID#DATA". Every record
// becomes one frame, so that log2asc handles as many frames as the engine handles records.
void ExportCandump(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return;
    const auto records = MixedRecords(kRecords);
    for (const auto& r : records) {
        const uint32_t t = r.dwTime & 0x7FFFFFFFu;
        const bool extended = (r.bFrame & 0x80) != 0 && NormalizeKind(r.bKind) <= 2;
        const uint32_t id = extended ? (r.dwId & 0x1FFFFFFFu) : ((r.dwId >> 18) & 0x7FF);
        const int count = std::clamp<int>(r.cCount, 0, 8);
        std::string data;
        for (int i = 0; i < count; ++i)
            data += fmt::format("{:02X}", r.abData[i]);
        fmt::print(f, "({}.{:06d}) can{} {}#{}\n", 1767139200 + t / 1000000, t % 1000000,
                   NormalizeKind(r.bKind) % 2 == 0 ? 1 : 0,
                   extended ? fmt::format("{:08X}", id) : fmt::format("{:03X}", id), data);
    }
    std::fclose(f);
}

} // namespace
} // namespace quibran::bench

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--write-floor") == 0)
        return quibran::bench::WriteFloorLoop(std::stoull(argv[2]), std::stoul(argv[3]), argv[4]);
    std::string capture, candump;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--export-capture") == 0) capture = argv[i + 1];
        if (std::strcmp(argv[i], "--export-candump") == 0) candump = argv[i + 1];
    }
    if (!capture.empty() || !candump.empty()) {
        if (!capture.empty())
            quibran::test::write_file(capture,
                                      quibran::bench::MixedCaptureFile(quibran::bench::kRecords));
        if (!candump.empty()) quibran::bench::ExportCandump(candump);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
