// Values derived from setup records: bit rates, the model text, the default LIN frame end
// time and the consistency of the CAN filter flags.
#pragma once

#include "setup/setup_records.h"

#include <optional>
#include <string_view>

namespace quibran {

/// Base clock (0.1 Hz) implied by a preset baud choice 1..8; nullopt for 0 (custom) and
/// unknown choices. Every preset uses PTS 5, PBS1 3, PBS2 3, SJW 1: twelve quanta per bit.
std::optional<uint32_t> CanPresetBaseClock(uint8_t baudChoice);

/// Bit rate (0.1 bit/s) of a custom bit timing: base clock ÷ (PTS + PBS1 + PBS2 + 1) in
/// signed arithmetic. A timing whose quanta add up to zero or less, or whose quotient is
/// negative, has no bit rate.
std::optional<int64_t> CanCustomBitRate(const CanChannelSetup& channel);

/// The bit rate in force: the preset's for choices 1..8, else the custom timing's.
std::optional<int64_t> CanBitRate(const CanChannelSetup& channel);

/// "ZX-7100 + KB-54", "ZX-7100A + KB-54", or the empty text for any other model code.
std::string_view ModelText(uint32_t modelType);

/// Frame end time (ms) for 124 bit times plus 40 %: 1 + ⌊(⌊1.4 t⌋ − t) ÷ 1000⌋ with
/// t = ⌊1000000 ÷ b⌋ × 124 µs and b = baud ÷ 10 bit/s; nullopt when b is 0.
std::optional<uint32_t> DefaultLinFrameEndTime(uint32_t baud);

/// Brings the acceptance byte and bit 2 of the filter mode into agreement as the CAN channel
/// page does when it loads a record: byte 1 with mode 0..3 adds bit 2, byte 0 with mode 4 or 7
/// removes it; then a mode outside 0, 1, 2, 3, 4, 7 is reset to 0 with the byte 0.
void NormalizeFilterFlags(CanChannelSetup& channel);

} // namespace quibran
