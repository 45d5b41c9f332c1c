// The data information text: what a capture's device information block records (model,
// firmware, serial number, start and stop time, function, each channel's protocol settings),
// line by line as the data information dialog shows it.
#pragma once

#include "platform/resource_strings.h"
#include "setup/device_info_records.h"

#include <string>
#include <string_view>
#include <vector>

namespace quibran {

/// Resource strings the text uses.
enum SummaryString : uint32_t {
    kStrUnknown = 119, ///< a function or model code that is not listed
    kStrNone = 139,    ///< a value that is absent
    kStrModelZx7100 = 140,
    kStrModelZx7100A = 141,
};

/// The text's lines, without line ends.
std::vector<std::string> SetupSummaryLines(const DeviceInfoBlock& info,
                                           const ResourceStrings& strings);

/// The lines of a CAN channel (channel 1 or 2) and of a LIN channel; shared with the setup
/// box of the text report.
void AppendCanChannelLines(std::vector<std::string>& lines, int channel, uint8_t protocol,
                           const CanChannelSetup& can);
void AppendLinChannelLines(std::vector<std::string>& lines, int channel,
                           const LinChannelSetup& lin);

/// Lines joined with end after every line ("\r\n" in the dialog, "\n" on a terminal).
std::string JoinLines(const std::vector<std::string>& lines, std::string_view end);

} // namespace quibran
