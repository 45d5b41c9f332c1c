// A recording IZXRemoteCallback for tests of the remote access library: keeps what every
// callback reported (they come on the library's threads) and lets the test wait for it.
//
// Every callback also notes the thread it ran on: the library promises that none runs on the
// caller's thread, so a call on the thread that created the callback (the test's) is counted
// in callsOnOwnerThread.
#pragma once

#include "quibranrmt/quibranrmt.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

/// One OnDeviceValues call: its kind and the 6-byte items (u16 key, u32 value) as they came.
struct ValueSet {
    uint32_t kind = 0;
    std::vector<uint8_t> items;

    /// The value stored under key, if the set has it.
    std::optional<uint32_t> find(uint16_t key) const {
        for (size_t at = 0; at + 6 <= items.size(); at += 6) {
            const uint16_t k = static_cast<uint16_t>(items[at] | items[at + 1] << 8);
            if (k != key) continue;
            return static_cast<uint32_t>(items[at + 2]) |
                   static_cast<uint32_t>(items[at + 3]) << 8 |
                   static_cast<uint32_t>(items[at + 4]) << 16 |
                   static_cast<uint32_t>(items[at + 5]) << 24;
        }
        return std::nullopt;
    }
};

class RecordingCallback : public IZXRemoteCallback {
public:
    int32_t acceptModel = 1; ///< what OnDeviceIdentified answers without acceptIf
    /// When set, decides what OnDeviceIdentified answers.
    std::function<int32_t(uint32_t model, uint32_t firmware)> acceptIf;

    int32_t OnDeviceIdentified(uint32_t model, uint32_t firmware) override {
        std::lock_guard lock(m_);
        noteThread();
        identified.push_back({model, firmware});
        cv_.notify_all();
        return acceptIf ? acceptIf(model, firmware) : acceptModel;
    }
    void OnPanelReset() override { bump(panelResets); }
    void OnLinkStateChanged() override { bump(linkChanges); }
    void OnRequestCompleted(IZXRemoteRequest* r) override {
        std::function<void(IZXRemoteRequest*)> hook;
        {
            std::lock_guard lock(m_);
            noteThread();
            completions.push_back(
                {r->nCommand, r->nKind, r->hrResult, r->cbDone, r->pBuffer, r->cbBuffer, r});
            hook = onCompleted;
        }
        // Outside the lock: a hook may close or release the remote object.
        if (hook) hook(r);
        std::lock_guard lock(m_);
        ++completionsReturned;
        cv_.notify_all();
    }
    void OnRequestProgress(IZXRemoteRequest*, uint32_t done, uint32_t total) override {
        std::lock_guard lock(m_);
        noteThread();
        progress.push_back({done, total});
        if (onProgress) onProgress();
    }
    void OnLinkLost() override {
        std::function<void()> hook;
        {
            std::lock_guard lock(m_);
            noteThread();
            hook = onLinkLost;
        }
        if (hook) hook();
        bump(linkLosses);
    }
    void OnDeviceStatus(uint32_t flags) override {
        std::lock_guard lock(m_);
        noteThread();
        statuses.push_back(flags);
        cv_.notify_all();
    }
    void OnReserved7() override { bump(reservedCalls); }
    void OnScreenUpdated() override { bump(screens); }
    void OnReserved9(uint32_t, uint32_t, uint32_t) override { bump(reservedCalls); }
    void OnMonitorData(uint32_t sequence, const void* records, uint32_t bytes) override {
        std::lock_guard lock(m_);
        noteThread();
        packets.push_back({sequence, bytes});
        const auto* p = static_cast<const uint8_t*>(records);
        if (keepRecords) stream.insert(stream.end(), p, p + bytes);
        streamBytes += bytes;
        cv_.notify_all();
    }
    void OnReserved11(uint32_t, uint32_t) override { bump(reservedCalls); }
    HRESULT OnRequestData(IZXRemoteRequest*, uint32_t, const void* data, int32_t* bytes) override {
        std::function<void()> hook;
        HRESULT result;
        {
            std::lock_guard lock(m_);
            noteThread();
            const auto* p = static_cast<const uint8_t*>(data);
            received.insert(received.end(), p, p + *bytes);
            ++dataCalls;
            cv_.notify_all();
            hook = onData;
            result = dataResult;
        }
        if (hook) hook(); // outside the lock: a slow receiver must not hold up the test
        return result;
    }
    int32_t OnReserved13(uint32_t, uint32_t, uint32_t, uint32_t) override {
        bump(reservedCalls);
        return 0;
    }
    int32_t OnDeviceValues(uint32_t kind, const void* items, uint32_t bytes) override {
        std::lock_guard lock(m_);
        noteThread();
        const auto* p = static_cast<const uint8_t*>(items);
        values.push_back({kind, std::vector<uint8_t>(p, p + bytes)});
        cv_.notify_all();
        return 0;
    }
    void OnSetupData(const void*, uint32_t, uint32_t) override { bump(reservedCalls); }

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
    int completionsReturned = 0; ///< completion callbacks that have returned
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    std::vector<uint32_t> statuses;
    std::vector<Packet> packets;
    std::vector<uint8_t> stream;
    bool keepRecords = true;
    uint64_t streamBytes = 0;
    std::vector<uint8_t> received;
    int dataCalls = 0;
    std::vector<ValueSet> values;
    HRESULT dataResult = S_OK;
    std::function<void()> onProgress;                   ///< called under the lock
    std::function<void()> onData;                       ///< after each OnRequestData's bytes
    std::function<void()> onLinkLost;                   ///< at the start of OnLinkLost
    std::function<void(IZXRemoteRequest*)> onCompleted; ///< after a completion was recorded
    int panelResets = 0, linkChanges = 0, linkLosses = 0, screens = 0, reservedCalls = 0;

    /// The thread that created the callback (the test's own) and how often a callback ran on
    /// it, which the library must never do.
    const std::thread::id ownerThread = std::this_thread::get_id();
    int callsOnOwnerThread = 0;
    int calls = 0; ///< callbacks of any kind

private:
    void noteThread() {
        ++calls;
        if (std::this_thread::get_id() == ownerThread) ++callsOnOwnerThread;
    }
    void bump(int& counter) {
        std::lock_guard lock(m_);
        noteThread();
        ++counter;
        cv_.notify_all();
    }
    std::mutex m_;
    std::condition_variable cv_;
};

} // namespace quibran::test
