// Random report line contexts for the comparisons of the report formatters with their plain
// references.
#pragma once

#include "convert/report_line.h"

#include <iterator>
#include <random>

namespace quibran::test {

inline ReportLineContext random_report_context(std::mt19937& rng) {
    static constexpr uint8_t kModes[] = {0, 1, 2, 3, 4, 5, 0xFF};
    static constexpr uint32_t kTags[] = {FourCc("MONC"), FourCc("MDCL"), 0};
    ReportLineContext c;
    c.timeMode = kModes[rng() % std::size(kModes)];
    c.inputsPresent = static_cast<uint8_t>(rng() % 3);
    c.chunkTag = kTags[rng() % std::size(kTags)];
    c.hex = (rng() & 1) != 0;
    c.relative = (rng() & 1) != 0;
    for (LinChannelFormat& lin : c.lin) {
        lin.frameEndMode = static_cast<uint8_t>(rng() % 3);
        for (int8_t& length : lin.dataLength)
            length = static_cast<int8_t>(rng() % 3 == 0 ? rng() : rng() % 9);
    }
    return c;
}

} // namespace quibran::test
