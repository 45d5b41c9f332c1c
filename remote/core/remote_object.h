// The library's remote object: one analyzer link with its I/O thread.
//
// Threads: the caller's thread sets the connection and the callback, opens and closes, and
// submits and cancels requests; these calls only queue work (Close waits for it). The I/O
// thread (started by Open, ended by Close) connects, starts requests, cancels them, keeps the
// link alive and reports its loss; the session's reader threads deliver what arrives. Every
// callback runs on one of these library threads.
#pragma once

#include "quibranrmt/quibranrmt.h"
#include "remote/core/link_session.h"
#include "remote/core/remote_request.h"
#include "settings/settings_records.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quibran::rmt {

/// How long a connect may take (transport and handshake); tests shorten it.
void SetConnectTimeout(int milliseconds);
int ConnectTimeout();

class RemoteObject final : public IZXRemote, private SessionOwner {
public:
    static RemoteObject* Create() { return new RemoteObject(); }
    /// AddRef unless the object is already being destroyed.
    bool TryAddRef();

    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT CreateRequest(IZXRemoteRequest** request) override;
    HRESULT SetConnection(const ConnectionSettings* settings) override;
    HRESULT Reserved4() override { return E_NOTIMPL; }
    HRESULT SetCallback(IZXRemoteCallback* callback) override;
    HRESULT SetScreenInterval(int32_t ms) override;
    HRESULT Open() override;
    HRESULT Close() override;
    HRESULT Submit(IZXRemoteRequest* request) override;
    HRESULT Cancel(IZXRemoteRequest* request) override;
    HRESULT Reserved11() override { return E_NOTIMPL; }
    int32_t GetLinkState() override { return linkState_.load(); }
    uint32_t GetDeviceStatus() override { return deviceStatus_.load(); }
    HRESULT GetScreenImage(void* buffer, uint32_t size) override;

private:
    RemoteObject();
    ~RemoteObject();

    struct Job {
        enum Kind { Request, CancelRequest, ScreenInterval, Quit } kind;
        RemoteRequestObject* request = nullptr; ///< Request: the library's reference
        IZXRemoteRequest* target = nullptr;     ///< CancelRequest
    };

    // SessionOwner
    IZXRemoteCallback* callback() const override { return callback_.load(); }
    void sessionBroken() override;
    void storeDeviceStatus(uint32_t flags) override { deviceStatus_ = flags; }
    void storeScreenImage(std::span<const uint8_t> image) override;

    void post(Job job);
    void run();
    void runJob(const Job& job);
    void connect(RemoteRequestObject* request);
    void disconnect(RemoteRequestObject* request);
    /// Ends the session: failAll(hr), link state 0; lost: OnLinkLost, else OnLinkStateChanged.
    void endSession(HRESULT hr, bool lost);
    void completeHere(RemoteRequestObject* request, HRESULT hr);
    void sendScreenInterval();
    /// On the I/O thread or a reader thread of this object.
    bool onLibraryThread() const {
        return tLinkThreadOwner == static_cast<const SessionOwner*>(this);
    }

    std::atomic<uint32_t> refs_{1};
    std::atomic<IZXRemoteCallback*> callback_{nullptr};
    std::atomic<int32_t> linkState_{0};
    std::atomic<uint32_t> deviceStatus_{0};
    std::atomic<int32_t> screenInterval_{-1};

    std::mutex mutex_; // guards settings_, jobs_, open_, quit_
    std::condition_variable wake_;
    ConnectionSettings settings_{};
    bool haveSettings_ = false;
    std::deque<Job> jobs_;
    bool open_ = false;
    bool quit_ = false;
    std::atomic<bool> sessionBroken_{false};
    std::thread io_;

    std::unique_ptr<LinkSession> session_; // the I/O thread's

    std::mutex screenMutex_;
    std::vector<uint8_t> screen_; // empty until an image arrived
};

/// Closes every remote object that is still open (the library is uninitialised).
void CloseEveryRemote();

} // namespace quibran::rmt
