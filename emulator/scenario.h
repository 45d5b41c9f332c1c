// What the virtual analyzer's buses carry beyond what its setup says: bus load, diagnostic
// traffic, 29-bit traffic, remote and faulty frames, LIN faults, the analog waveforms, the
// digital inputs, trigger marks and the random seed. zxemu reads it from the INI-style file
// given with --scenario (keys in docs/zxemu.md).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quibran::emu {

/// Shape of one analog input's waveform.
enum class Waveform : uint8_t { Off, Sine, Ramp, Square };

/// One analog input: offset + amplitude × shape(t / period), in 10 mV counts.
struct AnalogWave {
    Waveform shape = Waveform::Sine;
    uint32_t periodMillis = 1000; ///< 1 .. 3600000
    int16_t amplitude = 500;      ///< 10 mV counts: 500 is 5 V
    int16_t offset = 0;           ///< 10 mV counts
};

/// What one channel carries. CAN-only and LIN-only settings are ignored on the other protocol.
struct ChannelScenario {
    /// Share of the channel's bit capacity in use, 0.0 .. 1.0 (0 is a silent bus). On LIN it
    /// scales the schedule: at 1.0 the slots follow each other with no idle time.
    double busLoad = 0.3;
    bool obd = false;        ///< CAN: a scan tool on 0x7DF/0x7E0 and ECUs on 0x7E8/0x7E9
    bool extended = false;   ///< CAN: 29-bit diagnostics (0x18DB33F1 ...) and J1939-like frames
    double remoteShare = 0;  ///< CAN: share of background frames sent as remote frames, 0 .. 1
    double errorRate = 0;    ///< CAN: share of frames that fail (error, CRC, ACK, form), 0 .. 1
    double linFaultRate = 0; ///< LIN: share of frames that come partial or faulty, 0 .. 1
};

/// When frames get the trigger mark.
struct TriggerPlan {
    uint32_t everyMillis = 0; ///< a mark on the first record at or after every such period; 0 off
    /// A mark on every CAN frame with this identifier (11-bit or 29-bit value as on the bus).
    std::optional<uint32_t> onCanId;
    bool onError = false; ///< a mark on every CAN error frame and faulty LIN frame
};

struct Scenario {
    std::array<ChannelScenario, 2> channels{};
    std::array<AnalogWave, 4> analog{{
        {Waveform::Sine, 1000, 500, 0},
        {Waveform::Ramp, 2000, 1000, 0},
        {Waveform::Square, 500, 250, 250},
        {Waveform::Sine, 5000, 1200, 200},
    }};
    /// The digital inputs I1..I4 toggle with these half-periods (0 keeps an input low).
    std::array<uint32_t, 4> digitalToggleMillis{100, 250, 500, 1000};
    /// Sample records of the ANALOG function every this many µs; 0 takes it from the setup's
    /// analog interval choice.
    uint32_t sampleIntervalMicros = 0;
    TriggerPlan trigger{};
    uint64_t seed = 1;
};

/// A scenario and what was wrong in its text (unknown keys, values out of range: each
/// message names the section, the key, what was expected and what came). Keys that are wrong
/// keep their defaults.
struct ScenarioParse {
    Scenario scenario;
    std::vector<std::string> problems;
};

/// Reads a scenario from INI text: sections [traffic] (both channels), [channel1] and
/// [channel2] (one channel, over [traffic]), [analog], [digital], [trigger], [general].
ScenarioParse ParseScenario(std::string_view text);

/// Reads the scenario file; a file that cannot be read gives the defaults and one problem
/// (which, like the others, does not repeat the file's name).
ScenarioParse LoadScenarioFile(const std::filesystem::path& path);

} // namespace quibran::emu
