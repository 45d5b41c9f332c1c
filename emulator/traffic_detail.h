// Internals of the traffic generator: the random source, the CAN and LIN channel models and
// the OBD-II scan tool with its ECUs. Only the generator's own files include this.
#pragma once

#include "capture/capture_record.h"
#include "emulator/traffic_config.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace quibran::emu::detail {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

/// xoshiro256** seeded by splitmix64: fast, and the same sequence for a seed everywhere.
class Rng {
public:
    explicit Rng(uint64_t seed);
    uint64_t next();
    /// 0 .. n - 1 (n ≥ 1).
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(((next() >> 32) * n) >> 32); }
    /// lo .. hi inclusive.
    uint64_t between(uint64_t lo, uint64_t hi) { return lo + next() % (hi - lo + 1); }
    /// [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return p > 0 && unit() < p; }

private:
    uint64_t s_[4];
};

/// One CAN frame as it goes on the bus.
struct CanFrame {
    uint32_t id = 0; ///< 11-bit or 29-bit value
    bool extended = false;
    bool remote = false;
    uint8_t dlc = 8;
    std::array<uint8_t, 8> data{};
};

/// The CAN CRC-15 over the frame's bits from the start of frame to the end of the data field.
uint16_t CanCrc15(const CanFrame& frame);

/// A record ready but for its time stamp, inputs and trigger mark, with the time it is made
/// (the end of the frame on the bus) in ns since the measurement start.
struct ChannelEvent {
    uint64_t ns = kNever;
    CAPTURE_RECORD record{};
    bool faulty = false; ///< an error frame, a CAN frame with an error, a faulty LIN frame
};

/// What happens once a frame went over the bus without error.
enum class FollowUp : uint8_t {
    None,
    ObdRequest,     ///< the scan tool's request: the ECUs start answering
    ObdFirstFrame,  ///< an ECU's first frame: the scan tool sends flow control
    ObdFlowControl, ///< flow control: the ECU sends its consecutive frames
    ObdConsecutive, ///< a consecutive frame: the next one, or the answer is complete
    ObdSingleFrame, ///< a single-frame answer is complete
};

/// A frame waiting for the bus: sent as soon as the bus is free from `ready` on.
struct PendingFrame {
    uint64_t ready = 0;
    CanFrame frame;
    FollowUp follow = FollowUp::None;
    uint8_t ecu = 0; ///< which ECU transfer a diagnostic follow-up belongs to
};

class ObdSession;

/// One CAN channel: background traffic by a weighted wheel of periodic messages, diagnostic
/// exchanges and remote-frame answers ahead of it, faults and their retransmissions, all
/// paced so that the busy time stays within the configured share of the bus.
class CanChannel {
public:
    CanChannel(uint8_t kind, const ChannelConfig& config, uint64_t seed);
    ~CanChannel();
    CanChannel(CanChannel&&) noexcept;
    CanChannel& operator=(CanChannel&&) noexcept;

    const ChannelEvent& peek() const { return next_; }
    void advance();

    /// Schedules a frame (diagnostics, answers, retransmissions).
    void enqueue(const PendingFrame& frame);
    /// The earliest a new diagnostic request may start so that the load stays honoured.
    uint64_t budgetNs() const { return static_cast<uint64_t>(budget_); }

private:
    struct Message {
        CanFrame frame;
        uint16_t signal = 0;
    };
    void buildPool(bool extended);
    void prepareBackground();
    uint64_t frameNs(uint32_t bits) const {
        return static_cast<uint64_t>(static_cast<double>(bits) * nsPerBit_ + 0.5);
    }
    void send(uint64_t start, const PendingFrame& frame);

    uint8_t kind_;
    ChannelConfig config_;
    Rng rng_;
    double nsPerBit_ = 0;
    double load_ = 0;
    double budget_ = 0; ///< ns: the bus time used so far, stretched by 1 / load
    uint64_t busFree_ = 0;
    std::vector<Message> pool_;
    std::vector<uint16_t> wheel_;
    size_t wheelPos_ = 0;
    PendingFrame background_;
    double backgroundJitter_ = 0;
    std::vector<PendingFrame> queue_;
    std::unique_ptr<ObdSession> obd_;
    ChannelEvent next_;
};

/// One LIN channel: the schedule's frames slot after slot, some of them partial or faulty.
class LinChannel {
public:
    LinChannel(uint8_t kind, const ChannelConfig& config, uint64_t seed);

    const ChannelEvent& peek() const { return next_; }
    void advance();

private:
    uint8_t kind_;
    ChannelConfig config_;
    Rng rng_;
    double nsPerBit_ = 0;
    uint64_t slotStart_ = 0;
    size_t slot_ = 0;
    std::vector<std::array<uint8_t, 8>> data_;
    ChannelEvent next_;
};

/// The scan tool and two ECUs on one CAN channel: services 01 (current data and support
/// bitmaps), 03 (stored DTCs) and 09 (vehicle information with the VIN), single and
/// multi-frame with flow control, on 11-bit and, with extended traffic, 29-bit identifiers.
class ObdSession {
public:
    ObdSession(bool alsoExtended, uint64_t seed);

    /// The first request at startNs.
    void start(CanChannel& channel, uint64_t startNs);
    /// A frame with a diagnostic follow-up went over the bus without error, ending at endNs.
    void completed(CanChannel& channel, const PendingFrame& frame, uint64_t endNs);

    /// The VIN the first ECU reports.
    const char* vin() const { return vin_; }

private:
    struct Transfer {
        std::vector<uint8_t> message;
        size_t sent = 0;
        uint8_t sequence = 0;
        uint32_t responseId = 0;
        uint32_t flowControlId = 0;
        bool extended = false;
    };
    void request(CanChannel& channel, uint64_t readyNs);
    void answer(CanChannel& channel, uint64_t endNs);
    void queueFrame(CanChannel& channel, uint8_t ecu, uint64_t readyNs);
    std::vector<uint8_t> response(uint8_t ecu, uint64_t ns);

    bool alsoExtended_;
    Rng rng_;
    int exchange_ = 0;
    bool functional_ = true;
    bool extended_ = false;
    uint8_t waiting_ = 0;
    uint64_t stMinNs_ = 0;
    std::array<Transfer, 2> transfers_{};
    char vin_[18] = {};
};

} // namespace quibran::emu::detail
