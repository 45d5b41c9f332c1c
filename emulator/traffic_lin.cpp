// The LIN channel model: the schedule's frames in their slots, with the partial and faulty
// frames a real bus shows now and then.
#include "emulator/traffic_detail.h"

#include "emulator/traffic.h"

#include <algorithm>

namespace quibran::emu::detail {

namespace {

constexpr uint8_t kSyncByte = 0x55;

// LIN status bits of the records.
constexpr uint16_t kStatusSyncByte = 0x0001;
constexpr uint16_t kStatusIdentifier = 0x0002;
constexpr uint16_t kStatusBreak = 0x0800;    // "B"
constexpr uint16_t kStatusSync = 0x1000;     // "S"
constexpr uint16_t kStatusParity = 0x2000;   // "P"
constexpr uint16_t kStatusChecksum = 0x4000; // "C"
constexpr uint16_t kStatusLength = 0x8000;   // "L"

constexpr uint8_t kFormHeaderless = 2;

enum class LinFault : uint8_t {
    None,
    NoResponse,
    Checksum,
    Parity,
    Sync,
    BreakOnly,
    ShortResponse,
    Headerless
};

LinFault PickFault(Rng& rng) {
    const uint32_t pick = rng.below(100);
    if (pick < 25) return LinFault::NoResponse;
    if (pick < 50) return LinFault::Checksum;
    if (pick < 65) return LinFault::Parity;
    if (pick < 75) return LinFault::Sync;
    if (pick < 85) return LinFault::BreakOnly;
    if (pick < 95) return LinFault::ShortResponse;
    return LinFault::Headerless;
}

constexpr uint32_t LinHeader(uint8_t pid, uint8_t sync, uint8_t breakField) {
    return static_cast<uint32_t>(breakField) << 24 | static_cast<uint32_t>(sync) << 16 |
           static_cast<uint32_t>(pid) << 8;
}

} // namespace

LinChannel::LinChannel(uint8_t kind, const ChannelConfig& config, uint64_t seed)
    : kind_(kind), config_(config), rng_(seed) {
    nsPerBit_ = 1e10 / static_cast<double>(std::max<uint32_t>(config.bitRate, 1));
    if (!(config_.traffic.busLoad > 0) || config_.linSchedule.empty()) return;
    for (const LinSlot& s : config_.linSchedule)
        data_.push_back(s.data);
    slotStart_ = 1000000 + rng_.between(0, 1000000);
    advance();
}

void LinChannel::advance() {
    if (data_.empty()) return;
    const LinSlot& s = config_.linSchedule[slot_];
    const uint8_t length = std::clamp<uint8_t>(s.length, 1, 8);
    std::array<uint8_t, 8>& d = data_[slot_];
    // A counter in the last byte and now and then a changed signal byte.
    const uint64_t r = rng_.next();
    d[length - 1u] = static_cast<uint8_t>(d[length - 1u] + 1);
    if ((r & 3) == 0) d[(r >> 8) % length] = static_cast<uint8_t>(r >> 16);

    const uint8_t pid = LinProtectedId(s.id);
    CAPTURE_RECORD& rec = next_.record;
    std::memset(&rec, 0, sizeof rec);
    rec.bKind = kind_;
    rec.dwId = LinHeader(pid, kSyncByte, 0x00);
    rec.cCount = static_cast<int8_t>(length + 1);
    std::copy(d.begin(), d.begin() + length, rec.abData);
    rec.abData[length] = LinChecksum(d.data(), length, pid, s.enhanced);

    const LinFault fault =
        rng_.chance(config_.traffic.linFaultRate) ? PickFault(rng_) : LinFault::None;
    next_.faulty = fault != LinFault::None;
    switch (fault) {
    case LinFault::None:
        break;
    case LinFault::NoResponse: // the slave stayed silent: header only
        rec.cCount = -1;
        std::memset(rec.abData, 0, sizeof rec.abData);
        break;
    case LinFault::Checksum:
        rec.abData[length] = static_cast<uint8_t>(rec.abData[length] ^ (1 + rng_.below(255)));
        rec.wStatus = kStatusChecksum;
        break;
    case LinFault::Parity: // a corrupted identifier: no slave answers it
        rec.dwId = LinHeader(static_cast<uint8_t>(pid ^ 0x40), kSyncByte, 0x00);
        rec.wStatus = kStatusIdentifier | kStatusParity;
        rec.cCount = -1;
        std::memset(rec.abData, 0, sizeof rec.abData);
        break;
    case LinFault::Sync:
        rec.dwId = LinHeader(0, static_cast<uint8_t>(kSyncByte ^ (1u << rng_.below(8))), 0x00);
        rec.wStatus = kStatusSyncByte | kStatusSync;
        rec.cCount = -2;
        std::memset(rec.abData, 0, sizeof rec.abData);
        break;
    case LinFault::BreakOnly:
        rec.dwId = LinHeader(0, 0, 0x00);
        rec.wStatus = kStatusBreak;
        rec.cCount = -3;
        std::memset(rec.abData, 0, sizeof rec.abData);
        break;
    case LinFault::ShortResponse: { // the response broke off before its checksum
        const uint8_t got = static_cast<uint8_t>(1 + rng_.below(length));
        rec.cCount = static_cast<int8_t>(got);
        std::memset(rec.abData + got, 0, sizeof rec.abData - got);
        rec.wStatus = kStatusLength;
        break;
    }
    case LinFault::Headerless: { // bytes on the bus without a header (a slave out of step)
        const uint8_t got = static_cast<uint8_t>(1 + rng_.below(9));
        rec.dwId = 0;
        rec.bFrame = kFormHeaderless;
        rec.cCount = static_cast<int8_t>(got);
        for (uint8_t i = 0; i < got; ++i)
            rec.abData[i] = static_cast<uint8_t>(rng_.next());
        std::memset(rec.abData + got, 0, sizeof rec.abData - got);
        break;
    }
    }

    const double frameNs = static_cast<double>(LinFrameBits(length)) * nsPerBit_;
    next_.ns = slotStart_ + static_cast<uint64_t>(frameNs + 0.5);
    // The slot is the frame stretched by the load; at full load the next header follows at once.
    slotStart_ += static_cast<uint64_t>(frameNs / config_.traffic.busLoad + 0.5);
    if (++slot_ == config_.linSchedule.size()) slot_ = 0;
}

} // namespace quibran::emu::detail
