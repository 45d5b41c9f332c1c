// The capture data file container: a 16-byte magic, then chunks of a 4-character tag, a u32
// length and the payload, back to back.
#pragma once

#include "platform/le_types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace quibran {

/// "ZEMBRIX DATA   " and its NUL.
inline constexpr char kCaptureMagic[16] = {'Z', 'E', 'M', 'B', 'R', 'I', 'X', ' ',
                                           'D', 'A', 'T', 'A', ' ', ' ', ' ', '\0'};
constexpr size_t kCaptureMagicSize = sizeof kCaptureMagic;

constexpr uint32_t kTagDataWritten = FourCc("MDCL"); ///< records; trigger mark in bInputs
constexpr uint32_t kTagDataRead = FourCc("MONC");    ///< records; trigger mark in wStatus
constexpr uint32_t kTagDinf = FourCc("DINF");

constexpr bool IsDataTag(uint32_t tag) {
    return tag == kTagDataWritten || tag == kTagDataRead;
}

bool HasCaptureMagic(std::span<const uint8_t> image);

/// Walks the chunks of a file image, calling visit(tag, payload) for each. Fails on a missing
/// magic and on a chunk length that is negative or beyond the bytes left (even after data
/// chunks were seen); fewer than 8 trailing bytes are ignored.
bool WalkChunks(std::span<const uint8_t> image,
                const std::function<void(uint32_t tag, std::span<const uint8_t> payload)>& visit);

} // namespace quibran
