// The options of one print-out run, filled by the batch conversion before each file.
#pragma once

#include "platform/le_types.h"

#include <cstddef>
#include <cstdint>

namespace quibran {

enum ChannelSelection : uint8_t { kChannelsBoth = 0, kChannel1Only = 1, kChannel2Only = 2 };

#pragma pack(push, 1)
struct PrintOutOptions {
    uint8_t channel = kChannelsBoth; ///< "CH1&CH2", "CH1", "CH2"
    uint8_t headerSuppressed = 0;    ///< the dialog never sets it
    uint8_t hex = 0;                 ///< 1 "ON": erroneous bytes print as their value
    uint8_t reserved3 = 0;
    LeU32 reserved4{0};
    LeU32 csv{0};      ///< 1: CSV report
    LeU32 relative{0}; ///< 1: the text report's time column is relative
    LeU32 obd{0};      ///< non-zero: the OBD-II report
};
#pragma pack(pop)

static_assert(sizeof(PrintOutOptions) == 20);
static_assert(offsetof(PrintOutOptions, hex) == 2);
static_assert(offsetof(PrintOutOptions, csv) == 8);
static_assert(offsetof(PrintOutOptions, relative) == 12);
static_assert(offsetof(PrintOutOptions, obd) == 16);

} // namespace quibran
