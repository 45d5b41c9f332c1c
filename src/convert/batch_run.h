// A batch of conversions: files converted one after another, or up to N at once with an engine
// each, until all are done or a stop is requested (the current reports are closed with what
// was written, no further file starts).
//
// Threads: run() blocks on the calling thread and converts on worker threads; requestStop()
// and the progress snapshot may be called from any thread; the observer is called on the
// worker threads (one call at a time).
#pragma once

#include "convert/batch_conversion.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quibran {

struct BatchSettings {
    BatchConversionJob choices; ///< channel, HEX, CSV, relative time, OBD; paths unused
    std::optional<std::filesystem::path> outputFolder;
    unsigned jobs = 1;
};

struct BatchFileResult {
    size_t index = 0;
    std::filesystem::path source;
    std::filesystem::path report;
    FileConversion conversion;
};

class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    virtual void fileFinished(const BatchFileResult& result) = 0;
    /// A record line of some file was printed (the dialog's per-file progress step).
    virtual void recordPrinted() {}
};

struct BatchProgress {
    size_t filesDone = 0;
    uint64_t recordsDone = 0;  ///< of the files being converted now
    uint64_t recordsTotal = 0; ///< of the files being converted now
};

class BatchRun {
public:
    BatchRun(std::vector<std::filesystem::path> files, BatchSettings settings,
             const ResourceStrings& strings);
    ~BatchRun();

    /// Converts the files; returns the results of the files that were started, in file order.
    std::vector<BatchFileResult> run(BatchObserver* observer = nullptr);
    void requestStop();
    bool stopRequested() const { return stop_.load(); }
    BatchProgress progress() const;

private:
    struct Worker;
    void work(Worker& w, BatchObserver* observer);

    std::vector<std::filesystem::path> files_;
    BatchSettings settings_;
    const ResourceStrings& strings_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> next_{0};
    std::atomic<size_t> done_{0};
    std::mutex mutex_; // results_ and observer calls
    std::vector<BatchFileResult> results_;
};

} // namespace quibran
