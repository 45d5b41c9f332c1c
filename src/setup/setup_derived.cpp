#include "setup/setup_derived.h"

#include <array>

namespace quibran {

std::optional<uint32_t> CanPresetBaseClock(uint8_t baudChoice) {
    // 400 kHz, 600 kHz, 1 MHz, 1.2 MHz, 1.5 MHz, 3 MHz, 6 MHz, 12 MHz in 0.1 Hz.
    static constexpr std::array<uint32_t, 8> kClocks{4000000,  6000000,  10000000, 12000000,
                                                     15000000, 30000000, 60000000, 120000000};
    if (baudChoice < 1 || baudChoice > 8) return std::nullopt;
    return kClocks[baudChoice - 1];
}

std::optional<int64_t> CanCustomBitRate(const CanChannelSetup& channel) {
    const int quanta = channel.pts + channel.pbs1 + channel.pbs2 + 1;
    if (quanta <= 0) return std::nullopt;
    const auto clock = static_cast<int32_t>(channel.baseClock.value());
    const int32_t rate = clock / quanta;
    if (rate < 0) return std::nullopt;
    return rate;
}

std::optional<int64_t> CanBitRate(const CanChannelSetup& channel) {
    if (channel.baudChoice == 0) return CanCustomBitRate(channel);
    if (const auto clock = CanPresetBaseClock(channel.baudChoice)) return *clock / 12;
    return std::nullopt;
}

std::string_view ModelText(uint32_t modelType) {
    switch (modelType) {
    case 0x20503:
        return "ZX-7100 + KB-54";
    case 0x20903:
        return "ZX-7100A + KB-54";
    default:
        return "";
    }
}

std::optional<uint32_t> DefaultLinFrameEndTime(uint32_t baud) {
    const uint64_t b = baud / 10;
    if (b == 0) return std::nullopt;
    const uint64_t t = (1000000 / b) * 124;
    // ⌊1.4 t⌋ exactly, without the rounding of a binary 1.4.
    const uint64_t stretched = (14 * t) / 10;
    return static_cast<uint32_t>(1 + (stretched - t) / 1000);
}

void NormalizeFilterFlags(CanChannelSetup& channel) {
    uint8_t mode = channel.filterMode;
    if (channel.acceptanceOn == 1 && mode <= 3)
        mode = static_cast<uint8_t>(mode | 4);
    else if (channel.acceptanceOn == 0 && (mode == 4 || mode == 7))
        mode = static_cast<uint8_t>(mode & ~4);
    if (!(mode <= 4 || mode == 7)) {
        mode = 0;
        channel.acceptanceOn = 0;
    }
    channel.filterMode = mode;
}

} // namespace quibran
