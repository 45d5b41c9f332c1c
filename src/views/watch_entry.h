// One row of the ID watch table: which identifier the row watches and whether a matching
// record has arrived since monitoring started. Packed little-endian, 16 bytes, as the table
// has always been laid out.
#pragma once

#include "platform/le_types.h"

#include <cstddef>
#include <cstdint>

namespace quibran {

/// The watch table has sixteen rows, numbered 0 to 15 ("0" to "F" in the ID list).
inline constexpr int kWatchRowCount = 16;

/// Frame types of a row; LIN rows always use the standard type.
enum : uint8_t {
    kWatchFrameStandard = 0,
    kWatchFrameExtended = 1,
};

/// The largest identifier of a standard and of an extended row.
inline constexpr uint32_t kWatchMaxStandardId = 0x7FF;
inline constexpr uint32_t kWatchMaxExtendedId = 0x1FFFFFFF;

#pragma pack(push, 1)
struct WatchEntry {
    LeU32 enabled;       ///< 1 when an identifier was entered for the row
    LeU32 hasRecord;     ///< 1 when a matching record arrived since monitoring started
    uint8_t channel;     ///< 1 or 2
    uint8_t frameType;   ///< kWatchFrameStandard or kWatchFrameExtended
    uint8_t reserved[2]; ///< zero
    LeU32 identifier;    ///< standard 0..0x7FF, extended 0..0x1FFFFFFF, LIN 0..0x3F
};
#pragma pack(pop)

static_assert(sizeof(WatchEntry) == 16);
static_assert(alignof(WatchEntry) == 1);
static_assert(offsetof(WatchEntry, enabled) == 0);
static_assert(offsetof(WatchEntry, hasRecord) == 4);
static_assert(offsetof(WatchEntry, channel) == 8);
static_assert(offsetof(WatchEntry, frameType) == 9);
static_assert(offsetof(WatchEntry, reserved) == 10);
static_assert(offsetof(WatchEntry, identifier) == 12);

} // namespace quibran
