// The head of the text report: the banner with the local date and time of the run, and the
// setup box of each channel taken from the capture's device information.
#pragma once

#include "setup/device_info_records.h"

#include <ctime>
#include <string>

namespace quibran {

/// "*=[ZXDATCNV]=====[2024-01-05 9:03:07]=*\n": 40 characters with the line end, the date
/// ending just before the second "]".
std::string ReportBanner(const std::tm& localTime);

/// The box lines of one channel (1 or 2), each ending in "\n": LIN when the channel's protocol
/// is 2 and the data did not come as "MONC", else CAN.
std::string ReportSetupBox(const DeviceInfoBlock& info, int channel, uint32_t dataTag);

/// "*=====================================*\n"
inline constexpr const char* kReportBoxEnd = "*=====================================*\n";

} // namespace quibran
