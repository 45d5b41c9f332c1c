// The batch conversion's last choices, kept in section "CVT" of profile.ini: the channel and
// HEX list indices and the source folder. Shared by the batch conversion dialog and zxdatcnv.
#pragma once

#include "settings/ini_file.h"

#include <cstdint>
#include <filesystem>

namespace quibran {

struct ConversionChoices {
    uint32_t channel = 0; ///< 0 "CH1&CH2", 1 "CH1", 2 "CH2"
    uint32_t hex = 0;     ///< 0 "OFF", 1 "ON"
    std::filesystem::path folder;
};

/// "CH" and "HEX" (a missing, non-numeric or out-of-range value reads as 0) and "PATH" (the
/// program folder when missing or empty).
ConversionChoices ReadConversionChoices(const IniFile& file,
                                        const std::filesystem::path& programFolder);
/// Stores "CH" and "HEX" (when a conversion starts); the other keys stay as they are.
void WriteConversionChannelAndHex(IniFile& file, uint32_t channel, uint32_t hex);
/// Stores "PATH" (when a folder is chosen and when the dialog closes).
void WriteConversionFolder(IniFile& file, const std::filesystem::path& folder);

} // namespace quibran
