// profile.ini as a whole: completed with every key's default at start-up, read into the
// settings records, written back by the connection settings dialog.
#pragma once

#include "settings/ini_file.h"
#include "settings/profile_folders.h"
#include "settings/profile_groups.h"
#include "settings/settings_records.h"

#include <filesystem>

namespace quibran {

/// The records reading the profile fills. The process holds one as the profile copy; the
/// connection settings dialog works on another as its edit copies.
struct ProfileSettings {
    ConnectionSettings connection{}; ///< all zero until the profile is read
    DeviceModelInfo model = DefaultModelInfo();
    BufferSettings buffer{}; ///< all zero until the profile is read
    char screenFolder[260] = {};
    SyncSwitches sync;
};

/// The watch list's keys completed at start-up: for rows 0..15 "No%dch" ("Ch-1"),
/// "No%dframetype" ("Standard"), "No%did" (empty) in section "WatchDataFuctor".
inline constexpr const char* kWatchSection = "WatchDataFuctor";
inline constexpr int kWatchRows = 16;

/// Completes profile.ini and reads every record, group by group in the file's order: each
/// group's missing or empty keys get their defaults (written to the file), then the group is
/// read. A group whose defaults cannot be written is read from the file as it stands (as if
/// the writes had not happened). Afterwards the live connection record takes method, port,
/// host, both services, serial number, bit rate, parity and flow control from the profile copy.
/// The watch list is read by its owner after this. Returns the first failure to write the
/// file (nothing is lost by it: the file keeps its old content), for the caller to log.
OsError LoadProfile(ProfileFolders& folders, ProfileSettings& profile, ConnectionSettings& live);

/// Reads the connection, remote, buffer, screen-folder and synchronisation keys into edit
/// copies without completing the file.
void ReadProfileInto(const IniFile& file, ProfileFolders& folders, ProfileSettings& edit);
void ReadProfileInto(ProfileFolders& folders, ProfileSettings& edit);

/// Writes the edit copies back in the dialog's order (connection, remote, buffer, screen
/// folder, switches) in one atomic write. On failure the file keeps its old content.
[[nodiscard]] OsError SaveProfile(IniFile& file, const ProfileSettings& edit);
[[nodiscard]] OsError SaveProfile(const std::filesystem::path& profile,
                                  const ProfileSettings& edit);

/// Copies the fields the live connection record takes from the profile copy.
void TakeConnectionFromProfile(ConnectionSettings& live, const ConnectionSettings& profile);

/// The settings of this process: the live connection record and the profile copy
/// (user-interface thread; the device link reads copies it is handed).
struct ProcessSettings {
    ConnectionSettings liveConnection = DefaultLiveConnection();
    ProfileSettings profile;
};
ProcessSettings& CurrentSettings();

} // namespace quibran
