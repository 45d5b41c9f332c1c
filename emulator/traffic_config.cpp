/*
 * Resolves the analyzer setup and a scenario into the one TrafficConfig the generator runs from.
 * MakeTrafficConfig() copies the global settings, then limits the scenario's shares and settles
 * protocol, bit rate and, for LIN, the schedule of each channel. Values out of range are replaced
 * by defaults instead of being reported, so the caller gets a usable configuration without an
 * error path. The functions keep no state between calls, and the time-stamp helpers just interpret
 * the stored mode.
 */
#include "emulator/traffic_config.h"

#include "setup/setup_defaults.h"
#include "setup/setup_derived.h"

#include <algorithm>

namespace quibran::emu {

namespace {

constexpr uint32_t kFallbackCanRate = 1250000; // 125 kbit/s in 0.1 bit/s
constexpr uint32_t kFallbackLinRate = 96000;   // 9600 bit/s

/// The checksum a LIN frame uses: by the identifier table when frames end by it, else the
/// channel's choice; the diagnostic frames 0x3C and 0x3D always use the classic one.
bool LinEnhanced(const LinChannelSetup& lin, uint8_t id) {
    // Also covers 0x3E and 0x3F, and comes before the table lookup, so the table cannot override
    // it.
    if (id >= 0x3C) return false;
    if (lin.frameEndMode == 1) return lin.idTable[id].checksum == 1;
    return lin.checksum == 1;
}

/// A data length 1 .. 8: the given one, else the identifier table's, else 2.
uint8_t LinLength(const LinChannelSetup& lin, uint8_t id, uint8_t given) {
    if (given >= 1 && given <= 8) return given;
    const uint8_t table = lin.idTable[id].dataLength;
    if (table >= 1 && table <= 8) return table;
    return 2;
}

std::vector<LinSlot> ScheduleFromSetup(const SetupMain& setup, const LinChannelSetup& lin,
                                       const LinFrameTable* frames) {
    std::vector<LinSlot> schedule;
    // An empty result is not an error: MakeTrafficConfig() puts the default schedule in its place.
    if (frames == nullptr) return schedule;
    for (const LinScheduleSlot& slot : setup.linSchedule.slots) {
        // The frame number is checked before it indexes the frame table below.
        if (slot.slotOn == 0 || slot.frameNumber >= 16) continue;
        const LinFrameEntry& entry = frames->entries[slot.frameNumber];
        LinSlot s;
        // Keeps the six identifier bits, so 0xBC becomes 0x3C and the idTable lookups below stay
        // within 0 .. 0x3F. The identifier must be set before length and checksum, which depend on
        // it.
        s.id = static_cast<uint8_t>(entry.linId & 0x3F);
        s.length = LinLength(lin, s.id, entry.dataCount);
        s.enhanced = LinEnhanced(lin, s.id);
        // Copies the whole entry whatever its length, so the entry's array must not be longer than
        // the eight bytes of s.data.
        std::copy(std::begin(entry.data), std::end(entry.data), s.data.begin());
        schedule.push_back(s);
    }
    return schedule;
}

/// A body-electronics style schedule: a few frames of each length class of the default
/// identifier table, and the diagnostic request and response frames.
std::vector<LinSlot> DefaultSchedule(const LinChannelSetup& lin) {
    static constexpr uint8_t kIds[] = {0x10, 0x11, 0x22, 0x23, 0x31, 0x32, 0x3C, 0x3D};
    std::vector<LinSlot> schedule;
    for (uint8_t id : kIds) {
        LinSlot s;
        s.id = id;
        // Diagnostic frames have 8 bytes whatever the table says. For the others the 0 counts as
        // no given length, so the table decides.
        s.length = id >= 0x3C ? 8 : LinLength(lin, id, 0);
        s.enhanced = LinEnhanced(lin, id);
        for (size_t i = 0; i < s.data.size(); ++i)
            s.data[i] = static_cast<uint8_t>(id * 7 + i * 13);
        schedule.push_back(s);
    }
    return schedule;
}

} // namespace

// Must exclude exactly the modes for which counterUnitMicros() returns a step; a new counter mode
// has to be added in both.
bool TrafficConfig::clockTimeStamps() const {
    return timeStampMode != kTimeModeCounter100 && timeStampMode != kTimeModeCounter10 &&
           timeStampMode != kTimeModeCounter1;
}

uint32_t TrafficConfig::counterUnitMicros() const {
    switch (timeStampMode) {
    case kTimeModeCounter100:
        return 100;
    case kTimeModeCounter10:
        return 10;
    case kTimeModeCounter1:
        return 1;
    default:
        return 0;
    }
}

uint32_t AnalogIntervalMicros(uint8_t choice) {
    static constexpr uint32_t kMillis[13] = {1,   2,   5,    10,   20,   50,   100,
                                             200, 500, 1000, 2000, 5000, 10000};
    // Checks the choice before indexing. Choice 7 gives 200 ms, that is 200000 µs, and the
    // longest, 10 s, still fits 32 bits.
    return (choice < 13 ? kMillis[choice] : kMillis[9]) * 1000u;
}

TrafficConfig MakeTrafficConfig(const SetupMain& setup, const Scenario& scenario,
                                const LinFrameTable* linFrames) {
    TrafficConfig config;
    config.function = setup.functionSelect.function;
    config.timeStampMode = setup.idEntries.timeStampMode;
    config.analog = scenario.analog;
    config.digitalToggleMillis = scenario.digitalToggleMillis;
    config.sampleIntervalMicros =
        scenario.sampleIntervalMicros != 0
            ? scenario.sampleIntervalMicros
            : AnalogIntervalMicros(setup.functionParams.analog.intervalChoice);
    config.trigger = scenario.trigger;
    config.seed = scenario.seed;

    for (int ch = 0; ch < 2; ++ch) {
        ChannelConfig& c = config.channels[static_cast<size_t>(ch)];
        c.traffic = scenario.channels[static_cast<size_t>(ch)];
        // CanChannel divides by the load: above 1 its jitter term would turn negative, and 0 means
        // a silent bus.
        c.traffic.busLoad = std::clamp(c.traffic.busLoad, 0.0, 1.0);
        c.traffic.remoteShare = std::clamp(c.traffic.remoteShare, 0.0, 1.0);
        c.traffic.errorRate = std::clamp(c.traffic.errorRate, 0.0, 1.0);
        c.traffic.linFaultRate = std::clamp(c.traffic.linFaultRate, 0.0, 1.0);
        // Any protocol value other than LIN is handled as CAN.
        if (setup.protocol.protocol.protocol[ch] == kProtocolLin) {
            const LinChannelSetup& lin = setup.channels.lin.channel[ch];
            c.protocol = BusProtocol::Lin;
            c.bitRate =
                lin.baud >= 4000 && lin.baud <= 260000 ? uint32_t(lin.baud) : kFallbackLinRate;
            c.linFrameEndMode = lin.frameEndMode == 1 ? 1 : 0;
            c.linSchedule = ScheduleFromSetup(setup, lin, linFrames);
            if (c.linSchedule.empty()) c.linSchedule = DefaultSchedule(lin);
        } else {
            c.protocol = BusProtocol::Can;
            const std::optional<int64_t> rate = CanBitRate(setup.channels.can.channel[ch]);
            // Compared as a 64-bit value before narrowing, so an oversized rate falls back instead
            // of being cut off. The limit is 20 Mbit/s in units of 0.1 bit/s.
            c.bitRate = rate && *rate > 0 && *rate <= 200000000 ? static_cast<uint32_t>(*rate)
                                                                : kFallbackCanRate;
        }
    }
    return config;
}

} // namespace quibran::emu
