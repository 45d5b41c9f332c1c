// The virtual analyzer's bus traffic: CAN and LIN frames, error frames, partial LIN frames,
// input samples, trigger marks and overruns as capture records, in time order, at the rates
// the configured buses can carry.
//
// Time runs in µs since the measurement start; produce() hands out everything before a bound
// and may be called with any increasing bounds (the emulator calls it as wall time passes).
// The output for a configuration (seed included) is the same whatever bounds it is asked in.
//
// Thread safety: a TrafficGenerator belongs to one thread.
#pragma once

#include "capture/capture_record.h"
#include "emulator/traffic_config.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quibran::emu {

namespace detail {
struct TrafficState;
}

/// Wall-clock time of day for clock time stamps.
struct ClockTime {
    uint8_t hour = 0;    ///< 0 .. 23
    uint8_t minute = 0;  ///< 0 .. 59
    uint8_t second = 0;  ///< 0 .. 59
    uint16_t millis = 0; ///< 0 .. 999
};

class TrafficGenerator {
public:
    explicit TrafficGenerator(const TrafficConfig& config);
    ~TrafficGenerator();
    TrafficGenerator(TrafficGenerator&&) noexcept;
    TrafficGenerator& operator=(TrafficGenerator&&) noexcept;
    TrafficGenerator(const TrafficGenerator&) = delete;
    TrafficGenerator& operator=(const TrafficGenerator&) = delete;

    /// Appends, in time order, every record whose time is below untilMicros and was not
    /// handed out yet. A bound at or below an earlier one appends nothing.
    void produce(uint64_t untilMicros, std::vector<CAPTURE_RECORD>& out);

    /// Sets the analyzer's clock: at atMicros of the measurement the time of day is `time`.
    /// Clock time stamps count on from there (before the first call the clock reads 00:00:00
    /// at the measurement start). Counter time stamps are not affected.
    void setClock(const ClockTime& time, uint64_t atMicros = 0);

    /// Asks for an OVERRUN record (with the sample flag and the inputs when samples are
    /// recorded) at the generator's position: the bound of the last produce() call, or
    /// atMicros when that is later.
    void requestOverrun(uint64_t atMicros = 0);
    /// Asks for the trigger mark (bInputs bit 7) on the first record at or after the
    /// generator's position (or atMicros when that is later).
    void requestTriggerMark(uint64_t atMicros = 0);

    /// The time stamp a record made at this time carries, in the configured mode.
    uint32_t timeStampAt(uint64_t micros) const;

    /// Records appended by produce() so far.
    uint64_t recordsProduced() const;
    /// The bound of the last produce() call (0 before the first).
    uint64_t positionMicros() const;
    const TrafficConfig& config() const;

private:
    std::unique_ptr<detail::TrafficState> state_;
};

/// Bits on the wire of a CAN data or remote frame with that many data bytes (a remote frame
/// carries none), with the three-bit intermission and stuff bits approximated as one per ten
/// bits of the stuffed part (what varied data averages): an 8-byte standard frame takes 120
/// bits, an extended one 142.
uint32_t CanFrameBits(bool extended, uint8_t dataBytes, bool remote = false);

/// Bit times of a LIN frame with that many data bytes: the 34-bit header (break 13 and its
/// delimiter, sync and protected identifier bytes of 10 bits) and the response (data and
/// checksum bytes of 10 bits) stretched by the 40 % space a response may take.
uint32_t LinFrameBits(uint8_t dataBytes);

/// The classic LIN checksum (data bytes only) or the enhanced one (protected identifier and
/// data): inverted eight-bit sum with carry wrap-around.
uint8_t LinChecksum(const uint8_t* data, uint8_t length, uint8_t protectedId, bool enhanced);

/// The protected identifier of a frame identifier 0 .. 0x3F (parity bits P0, P1 added).
uint8_t LinProtectedId(uint8_t id);

} // namespace quibran::emu
