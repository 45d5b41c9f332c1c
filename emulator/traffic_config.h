// Everything the traffic generator needs, resolved once from the analyzer's setup (function,
// time-stamp mode, protocol and bit rate per channel, the LIN settings and schedule) and the
// scenario (what the buses carry).
#pragma once

#include "emulator/scenario.h"
#include "setup/setup_defaults.h"
#include "setup/setup_records.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quibran::emu {

enum class BusProtocol : uint8_t { Can, Lin };

/// One frame of the LIN schedule.
struct LinSlot {
    uint8_t id = 0;                ///< frame identifier 0 .. 0x3F
    uint8_t length = 2;            ///< data bytes 0 .. 8
    bool enhanced = false;         ///< enhanced checksum (over the protected identifier too)
    std::array<uint8_t, 8> data{}; ///< first values; the generator varies them from there
};

struct ChannelConfig {
    BusProtocol protocol = BusProtocol::Can;
    /// Bit rate in 0.1 bit/s, as the setup stores it (CAN: preset or custom timing; LIN: baud).
    uint32_t bitRate = 1250000;
    ChannelScenario traffic{};
    /// LIN: the frames in schedule order; never empty for a LIN channel.
    std::vector<LinSlot> linSchedule;
    /// LIN: 1 when frames end by the per-identifier data length table (the frame list then
    /// shows the configured length as DL), 0 when they end by time.
    uint8_t linFrameEndMode = 0;
};

/// Time-stamp modes of the setup as the generator writes them.
enum : uint8_t {
    kTimeModeClock = 2,       ///< time of day (shown without tenths)
    kTimeModeClockTenths = 3, ///< time of day (shown with tenths); also for mode 0 and unknown
    kTimeModeCounter100 = 4,  ///< counter of 100 µs
    kTimeModeCounter10 = 5,   ///< counter of 10 µs
    kTimeModeCounter1 = 6,    ///< counter of 1 µs
};

struct TrafficConfig {
    uint8_t function = kFunctionOnline; ///< ONLINE, MANUAL or ANALOG
    uint8_t timeStampMode = 6;          ///< as the setup stores it (2 .. 6)
    std::array<ChannelConfig, 2> channels{};
    std::array<AnalogWave, 4> analog{};
    std::array<uint32_t, 4> digitalToggleMillis{};
    uint32_t sampleIntervalMicros = 100000; ///< sample-only records (ANALOG function)
    TriggerPlan trigger{};
    uint64_t seed = 1;

    /// Records carry the analog and digital inputs (and sample-only records come between
    /// them) only when the function records samples: ANALOG.
    bool recordsSamples() const { return function == kFunctionAnalog; }
    /// Time stamps are times of day (modes 2, 3 and unknown ones), else counters.
    bool clockTimeStamps() const;
    /// µs per counter step: 100 (mode 4), 10 (mode 5), 1 (mode 6); 0 for clock stamps.
    uint32_t counterUnitMicros() const;
};

/// The configuration for a measurement by the main setup; linFrames, when given, supplies the
/// frames of the setup's LIN schedule (slots that name a frame of the table and are on). A LIN
/// channel without such frames gets a default schedule over its identifier table. Bit rates
/// the setup cannot give (a broken custom timing) fall back to 125 kbit/s (CAN) and 9600 bit/s
/// (LIN).
TrafficConfig MakeTrafficConfig(const SetupMain& setup, const Scenario& scenario = {},
                                const LinFrameTable* linFrames = nullptr);

/// µs between sample records for the ANALOG interval choice 0 .. 12 (1 ms .. 10 s; an unknown
/// choice gives the default choice 9's 1 s).
uint32_t AnalogIntervalMicros(uint8_t choice);

} // namespace quibran::emu
