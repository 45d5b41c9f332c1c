/*
 * Turns the program's calls into jobs on a locked queue and carries them out one at a time on an
 * I/O thread, the one thread that touches the link session. Open starts run(), which takes a job,
 * ends a session reported broken, hands the job to runJob and then lets the session do its
 * keep-alive. Requests that never reach the wire finish in completeHere; those the session's
 * begin() accepted are finished by the session. A reference count, with one reference held by the
 * I/O thread, and a registry of live objects decide when an object may go.
 */
#include "remote/core/remote_object.h"

#include "remote/transport/connect.h"

#include <chrono>
#include <cstring>
#include <set>

namespace quibran::rmt {

namespace {

std::atomic<int> connectTimeoutMs{5000};

constexpr auto kTick = std::chrono::milliseconds(100);
constexpr uint32_t kErrorBusy = 170; // ERROR_BUSY: reopening from one of the object's own threads

// Submit refuses a command outside this list at once with E_INVALIDARG, so such a request is
// neither queued nor shown to OnRequestCompleted. The value 7, for example, has no case here and
// is refused.
bool KnownCommand(int32_t c) {
    switch (c) {
    case kCmdConnect:
    case kCmdDisconnect:
    case kCmdDeviceCommand:
    case kCmdMeasurement:
    case kCmdReceive:
    case kCmdSend:
    case kCmdFourWord:
    case kCmdStatusQuery:
    case kCmdKeyPress:
        return true;
    default:
        return false;
    }
}

// Every remote object alive, so that uninitialising the library can close them.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::set<RemoteObject*>& Registry() {
    static std::set<RemoteObject*> s;
    return s;
}

} // namespace

// Zero and negative values become 1, so SetConnectTimeout(-5) stores 1 ms. connect() gives the
// full value to the transport and again to the handshake.
void SetConnectTimeout(int milliseconds) {
    connectTimeoutMs = milliseconds > 0 ? milliseconds : 1;
}

int ConnectTimeout() {
    return connectTimeoutMs.load();
}

RemoteObject::RemoteObject() {
    std::lock_guard lock(RegistryMutex());
    Registry().insert(this);
}

// Leaving the registry comes first and under its lock, so CloseEveryRemote, which walks the
// registry under the same lock, cannot meet freed memory.
RemoteObject::~RemoteObject() {
    {
        std::lock_guard lock(RegistryMutex());
        Registry().erase(this);
    }
    // run() clears the thread's marker before its final Release, so Close is also called when the
    // I/O thread destroys the object. It finds open_ false, and its thread id check keeps the
    // thread from joining itself.
    if (!onLibraryThread()) Close();
    if (io_.joinable()) {
        // The last reference went on the I/O thread itself (it holds one while it runs): it
        // ends right after this.
        if (io_.get_id() == std::this_thread::get_id())
            io_.detach();
        else
            io_.join();
    }
}

uint32_t RemoteObject::AddRef() {
    return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Raises the count only from a nonzero value: 1 becomes 2, but 0 stays 0 because the destructor is
// already on its way. A failed exchange reloads n, so the loop tests the current count again.
bool RemoteObject::TryAddRef() {
    uint32_t n = refs_.load();
    while (n != 0)
        if (refs_.compare_exchange_weak(n, n + 1)) return true;
    return false;
}

uint32_t RemoteObject::Release() {
    // The new count is kept in a local because the object may be gone by the time it is returned.
    const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

HRESULT RemoteObject::CreateRequest(IZXRemoteRequest** request) {
    if (!request) return E_POINTER;
    *request = RemoteRequestObject::Create();
    return S_OK;
}

// Keeps a copy that connect() reads when a connect request runs, so a change during a link takes
// effect at the next connect.
HRESULT RemoteObject::SetConnection(const ConnectionSettings* settings) {
    if (!settings) return E_POINTER;
    if (settings->size != sizeof(ConnectionSettings)) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    std::memcpy(&settings_, settings, sizeof settings_);
    haveSettings_ = true;
    return S_OK;
}

HRESULT RemoteObject::SetCallback(IZXRemoteCallback* callback) {
    callback_ = callback;
    return S_OK;
}

HRESULT RemoteObject::SetScreenInterval(int32_t ms) {
    // The value is stored before the job is queued, and the job carries no value of its own:
    // setting 500 and then 100 quickly may send 100 twice. While the object is closed nothing is
    // queued, since connect() sends the stored value anyway.
    screenInterval_ = ms;
    std::lock_guard lock(mutex_);
    if (open_) {
        jobs_.push_back({Job::ScreenInterval});
        wake_.notify_all();
    }
    return S_OK;
}

// The image has its own lock, so copying it does not hold up the job queue. A larger buffer is
// accepted, but only kScreenImageSize bytes are written.
HRESULT RemoteObject::GetScreenImage(void* buffer, uint32_t size) {
    if (!buffer) return E_POINTER;
    if (size < kScreenImageSize) return E_INVALIDARG;
    std::lock_guard lock(screenMutex_);
    if (screen_.empty()) return S_FALSE;
    std::memcpy(buffer, screen_.data(), kScreenImageSize);
    return S_OK;
}

void RemoteObject::storeScreenImage(std::span<const uint8_t> image) {
    std::lock_guard lock(screenMutex_);
    screen_.assign(image.begin(), image.end());
}

HRESULT RemoteObject::Open() {
    std::unique_lock lock(mutex_);
    if (open_) return S_FALSE;
    // Reopening may have to join the I/O thread, which that thread cannot do to itself.
    if (onLibraryThread()) return HRESULT_FROM_WIN32(kErrorBusy);
    if (io_.joinable()) {
        // An I/O thread that a callback closed is ending; it takes the lock on its way out,
        // so it is waited for without it.
        lock.unlock();
        io_.join();
        lock.lock();
        if (open_) return S_FALSE;
    }
    open_ = true;
    // A Close from a callback leaves quit_ true. Without this reset the new thread would stop
    // after its first pass.
    quit_ = false;
    sessionBroken_ = false;
    AddRef(); // the I/O thread's reference
    io_ = std::thread([this] { run(); });
    return S_OK;
}

// On the program's thread a Quit job goes behind the work already queued, so earlier requests are
// still started before the link ends. On a library thread quit_ stops the loop after the current
// job, and what remains in the queue is cancelled.
HRESULT RemoteObject::Close() {
    {
        std::unique_lock lock(mutex_);
        if (!open_) {
            // Closed already, from a callback whose I/O thread may still be ending: on the
            // program's thread Close returns only after that, so no callback follows it.
            if (onLibraryThread()) return S_FALSE;
            lock.unlock();
            if (io_.joinable() && io_.get_id() != std::this_thread::get_id()) io_.join();
            return S_FALSE;
        }
        open_ = false;
        if (onLibraryThread()) {
            // Closed from a callback: the I/O thread ends the link and stops after this job.
            quit_ = true;
            wake_.notify_all();
            return S_OK;
        }
        jobs_.push_back({Job::Quit});
        wake_.notify_all();
    }
    if (io_.joinable()) io_.join();
    return S_OK;
}

HRESULT RemoteObject::Submit(IZXRemoteRequest* request) {
    if (!request) return E_POINTER;
    if (!KnownCommand(request->nCommand)) return E_INVALIDARG;
    std::lock_guard lock(mutex_);
    if (!open_) return E_UNEXPECTED;
    // This reference keeps the request alive until its completion. It is taken only after the
    // checks, so a refused Submit leaves the count unchanged.
    request->AddRef();
    jobs_.push_back({Job::Request, static_cast<RemoteRequestObject*>(request)});
    wake_.notify_all();
    return S_OK;
}

HRESULT RemoteObject::Cancel(IZXRemoteRequest* request) {
    if (!request) return E_POINTER;
    std::lock_guard lock(mutex_);
    if (!open_) return S_FALSE;
    jobs_.push_back({Job::CancelRequest, nullptr, request});
    wake_.notify_all();
    return S_OK;
}

// The flag is set before the lock is taken, so the I/O thread either sees it when it tests its
// wait condition or is already waiting and gets the notification. The caller must not hold mutex_.
void RemoteObject::sessionBroken() {
    sessionBroken_ = true;
    std::lock_guard lock(mutex_);
    wake_.notify_all();
}

// Finishes a request the session does not hold. The result fields are set before the callback
// reads them, and the Release drops the reference taken by Submit, so the request must not be used
// afterwards.
void RemoteObject::completeHere(RemoteRequestObject* request, HRESULT hr) {
    request->hrResult = hr;
    request->cbDone = 0;
    if (IZXRemoteCallback* cb = callback()) cb->OnRequestCompleted(request);
    request->Release();
}

void RemoteObject::sendScreenInterval() {
    if (!session_) return;
    wire::ScreenInterval m;
    m.intervalMs = screenInterval_.load();
    (void)session_->send(m);
}

void RemoteObject::endSession(HRESULT hr, bool lost) {
    // Emptying session_ first makes a second call return at once, so one link's end is reported
    // once.
    std::unique_ptr<LinkSession> session = std::move(session_);
    if (!session) return;
    // The readers are joined before the requests are failed, so no arriving frame competes with
    // failAll for them.
    session->stop();
    session->failAll(hr);
    session.reset();
    deviceStatus_ = 0;
    const bool wasConnected = linkState_.exchange(0) == 1;
    IZXRemoteCallback* cb = callback();
    if (!cb) return;
    if (lost)
        cb->OnLinkLost();
    else if (wasConnected)
        cb->OnLinkStateChanged();
}

void RemoteObject::connect(RemoteRequestObject* request) {
    if (session_) {
        completeHere(request, S_OK); // already connected
        return;
    }
    ConnectionSettings settings{};
    {
        std::lock_guard lock(mutex_);
        if (!haveSettings_) {
            completeHere(request, E_INVALIDARG);
            return;
        }
        settings = settings_;
    }
    transport::DeviceLink link = transport::ConnectBySettings(settings, ConnectTimeout());
    if (FAILED(link.hr)) {
        completeHere(request, link.hr);
        return;
    }
    auto session =
        std::make_unique<LinkSession>(static_cast<SessionOwner&>(*this), std::move(link));
    wire::Identify identify;
    // No reader runs yet, so the handshake reads the streams on this thread. On failure the broken
    // flag is cleared, because the request's own result reports the error and a leftover flag
    // would count against a later session.
    if (const HRESULT hr = session->handshake(ConnectTimeout(), identify); FAILED(hr)) {
        session->stop();
        sessionBroken_ = false;
        completeHere(request, hr);
        return;
    }
    IZXRemoteCallback* cb = callback();
    // A return of 0 refuses the analyzer; with no callback set it is accepted.
    if (cb && cb->OnDeviceIdentified(identify.modelCode, identify.firmwareVersion) == 0) {
        session->sayGoodbye(wire::GoodbyeReason::ModelRefused);
        session->stop();
        sessionBroken_ = false;
        completeHere(request, HRESULT_FROM_WIN32(win32::ERROR_NOT_SUPPORTED));
        return;
    }
    // Cleared before start(), so a break found by the new readers is not wiped out.
    sessionBroken_ = false;
    session_ = std::move(session);
    session_->start();
    linkState_ = 1;
    if (cb) cb->OnLinkStateChanged();
    sendScreenInterval();
    completeHere(request, S_OK);
}

// Requests in flight complete as cancelled before the disconnect request itself completes. Without
// a session it still succeeds.
void RemoteObject::disconnect(RemoteRequestObject* request) {
    if (session_) {
        session_->sayGoodbye(wire::GoodbyeReason::Normal);
        endSession(HRESULT_FROM_WIN32(win32::ERROR_CANCELLED), false);
    }
    completeHere(request, S_OK);
}

void RemoteObject::runJob(const Job& job) {
    switch (job.kind) {
    case Job::Request: {
        RemoteRequestObject* request = job.request;
        if (request->nCommand == kCmdConnect) {
            connect(request);
        } else if (request->nCommand == kCmdDisconnect) {
            disconnect(request);
        } else if (!session_) {
            completeHere(request, HRESULT_FROM_WIN32(win32::ERROR_DEVICE_NOT_CONNECTED));
        } else if (const HRESULT hr = session_->begin(request); FAILED(hr)) {
            completeHere(request, hr);
        }
        break;
    }
    case Job::CancelRequest:
        // A request's job runs before a later cancel's, so the request is on the link now
        // or already completed.
        if (session_) session_->cancel(job.target);
        break;
    case Job::ScreenInterval:
        sendScreenInterval();
        break;
    case Job::Quit:
        break;
    }
}

void RemoteObject::run() {
    tLinkThreadOwner = static_cast<const SessionOwner*>(this);
    for (;;) {
        Job job{Job::Quit};
        bool have = false;
        {
            std::unique_lock lock(mutex_);
            // The 100 ms limit lets the session's tick run even when no job arrives.
            wake_.wait_for(lock, kTick,
                           [&] { return !jobs_.empty() || quit_ || sessionBroken_.load(); });
            if (!jobs_.empty()) {
                job = jobs_.front();
                jobs_.pop_front();
                have = true;
            }
        }
        // The broken session goes before the job just taken is run: a connect then builds a new
        // link instead of finding the old one, and another request completes with
        // ERROR_DEVICE_NOT_CONNECTED.
        if (sessionBroken_.exchange(false) && session_) endSession(session_->brokenReason(), true);
        if (have) {
            if (job.kind == Job::Quit) break;
            runJob(job);
        }
        bool quit;
        {
            std::lock_guard lock(mutex_);
            quit = quit_;
        }
        if (quit) break;
        if (session_) session_->tick(LinkSession::Clock::now());
    }

    // Closing: the link ends, queued requests are cancelled.
    if (session_) {
        session_->sayGoodbye(wire::GoodbyeReason::Normal);
        endSession(HRESULT_FROM_WIN32(win32::ERROR_CANCELLED), false);
    }
    std::deque<Job> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(jobs_);
    }
    // Only Request jobs hold a reference and await a completion; the other kinds are simply
    // dropped.
    for (const Job& j : left)
        if (j.kind == Job::Request)
            completeHere(j.request, HRESULT_FROM_WIN32(win32::ERROR_CANCELLED));
    tLinkThreadOwner = nullptr;
    Release(); // may end this object: nothing of it is touched after this
}

void CloseEveryRemote() {
    std::vector<RemoteObject*> open;
    {
        std::lock_guard lock(RegistryMutex());
        // An object whose count has reached 0 may still be listed while its destructor waits for
        // this lock; TryAddRef passes it over.
        for (RemoteObject* r : Registry())
            if (r->TryAddRef()) open.push_back(r);
    }
    // Done without the registry lock, because Release may run the destructor, which takes that
    // lock.
    for (RemoteObject* r : open) {
        r->Close();
        r->Release();
    }
}

} // namespace quibran::rmt
