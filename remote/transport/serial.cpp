#include "remote/transport/serial.h"

#include "remote/transport/fd_stream.h"
#include "remote/wire/stuffing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace quibran::transport {

namespace {

using detail::UniqueFd;

/// Stuffs what is written and unstuffs what is read on top of another stream.
class StuffingStream final : public Stream {
public:
    explicit StuffingStream(StreamPtr inner) : inner_(std::move(inner)) {}

    ReadResult read(std::span<uint8_t> buffer, int timeoutMs) override {
        if (shutDown_.load(std::memory_order_acquire))
            return {ReadStatus::Failed, 0, kStreamShutDown};
        if (unstuffer_.failed()) return {ReadStatus::Failed, 0, kBadLine};
        if (buffer.empty()) return {ReadStatus::Timeout, 0, S_OK};
        // Unstuffed bytes are never more than the raw ones, so reading no more raw bytes than
        // the caller has room for leaves nothing over for the next call.
        raw_.resize(std::min<size_t>(buffer.size(), kChunk));
        const detail::Deadline deadline(timeoutMs);
        for (;;) {
            const ReadResult r = inner_->read(raw_, deadline.remainingMs());
            if (!r.hasData()) return r;
            plain_.clear();
            if (!unstuffer_.feed(std::span(raw_).first(r.bytes), plain_))
                return {ReadStatus::Failed, 0, kBadLine};
            if (!plain_.empty()) {
                std::copy(plain_.begin(), plain_.end(), buffer.begin());
                return {ReadStatus::Data, plain_.size(), S_OK};
            }
            // Only flow control bytes or half an escape came: wait on for data.
            if (deadline.passed()) return {ReadStatus::Timeout, 0, S_OK};
        }
    }

    HRESULT writeAll(std::span<const uint8_t> bytes, int timeoutMs) override {
        while (!bytes.empty()) {
            if (shutDown_.load(std::memory_order_acquire)) return kStreamShutDown;
            const auto piece = bytes.first(std::min<size_t>(bytes.size(), kChunk));
            stuffed_.clear();
            wire::AppendStuffed(stuffed_, piece);
            if (const HRESULT hr = inner_->writeAll(stuffed_, timeoutMs); FAILED(hr)) return hr;
            bytes = bytes.subspan(piece.size());
        }
        return shutDown_.load(std::memory_order_acquire) ? kStreamShutDown : S_OK;
    }

    void shutdown() override {
        shutDown_.store(true, std::memory_order_release);
        inner_->shutdown();
    }

private:
    static constexpr size_t kChunk = 64 * 1024;
    static constexpr HRESULT kBadLine = HRESULT_FROM_WIN32(win32::ERROR_INVALID_DATA);

    StreamPtr inner_;
    std::atomic<bool> shutDown_{false};
    wire::Unstuffer unstuffer_;    ///< reader only
    std::vector<uint8_t> raw_;     ///< reader only
    std::vector<uint8_t> plain_;   ///< reader only
    std::vector<uint8_t> stuffed_; ///< writer only
};

struct RateCode {
    uint32_t rate;
    speed_t code;
};

constexpr RateCode kRates[] = {
    {50, B50},           {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},         {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},       {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600},     {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B576000
    {576000, B576000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
#ifdef B1000000
    {1000000, B1000000},
#endif
#ifdef B1152000
    {1152000, B1152000},
#endif
#ifdef B1500000
    {1500000, B1500000},
#endif
#ifdef B2000000
    {2000000, B2000000},
#endif
#ifdef B2500000
    {2500000, B2500000},
#endif
#ifdef B3000000
    {3000000, B3000000},
#endif
#ifdef B3500000
    {3500000, B3500000},
#endif
#ifdef B4000000
    {4000000, B4000000},
#endif
};

const RateCode* FindRate(uint32_t bitRate) {
    for (const RateCode& r : kRates)
        if (r.rate == bitRate) return &r;
    return nullptr;
}

/// Raw mode: no line editing, echo, signals or translation; whole bytes as they come.
void MakeRaw(termios& t) {
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

StreamResult WrapTty(UniqueFd fd, UniqueFd extraFd = UniqueFd()) {
    StreamResult inner =
        detail::MakeFdStream(std::move(fd), detail::FdKind::Tty, std::move(extraFd));
    if (!inner.ok()) return inner;
    return {S_OK, MakeStuffingStream(std::move(inner.stream))};
}

} // namespace

bool IsSupportedBitRate(uint32_t bitRate) {
    return FindRate(bitRate) != nullptr;
}

StreamPtr MakeStuffingStream(StreamPtr inner) {
    return std::make_unique<StuffingStream>(std::move(inner));
}

StreamResult OpenSerial(const std::string& path, uint32_t bitRate, SerialParity parity,
                        FlowControl flowControl) {
    const RateCode* rate = FindRate(bitRate);
    if (path.empty() || !rate || parity > kParityEven || flowControl > kFlowSoftware)
        return {E_INVALIDARG, nullptr};

    // Non-blocking from the start: without it, opening a line whose modem signals are down
    // could wait for carrier.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return {HresultFromErrno(errno), nullptr};
    if (!::isatty(fd.get())) return {HRESULT_FROM_WIN32(win32::ERROR_BAD_DEVICE), nullptr};
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        return {err == EWOULDBLOCK ? HRESULT_FROM_WIN32(win32::ERROR_SHARING_VIOLATION)
                                   : HresultFromErrno(err),
                nullptr};
    }

    termios t{};
    if (::tcgetattr(fd.get(), &t) != 0) return {HresultFromErrno(errno), nullptr};
    MakeRaw(t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD);
#ifdef CRTSCTS
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
#endif
    t.c_cflag |= CS8;
    // Raw mode leaves input flow control and the parity check as they were: the line's
    // previous user does not choose them for us.
    t.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
    if (parity != kParityNone) {
        t.c_cflag |= PARENB;
        if (parity == kParityOdd) t.c_cflag |= PARODD;
        // A byte with bad parity is dropped rather than passed on as a wrong one; the frame
        // check then sees the gap and drops the link.
        t.c_iflag |= INPCK | IGNPAR;
    }
    if (flowControl == kFlowSoftware) {
        t.c_iflag |= IXON | IXOFF;
        t.c_cc[VSTART] = wire::kXon;
        t.c_cc[VSTOP] = wire::kXoff;
    }
    if (::cfsetispeed(&t, rate->code) != 0 || ::cfsetospeed(&t, rate->code) != 0)
        return {E_INVALIDARG, nullptr};
    if (::tcsetattr(fd.get(), TCSANOW, &t) != 0) return {HresultFromErrno(errno), nullptr};
    // Whatever the line held from before belongs to nobody now.
    ::tcflush(fd.get(), TCIOFLUSH);
    return WrapTty(std::move(fd));
}

PtyPair OpenPtyPair() {
    PtyPair pair;
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY));
    if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0 ||
        !detail::MakeNonBlocking(master.get())) {
        pair.hr = HresultFromErrno(errno);
        return pair;
    }
#ifdef __linux__
    char name[PATH_MAX];
    if (::ptsname_r(master.get(), name, sizeof name) != 0) {
        pair.hr = HresultFromErrno(errno);
        return pair;
    }
#else
    const char* name = ::ptsname(master.get());
    if (!name) {
        pair.hr = HresultFromErrno(errno);
        return pair;
    }
#endif
    pair.slavePath = name;

    // The slave stays open on our side: see the header.
    UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    termios t{};
    if (!slave || ::tcgetattr(slave.get(), &t) != 0) {
        pair.hr = HresultFromErrno(errno);
        pair.slavePath.clear();
        return pair;
    }
    MakeRaw(t);
    if (::tcsetattr(slave.get(), TCSANOW, &t) != 0) {
        pair.hr = HresultFromErrno(errno);
        pair.slavePath.clear();
        return pair;
    }
    StreamResult stream = WrapTty(std::move(master), std::move(slave));
    pair.hr = stream.hr;
    pair.master = std::move(stream.stream);
    if (!pair.master) pair.slavePath.clear();
    return pair;
}

} // namespace quibran::transport
