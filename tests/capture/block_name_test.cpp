#include "capture/block_name.h"

#include <gtest/gtest.h>

namespace quibran {
namespace {

TEST(ParseBlockNumber, OnlyEightDigitsFollowedByDotOrEnd) {
    struct Case {
        const char* name;
        int32_t number;
    };
    for (const Case c : {Case{"00000012.DT", 12}, Case{"00000012.dt", 12},
                         Case{"99999999.DT", 99999999}, Case{"00000000", 0}, Case{"1234.DT", -1},
                         Case{"0000000A.DT", -1}, Case{"123456789.DT", -1}, Case{"+0000012.DT", -1},
                         Case{" 0000012.DT", -1}, Case{"00000012x.DT", -1}, Case{"", -1}})
        EXPECT_EQ(ParseBlockNumber(c.name), c.number) << c.name;
    EXPECT_EQ(BlockFileName(10), "00000010.DT");
}

} // namespace
} // namespace quibran
