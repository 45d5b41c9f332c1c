// The keys of profile.ini group by group: each reader fills its part of a record from the
// file with the mappings and clamps the file's value texts have, each writer stores it with
// the texts the file uses. Readers never fail: a missing or unknown text maps as listed.
#pragma once

#include "settings/ini_file.h"
#include "settings/profile_folders.h"
#include "settings/settings_records.h"

#include <cstdint>
#include <string_view>

namespace quibran {

/// The setup synchronisation switches (1 = on).
struct SyncSwitches {
    uint32_t syncSetup = 0;
    uint32_t syncSetupSendOnly = 0;
};

/// "1M" .. "128M" for the size choices 0..7 (empty for another value).
std::string_view BufferSizeText(uint32_t choice);

/// remote/model and remote/exboard are informational: the model record becomes model 0x20503
/// with board 13 whatever they say.
void ReadModel(const IniFile& file, DeviceModelInfo& model);
/// remote/model "ZX-7100" for the two served models, else empty; remote/exboard "KB-54" for
/// board 13, else empty.
void WriteModel(IniFile& file, const DeviceModelInfo& model);

/// connection/method: "serial" 0, "NV-20" 2, "USB" 9 (compared exactly); any other text
/// leaves the method code as it is.
void ReadConnectionMethod(const IniFile& file, ConnectionSettings& c);
void WriteConnectionMethod(IniFile& file, const ConnectionSettings& c);

/// connection/host (up to 1024 bytes), dService and cService (up to 31 each).
void ReadHostAndServices(const IniFile& file, ConnectionSettings& c);
void WriteHostAndServices(IniFile& file, const ConnectionSettings& c);

/// connection/com, baudrate (decimal; a text that is no number keeps the bit rate), parity
/// ("none" 0, "odd" 1, "even" 2, anything else 0) and xControl ("yes" 1, else 0).
void ReadSerialLine(const IniFile& file, ConnectionSettings& c);
void WriteSerialLine(IniFile& file, const ConnectionSettings& c);

/// connection/serialNumber (up to 15 bytes).
void ReadSerialNumber(const IniFile& file, ConnectionSettings& c);
void WriteSerialNumber(IniFile& file, const ConnectionSettings& c);

/// The buffer group. An empty "path" makes the current directory the documents folder (from
/// then on, for the screen folder default too) and uses the default buffer folder under it.
/// "block": size text before the first ",", matched against "1M" .. "128M" (no match keeps
/// the size choice), the count after it clamped to 2..2048 (no number counts as below 2). The
/// three flags are set when their key reads exactly "yes".
void ReadBufferSettings(const IniFile& file, BufferSettings& b, ProfileFolders& folders);
void WriteBufferSettings(IniFile& file, const BufferSettings& b);

/// keyEmulation/path; empty: the current directory becomes the documents folder and the
/// default screen folder under it is used.
void ReadScreenFolder(const IniFile& file, char (&folder)[260], ProfileFolders& folders);
void WriteScreenFolder(IniFile& file, std::string_view folder);

/// miscellaneous/syncSetup and syncSetupSendOnly: "yes" is on.
void ReadSyncSwitches(const IniFile& file, SyncSwitches& s);
void WriteSyncSwitches(IniFile& file, const SyncSwitches& s);

} // namespace quibran
