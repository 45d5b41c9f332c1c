#include "convert/batch_run.h"

#include <algorithm>
#include <thread>

namespace quibran {

struct BatchRun::Worker : PrintOutProgress {
    BatchRun* run = nullptr;
    BatchObserver* observer = nullptr;
    ConversionEngine engine;
    std::atomic<bool> busy{false};
    std::atomic<uint32_t> total{0};
    std::atomic<uint32_t> done{0};

    void setRange(uint32_t records) override {
        done.store(0, std::memory_order_relaxed);
        total.store(records, std::memory_order_relaxed);
    }
    void step() override {
        done.fetch_add(1, std::memory_order_relaxed);
        if (observer != nullptr) observer->recordPrinted();
    }
};

BatchRun::BatchRun(std::vector<std::filesystem::path> files, BatchSettings settings,
                   const ResourceStrings& strings)
    : files_(std::move(files)), settings_(std::move(settings)), strings_(strings) {
    const size_t n = std::clamp<size_t>(settings_.jobs, 1, std::max<size_t>(files_.size(), 1));
    for (size_t i = 0; i < n; ++i)
        workers_.push_back(std::make_unique<Worker>());
}

BatchRun::~BatchRun() = default;

void BatchRun::requestStop() {
    stop_.store(true);
    for (auto& w : workers_)
        if (w->busy.load()) w->engine.printer().RequestStop();
}

BatchProgress BatchRun::progress() const {
    BatchProgress p;
    p.filesDone = done_.load();
    for (const auto& w : workers_) {
        if (!w->busy.load()) continue;
        p.recordsDone += w->done.load(std::memory_order_relaxed);
        p.recordsTotal += w->total.load(std::memory_order_relaxed);
    }
    return p;
}

void BatchRun::work(Worker& w, BatchObserver* observer) {
    w.run = this;
    w.observer = observer;
    for (;;) {
        if (stop_.load()) return;
        const size_t i = next_.fetch_add(1);
        if (i >= files_.size()) return;
        BatchConversionJob job = settings_.choices;
        job.source = files_[i];
        job.output = ReportPathFor(files_[i], job.csv != 0, settings_.outputFolder);
        w.setRange(0);
        w.busy.store(true);
        // A stop that came between the check above and now reaches this file here.
        if (stop_.load()) w.engine.printer().RequestStop();
        BatchFileResult result{i, job.source, job.output, {}};
        result.conversion =
            ConvertCaptureFile(job, w.engine, PrintOutTarget{&w, nullptr, {}}, strings_, &stop_);
        w.busy.store(false);
        done_.fetch_add(1);
        std::lock_guard lock(mutex_);
        if (observer != nullptr) observer->fileFinished(result);
        results_.push_back(std::move(result));
    }
}

std::vector<BatchFileResult> BatchRun::run(BatchObserver* observer) {
    results_.clear();
    if (workers_.size() == 1) {
        work(*workers_[0], observer);
    } else {
        std::vector<std::thread> threads;
        for (auto& w : workers_)
            threads.emplace_back([this, &w, observer] { work(*w, observer); });
        for (auto& t : threads)
            t.join();
    }
    std::sort(results_.begin(), results_.end(),
              [](const BatchFileResult& a, const BatchFileResult& b) { return a.index < b.index; });
    return results_;
}

} // namespace quibran
