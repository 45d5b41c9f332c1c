// zxdatcnv convert: capture data files to text or CSV reports, one report per file.
#include "cli_context.h"
#include "convert/batch_run.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <fmt/format.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace quibran::cli {

namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
    gInterrupted.store(true);
}

bool HasDtExtension(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return ext == ".DT";
}

// Files as given; a folder stands for its "*.DT" files (any case), in name order.
std::vector<std::filesystem::path> ExpandInputs(const std::vector<std::filesystem::path>& in) {
    std::vector<std::filesystem::path> files;
    for (const auto& p : in) {
        std::error_code ec;
        if (!std::filesystem::is_directory(p, ec)) {
            files.push_back(p);
            continue;
        }
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(p, ec))
            if (!entry.is_directory(ec) && HasDtExtension(entry.path()))
                found.push_back(entry.path());
        if (ec)
            fmt::print(stderr, "zxdatcnv: {}: cannot list the folder: {}\n", p.string(),
                       ec.message());
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

std::string Describe(const FileConversion& r, const CliContext& ctx,
                     const std::filesystem::path& report) {
    switch (r.status) {
    case FileConversionStatus::NotConvertible:
        if (r.error) return fmt::format("cannot read: {}", r.error.text());
        return ctx.strings.get(kStrNotConvertible);
    case FileConversionStatus::CannotCreate:
        return fmt::format("cannot create {}: {}", report.string(), r.error.text());
    case FileConversionStatus::WriteFailed:
        return fmt::format("cannot write {}: {} (the report is incomplete)", report.string(),
                           r.error.text());
    case FileConversionStatus::NotAvailable:
        return "this report kind is not available";
    case FileConversionStatus::Converted:
    case FileConversionStatus::Stopped:
        break;
    }
    return {};
}

// Names every skipped file on stderr as it finishes; the progress line is redrawn after.
class SkipReporter : public BatchObserver {
public:
    SkipReporter(const CliContext& ctx, std::mutex& stderrMutex, bool progressShown)
        : ctx_(ctx), mutex_(stderrMutex), progressShown_(progressShown) {}
    void fileFinished(const BatchFileResult& r) override {
        const FileConversionStatus s = r.conversion.status;
        if (s == FileConversionStatus::Converted || s == FileConversionStatus::Stopped) return;
        skipped.fetch_add(1);
        std::lock_guard lock(mutex_);
        if (progressShown_) fmt::print(stderr, "\r\033[K");
        fmt::print(stderr, "zxdatcnv: {}: {}\n", r.source.string(),
                   Describe(r.conversion, ctx_, r.report));
    }
    std::atomic<size_t> skipped{0};

private:
    const CliContext& ctx_;
    std::mutex& mutex_;
    bool progressShown_;
};

} // namespace

int RunConvert(const CliContext& ctx, const ConvertOptions& options) {
    BatchSettings settings;
    settings.choices.channel = static_cast<uint32_t>(options.channel);
    settings.choices.hex = options.hex;
    settings.choices.csv = options.csv;
    settings.choices.relative = options.relative;
    settings.choices.obd = options.obd;
    settings.outputFolder = options.outputFolder;
    settings.jobs = options.jobs;
    // Two sources whose reports would have one name (a.DT in two folders with -o) would
    // overwrite each other, or, converted at once, mix: the later one is skipped.
    std::vector<std::filesystem::path> files;
    size_t clashes = 0;
    {
        std::map<std::filesystem::path, std::filesystem::path> reports;
        for (const auto& f : ExpandInputs(options.inputs)) {
            const auto report = std::filesystem::weakly_canonical(
                ReportPathFor(f, options.csv, options.outputFolder));
            const auto [it, fresh] = reports.emplace(report, f);
            if (!fresh) {
                ++clashes;
                fmt::print(stderr, "zxdatcnv: {}: skipped: its report {} is that of {}\n",
                           f.string(), report.string(), it->second.string());
                continue;
            }
            files.push_back(f);
        }
    }
    BatchRun batch(files, settings, ctx.strings);

    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    std::mutex stderrMutex;
    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    SkipReporter reporter(ctx, stderrMutex, showProgress);

    // The watcher passes an interrupt on to the batch (as the dialog's stop button does) and
    // draws the progress bar: files done, and the records of the files in hand.
    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        while (!finished.load()) {
            if (gInterrupted.load() && !batch.stopRequested()) batch.requestStop();
            if (showProgress) {
                const BatchProgress p = batch.progress();
                constexpr int kWidth = 30;
                const int filled = p.recordsTotal == 0
                                       ? 0
                                       : static_cast<int>(p.recordsDone * kWidth / p.recordsTotal);
                std::lock_guard lock(stderrMutex);
                fmt::print(stderr, "\r\033[Kfiles {}/{} [{}{}] records {}/{}", p.filesDone,
                           files.size(), std::string(filled, '#'),
                           std::string(kWidth - filled, '.'), p.recordsDone, p.recordsTotal);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const auto results = batch.run(&reporter);
    finished.store(true);
    watcher.join();
    if (showProgress) fmt::print(stderr, "\r\033[K");

    if (gInterrupted.load() || batch.stopRequested()) {
        const auto converted =
            std::count_if(results.begin(), results.end(), [](const BatchFileResult& r) {
                return r.conversion.status == FileConversionStatus::Converted;
            });
        fmt::print(stderr, "zxdatcnv: interrupted; {} of {} files converted completely\n",
                   converted, files.size());
        return kExitInterrupted;
    }
    return reporter.skipped.load() + clashes == 0 ? kExitOk : kExitSkipped;
}

} // namespace quibran::cli
