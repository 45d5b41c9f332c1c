#include "capture/block_name.h"

#include <fmt/format.h>

namespace quibran {

int32_t ParseBlockNumber(std::string_view name) {
    // Exactly eight digits: a sign or leading blanks make no block name, since block files are
    // deleted by name and nothing else may pass for one.
    size_t i = 0;
    int64_t value = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
        value = value * 10 + (name[i] - '0');
        if (value >= 100000000) return -1;
        ++i;
    }
    if (i != 8) return -1;
    if (i < name.size() && name[i] != '.') return -1;
    return static_cast<int32_t>(value);
}

std::string BlockFileName(int32_t number) {
    return fmt::format("{:08d}.DT", number);
}

} // namespace quibran
