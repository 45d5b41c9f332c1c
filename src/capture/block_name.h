// Names of the monitor block files: "%08d.DT" of the block number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quibran {

/// The block number of a file name, or -1: a name is a block name when a decimal parse of its
/// first characters stops exactly after 8 characters, at "." or the end of the name, with a
/// value below 100,000,000.
int32_t ParseBlockNumber(std::string_view name);

/// "%08d.DT" of number.
std::string BlockFileName(int32_t number);

} // namespace quibran
