// A recording IZXRemoteCallback for tests of the remote access library: keeps what every
// callback reported (they come on the library's threads) and lets the test wait for it.
#pragma once

#include "quibranrmt/quibranrmt.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quibran::test {

struct Completion {
    int32_t command = 0;
    uint32_t kind = 0;
    HRESULT hr = 0;
    uint32_t done = 0;
    uintptr_t buffer = 0;
    uint32_t size = 0;
    IZXRemoteRequest* request = nullptr; ///< only to compare with; not kept alive
};

class RecordingCallback : public IZXRemoteCallback {
public:
    int32_t acceptModel = 1; ///< what OnDeviceIdentified answers

    int32_t OnDeviceIdentified(uint32_t model, uint32_t firmware) override {
        std::lock_guard lock(m_);
        identified.push_back({model, firmware});
        cv_.notify_all();
        return acceptModel;
    }
    void OnPanelReset() override { bump(panelResets); }
    void OnLinkStateChanged() override { bump(linkChanges); }
    void OnRequestCompleted(IZXRemoteRequest* r) override {
        std::lock_guard lock(m_);
        completions.push_back(
            {r->nCommand, r->nKind, r->hrResult, r->cbDone, r->pBuffer, r->cbBuffer, r});
        cv_.notify_all();
    }
    void OnRequestProgress(IZXRemoteRequest*, uint32_t done, uint32_t total) override {
        std::lock_guard lock(m_);
        progress.push_back({done, total});
        if (onProgress) onProgress();
    }
    void OnLinkLost() override { bump(linkLosses); }
    void OnDeviceStatus(uint32_t flags) override {
        std::lock_guard lock(m_);
        statuses.push_back(flags);
        cv_.notify_all();
    }
    void OnReserved7() override {}
    void OnScreenUpdated() override { bump(screens); }
    void OnReserved9(uint32_t, uint32_t, uint32_t) override {}
    void OnMonitorData(uint32_t sequence, const void* records, uint32_t bytes) override {
        std::lock_guard lock(m_);
        packets.push_back({sequence, bytes});
        const auto* p = static_cast<const uint8_t*>(records);
        if (keepRecords) stream.insert(stream.end(), p, p + bytes);
        streamBytes += bytes;
        cv_.notify_all();
    }
    void OnReserved11(uint32_t, uint32_t) override {}
    HRESULT OnRequestData(IZXRemoteRequest*, uint32_t, const void* data, int32_t* bytes) override {
        std::lock_guard lock(m_);
        const auto* p = static_cast<const uint8_t*>(data);
        received.insert(received.end(), p, p + *bytes);
        cv_.notify_all();
        return dataResult;
    }
    int32_t OnReserved13(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    int32_t OnDeviceValues(uint32_t kind, const void*, uint32_t bytes) override {
        std::lock_guard lock(m_);
        values.push_back({kind, bytes});
        cv_.notify_all();
        return 0;
    }
    void OnSetupData(const void*, uint32_t, uint32_t) override {}

    /// Waits until pred() holds (checked under the lock) or the time is up.
    bool waitFor(const std::function<bool()>& pred,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, timeout, pred);
    }
    /// The completion of the n-th request with that command, once it came.
    bool waitCompletion(int32_t command, Completion& out, size_t nth = 0,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(m_);
        auto find = [&] {
            size_t seen = 0;
            for (const Completion& c : completions)
                if (c.command == command && seen++ == nth) {
                    out = c;
                    return true;
                }
            return false;
        };
        return cv_.wait_for(lock, timeout, find);
    }
    template <class F>
    auto locked(F f) {
        std::lock_guard lock(m_);
        return f();
    }

    struct Packet {
        uint32_t position, bytes;
    };
    std::vector<std::pair<uint32_t, uint32_t>> identified;
    std::vector<Completion> completions;
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    std::vector<uint32_t> statuses;
    std::vector<Packet> packets;
    std::vector<uint8_t> stream;
    bool keepRecords = true;
    uint64_t streamBytes = 0;
    std::vector<uint8_t> received;
    std::vector<std::pair<uint32_t, uint32_t>> values;
    HRESULT dataResult = S_OK;
    std::function<void()> onProgress; ///< called under the lock
    int panelResets = 0, linkChanges = 0, linkLosses = 0, screens = 0;

private:
    void bump(int& counter) {
        std::lock_guard lock(m_);
        ++counter;
        cv_.notify_all();
    }
    std::mutex m_;
    std::condition_variable cv_;
};

} // namespace quibran::test
