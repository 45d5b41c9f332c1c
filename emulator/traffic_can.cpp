// The CAN channel model: background messages, queued frames (diagnostics, remote answers,
// retransmissions), faults and the pacing that keeps the bus load.
#include "emulator/traffic_detail.h"

#include "emulator/traffic.h"

#include <algorithm>
#include <cmath>

namespace quibran::emu::detail {

namespace {

/// A periodic message of the background: identifier, length and cycle time.
struct PoolEntry {
    uint32_t id;
    bool extended;
    uint8_t dlc;
    // Must lie in 1 .. 1000: buildPool() divides 1000 by it, so zero is not allowed and a longer
    // cycle would get no wheel slot, leaving the message unsent.
    uint16_t cycleMillis;
};

// Powertrain, chassis and body messages of a passenger car bus. None of them lies on the
// OBD-II identifiers, so the diagnostics stay the only traffic there.
constexpr PoolEntry kStandardPool[] = {
    {0x0C0, false, 8, 10},  {0x0C8, false, 8, 10},   {0x100, false, 8, 20},
    {0x120, false, 6, 20},  {0x180, false, 8, 20},   {0x1A0, false, 4, 50},
    {0x200, false, 8, 50},  {0x260, false, 8, 50},   {0x280, false, 8, 100},
    {0x2A0, false, 5, 100}, {0x320, false, 8, 100},  {0x350, false, 3, 100},
    {0x3E0, false, 8, 200}, {0x420, false, 8, 200},  {0x470, false, 2, 500},
    {0x5A0, false, 8, 500}, {0x610, false, 8, 1000}, {0x6F0, false, 1, 1000},
};

// J1939-like parameter groups (priority 3 and 6, source address 0x00 and 0x03).
constexpr PoolEntry kExtendedPool[] = {
    {0x0CF00400, true, 8, 10},   {0x0CF00300, true, 8, 50},   {0x18FEF100, true, 8, 100},
    {0x18FEF200, true, 8, 100},  {0x18FEE900, true, 8, 1000}, {0x18FEEE00, true, 8, 1000},
    {0x18FEF500, true, 8, 1000}, {0x18F00503, true, 8, 100},
};

enum class Fault : uint8_t { None, ErrorFrame, Crc, Ack, Form };

// CAN status bits of the records.
constexpr uint16_t kStatusCrcMark = 0x0001;
constexpr uint16_t kStatusForm = 0x0080;
constexpr uint16_t kStatusCrc = 0x0100;
constexpr uint16_t kStatusAck = 0x0200;
// From here on the bits tell which fields of a broken-off frame were complete. The form, CRC and
// ACK bits above go with whole frames instead.
constexpr uint16_t kStatusStdId = 0x0400;
constexpr uint16_t kStatusExtId = 0x0800;
constexpr uint16_t kStatusDlc = 0x1000;
constexpr uint16_t kStatusData = 0x2000;
constexpr uint16_t kStatusCrcField = 0x4000;

// bFrame bits.
constexpr uint8_t kFrameExtended = 0x80;
constexpr uint8_t kFrameRemote = 0x40;
constexpr uint8_t kFrameDetail = 0x20;
// Contains the kFrameDetail bit, so telling an error frame from a faulty whole frame takes both
// bits.
constexpr uint8_t kFrameError = 0x30;

// Bits of an error flag, its delimiter and the intermission after a fault; without the
// intermission when it follows a whole frame (CanFrameBits counts that one already).
constexpr uint32_t kErrorTailBits = 6 + 8 + 3;
constexpr uint32_t kErrorAfterFrameBits = 6 + 8;

// Clears the record first, because send() reuses one record and old status or CRC bytes would
// otherwise stay. An 11-bit identifier is stored in the top bits of the 29-bit field: 0x100
// becomes 0x04000000. A DLC above 8 is kept in bFrame, while the byte count stops at 8.
void PutFrame(CAPTURE_RECORD& r, uint8_t kind, const CanFrame& f) {
    std::memset(&r, 0, sizeof r);
    r.bKind = kind;
    const uint8_t bytes = f.remote ? 0 : std::min<uint8_t>(f.dlc, 8);
    r.cCount = static_cast<int8_t>(bytes);
    r.bFrame = static_cast<uint8_t>((f.extended ? kFrameExtended : 0) |
                                    (f.remote ? kFrameRemote : 0) | (f.dlc & 0x0F));
    r.dwId = f.extended ? (f.id & 0x1FFFFFFFu) : ((f.id & 0x7FFu) << 18);
    std::memcpy(r.abData, f.data.data(), bytes);
}

void PutCrc(CAPTURE_RECORD& r, uint16_t crc) {
    r.abData[8] = static_cast<uint8_t>(crc & 0xFF);
    r.abData[9] = static_cast<uint8_t>(crc >> 8);
}

} // namespace

// Feeds the unstuffed bits, most significant first, through a 15-bit shift register that starts at
// zero. A remote frame contributes its DLC but no data bytes.
uint16_t CanCrc15(const CanFrame& f) {
    uint16_t crc = 0;
    auto bit = [&crc](unsigned b) {
        const unsigned next = (b ^ (crc >> 14)) & 1u;
        crc = static_cast<uint16_t>((crc << 1) & 0x7FFF);
        if (next) crc ^= 0x4599;
    };
    auto bits = [&bit](uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i)
            bit((value >> i) & 1u);
    };
    bit(0); // start of frame
    if (f.extended) {
        bits(f.id >> 18, 11);
        bit(1); // SRR
        bit(1); // IDE
        bits(f.id & 0x3FFFF, 18);
        bit(f.remote ? 1 : 0);
        bits(0, 2); // r1, r0
    } else {
        bits(f.id, 11);
        bit(f.remote ? 1 : 0);
        bits(0, 2); // IDE, r0
    }
    bits(f.dlc & 0x0F, 4);
    if (!f.remote)
        for (int i = 0; i < std::min<int>(f.dlc, 8); ++i)
            bits(f.data[static_cast<size_t>(i)], 8);
    return crc;
}

CanChannel::CanChannel(uint8_t kind, const ChannelConfig& config, uint64_t seed)
    : kind_(kind), config_(config), rng_(seed) {
    // The rate is in 0.1 bit/s, hence 1e10 rather than 1e9: 1250000 gives 8000 ns per bit. The
    // lower limit of 1 prevents a division by zero.
    nsPerBit_ = 1e10 / static_cast<double>(std::max<uint32_t>(config.bitRate, 1));
    load_ = config.traffic.busLoad;
    if (!(load_ > 0)) return; // a silent bus: next_ stays at kNever
    buildPool(config.traffic.extended);
    if (config.traffic.obd) {
        obd_ = std::make_unique<ObdSession>(config.traffic.extended, rng_.next());
        // The times are in ns, so the first request is due 2 to 5 s into the measurement. This
        // comes before advance() so that the first choice of a frame already sees the queue.
        obd_->start(*this, 2000000 + rng_.between(0, 3000000));
    }
    prepareBackground();
    advance();
}

// The unique_ptr member needs the complete ObdSession to be destroyed, and the header defines that
// class only after CanChannel, so these members are defined here.
CanChannel::~CanChannel() = default;
CanChannel::CanChannel(CanChannel&&) noexcept = default;
CanChannel& CanChannel::operator=(CanChannel&&) noexcept = default;

// The order of the random draws here is part of the output for a seed. Adding a pool entry or a
// draw changes all the channel's later traffic.
void CanChannel::buildPool(bool extended) {
    auto add = [this](const PoolEntry& e) {
        Message m;
        m.frame.id = e.id;
        m.frame.extended = e.extended;
        m.frame.dlc = e.dlc;
        for (uint8_t& b : m.frame.data)
            b = static_cast<uint8_t>(rng_.next());
        m.signal = static_cast<uint16_t>(rng_.next());
        const auto index = static_cast<uint16_t>(pool_.size());
        pool_.push_back(m);
        // Each message comes up in proportion to its rate: 1000 ms / cycle slots per wheel turn.
        for (int i = 0; i < 1000 / e.cycleMillis; ++i)
            wheel_.push_back(index);
    };
    for (const PoolEntry& e : kStandardPool)
        add(e);
    if (extended)
        for (const PoolEntry& e : kExtendedPool)
            add(e);
    // Shuffles the wheel, since the slots of one message were appended side by side: a 10 ms
    // message has 100 of them and would otherwise go out 100 times in a row.
    for (size_t i = wheel_.size(); i > 1; --i)
        std::swap(wheel_[i - 1], wheel_[rng_.below(static_cast<uint32_t>(i))]);
}

void CanChannel::prepareBackground() {
    Message& m = pool_[wheel_[wheelPos_]];
    if (++wheelPos_ == wheel_.size()) wheelPos_ = 0;
    // A rolling counter, a slowly wandering 16-bit signal and now and then another byte.
    const uint64_t r = rng_.next();
    // Moves the signal by -31 .. +32 and wraps at 16 bits. It is stored in the pool, so the
    // message continues from this value at its next slot.
    m.signal = static_cast<uint16_t>(m.signal + static_cast<int>(r & 0x3F) - 31);
    std::array<uint8_t, 8>& d = m.frame.data;
    d[0] = static_cast<uint8_t>(d[0] + 1);
    if (m.frame.dlc >= 3) {
        d[1] = static_cast<uint8_t>(m.signal >> 8);
        d[2] = static_cast<uint8_t>(m.signal);
    }
    // About one frame in eight changes a byte behind the counter and signal, bytes 3 .. 7 for DLC
    // 8. The length test also keeps the modulo from dividing by zero.
    if (m.frame.dlc > 3 && ((r >> 8) & 7) == 0)
        d[3 + (r >> 16) % (m.frame.dlc - 3u)] = static_cast<uint8_t>(r >> 24);
    background_.frame = m.frame;
    background_.frame.remote = rng_.chance(config_.traffic.remoteShare);
    background_.follow = FollowUp::None;
    // Drawn once per prepared frame and not in advance(), so the background frame keeps its place
    // while queued frames go out before it.
    backgroundJitter_ = rng_.unit();
}

void CanChannel::enqueue(const PendingFrame& frame) {
    queue_.push_back(frame);
}

// Sends one frame, queued or background, and leaves its record in next_. The queued frame with the
// smallest ready time competes with the prepared background frame, and the queue wins a tie.
void CanChannel::advance() {
    if (!(load_ > 0)) return;
    size_t best = queue_.size();
    for (size_t i = 0; i < queue_.size(); ++i)
        if (best == queue_.size() || queue_[i].ready < queue_[best].ready) best = i;

    const CanFrame& bg = background_.frame;
    const double bgNs =
        static_cast<double>(CanFrameBits(bg.extended, bg.dlc, bg.remote)) * nsPerBit_;
    // The budget sets the earliest start, and the jitter adds up to the idle time one frame earns.
    // At load 0.5 that is at most one frame length, at load 1 nothing.
    const double bgReady = budget_ + backgroundJitter_ * bgNs * (1.0 / load_ - 1.0);
    const uint64_t bgStart = std::max(busFree_, static_cast<uint64_t>(bgReady));

    if (best < queue_.size()) {
        const uint64_t queuedStart = std::max(busFree_, queue_[best].ready);
        if (queuedStart <= bgStart) {
            // A copy is needed: the slot is overwritten by the last element, and send() may append
            // to queue_ and reallocate it. Queued frames do not wait for the budget, but send()
            // charges them to it, which holds back later background frames.
            const PendingFrame frame = queue_[best];
            queue_[best] = queue_.back();
            queue_.pop_back();
            send(queuedStart, frame);
            return;
        }
    }
    // Copied before prepareBackground() overwrites background_ with the next message.
    const PendingFrame frame = background_;
    prepareBackground();
    send(bgStart, frame);
}

void CanChannel::send(uint64_t start, const PendingFrame& pending) {
    const CanFrame& f = pending.frame;
    Fault fault = Fault::None;
    if (rng_.chance(config_.traffic.errorRate)) {
        const uint32_t pick = rng_.below(100);
        // Splits the faults 40 % error frames, 25 % CRC, 20 % ACK and 15 % form errors.
        fault = pick < 40 ? Fault::ErrorFrame
                          : (pick < 65 ? Fault::Crc : (pick < 85 ? Fault::Ack : Fault::Form));
    }

    CAPTURE_RECORD& r = next_.record;
    PutFrame(r, kind_, f);
    next_.faulty = fault != Fault::None;
    uint32_t bits = CanFrameBits(f.extended, f.dlc, f.remote);
    const uint8_t bytes = f.remote ? 0 : std::min<uint8_t>(f.dlc, 8);

    switch (fault) {
    case Fault::None:
        break;
    case Fault::ErrorFrame: {
        // Where the frame broke decides which of its fields the analyzer saw complete.
        const uint32_t idBits = 12;
        const uint32_t extIdBits = 32;
        const uint32_t dlcBits = f.extended ? 39 : 19;
        const uint32_t dataBits = dlcBits + 8u * bytes;
        const uint32_t crcBits = dataBits + 15;
        // The break point counts unstuffed bits from the start of frame, 1 .. crcBits + 1. With a
        // standard 8-byte frame the DLC ends at 19, the data at 83 and the CRC at 98. A break at
        // 50 leaves identifier and DLC complete and (50 - 19) / 8 = 3 data bytes.
        const uint32_t at = 1 + rng_.below(crcBits + 1);
        uint16_t status = 0;
        if (at >= idBits) status |= kStatusStdId;
        if (f.extended && at >= extIdBits) status |= kStatusExtId;
        if (at >= dlcBits) status |= kStatusDlc;
        if (at >= dataBits) status |= kStatusData;
        if (at >= crcBits) status |= kStatusCrcField;
        const bool idKnown = f.extended ? (status & kStatusExtId) : (status & kStatusStdId);
        uint8_t received = 0;
        if (at > dlcBits)
            received = static_cast<uint8_t>(std::min<uint32_t>((at - dlcBits) / 8, bytes));
        r.wStatus = status;
        r.bFrame = static_cast<uint8_t>(kFrameError | (f.extended ? kFrameExtended : 0) |
                                        ((status & kStatusDlc) ? (f.dlc & 0x0F) : 0));
        // An extended frame broken after its first 11 identifier bits keeps just those. With fewer
        // bits received the identifier reads 0.
        if (!idKnown) r.dwId = (status & kStatusStdId) ? (r.dwId & 0x1FFC0000u) : 0u;
        r.cCount = static_cast<int8_t>(received);
        std::memset(r.abData + received, 0, sizeof r.abData - received);
        if (status & kStatusCrcField) PutCrc(r, CanCrc15(f));
        // Adds one stuff bit per ten bits and the error tail with its intermission, as the frame
        // never reached its own: a break at 50 takes 50 + 5 + 17 = 72 bits.
        bits = at + at / 10 + kErrorTailBits;
        break;
    }
    case Fault::Crc: {
        r.bFrame |= kFrameDetail;
        r.wStatus = static_cast<uint16_t>(kStatusCrc | kStatusCrcMark);
        // Never zero, so the XOR changes at least one of the 15 bits and the recorded CRC is sure
        // to differ from the right one.
        const uint16_t wrong = static_cast<uint16_t>(1 + rng_.below(0x7FFE));
        PutCrc(r, static_cast<uint16_t>((CanCrc15(f) ^ wrong) & 0x7FFF));
        bits += kErrorAfterFrameBits;
        break;
    }
    case Fault::Ack:
    case Fault::Form:
        r.bFrame |= kFrameDetail;
        r.wStatus = fault == Fault::Ack ? kStatusAck : kStatusForm;
        PutCrc(r, CanCrc15(f));
        bits += kErrorAfterFrameBits;
        break;
    }

    const uint64_t duration = frameNs(bits);
    busFree_ = start + duration;
    // Charges the frame's time stretched by 1 / load: 240 µs at load 0.25 moves the budget on by
    // 960 µs. Error tails and retransmissions are charged as well.
    budget_ += static_cast<double>(duration) / load_;
    next_.ns = busFree_;

    if (fault != Fault::None) {
        // The transmitter sends the frame again at once, ahead of anything waiting.
        PendingFrame again = pending;
        // Zero sorts it to the front, and advance() then starts it at busFree_. The copy keeps the
        // follow-up, which runs only once an attempt succeeds; each attempt draws its own fault.
        again.ready = 0;
        enqueue(again);
        return;
    }
    if (f.remote) {
        // The node that owns the identifier answers with its data.
        PendingFrame answer = pending;
        answer.frame.remote = false;
        answer.follow = FollowUp::None;
        // In ns, so the answer is ready 0.1 to 0.8 ms after the remote frame ended.
        answer.ready = busFree_ + rng_.between(100000, 800000);
        enqueue(answer);
    }
    // Comes last because the session may enqueue frames and read budgetNs(), which must already
    // include this frame.
    if (pending.follow != FollowUp::None && obd_) obd_->completed(*this, pending, busFree_);
}

} // namespace quibran::emu::detail
