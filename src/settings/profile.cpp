#include "settings/profile.h"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

namespace quibran {

namespace {

struct Default {
    const char* section;
    std::string key;
    std::string value;
};

// Writes the defaults of the keys that are missing, or empty while their default is not (an
// empty key with an empty default already is what completing would write). Then writes the
// file when something changed; when that fails, the group is read from the file as it
// stands.
void Complete(IniFile& file, const std::vector<Default>& group, OsError& firstError) {
    for (const Default& d : group) {
        const auto v = file.document().get(d.section, d.key);
        if (!v || (v->empty() && !d.value.empty())) file.write(d.section, d.key, d.value);
    }
    if (!file.dirty()) return;
    if (OsError e = file.flush()) {
        if (!firstError) firstError = std::move(e);
        file = IniFile(file.path());
    }
}

std::vector<Default> WatchDefaults() {
    std::vector<Default> keys;
    for (int n = 0; n < kWatchRows; ++n) {
        keys.push_back({kWatchSection, fmt::format("No{}ch", n), "Ch-1"});
        keys.push_back({kWatchSection, fmt::format("No{}frametype", n), "Standard"});
        keys.push_back({kWatchSection, fmt::format("No{}id", n), ""});
    }
    return keys;
}

} // namespace

void TakeConnectionFromProfile(ConnectionSettings& live, const ConnectionSettings& profile) {
    live.method = uint32_t{profile.method};
    std::memcpy(live.port, profile.port, sizeof live.port);
    std::memcpy(live.host, profile.host, sizeof live.host);
    std::memcpy(live.dataService, profile.dataService, sizeof live.dataService);
    std::memcpy(live.controlService, profile.controlService, sizeof live.controlService);
    std::memcpy(live.serialNumber, profile.serialNumber, sizeof live.serialNumber);
    live.bitRate = uint32_t{profile.bitRate};
    live.parity = uint32_t{profile.parity};
    live.flowControl = uint32_t{profile.flowControl};
}

OsError LoadProfile(ProfileFolders& folders, ProfileSettings& profile, ConnectionSettings& live) {
    IniFile file(folders.profile());
    OsError firstError;

    Complete(file, {{"remote", "model", "ZX-2600"}, {"remote", "exboard", "2"}}, firstError);
    ReadModel(file, profile.model);

    Complete(file,
             {{"connection", "method", "serial"},
              {"connection", "com", "COM1"},
              {"connection", "host", ""},
              {"connection", "dService", ""},
              {"connection", "cService", ""},
              {"connection", "serialNumber", ""},
              {"connection", "baudrate", "115200"},
              {"connection", "parity", "none"},
              {"connection", "xControl", "no"}},
             firstError);
    ReadConnectionMethod(file, profile.connection);
    ReadHostAndServices(file, profile.connection);
    ReadSerialLine(file, profile.connection);
    ReadSerialNumber(file, profile.connection);

    Complete(file,
             {{"buffer", "fullstop", "yes"},
              {"buffer", "append", "no"},
              {"buffer", "warning", "yes"},
              {"buffer", "block", "1M,10"},
              {"buffer", "path", folders.defaultBuffer.string()}},
             firstError);
    ReadBufferSettings(file, profile.buffer, folders);

    // The screen folder's default comes from the documents folder as the buffer group left it.
    Complete(file,
             {{"keyEmulation", "bitmapFormat", ""},
              {"keyEmulation", "path", folders.defaultScreen.string()}},
             firstError);
    ReadScreenFolder(file, profile.screenFolder, folders);

    Complete(file,
             {{"miscellaneous", "syncSetup", "yes"}, {"miscellaneous", "syncSetupSendOnly", "no"}},
             firstError);
    ReadSyncSwitches(file, profile.sync);

    Complete(file, WatchDefaults(), firstError);

    TakeConnectionFromProfile(live, profile.connection);
    return firstError;
}

void ReadProfileInto(const IniFile& file, ProfileFolders& folders, ProfileSettings& edit) {
    ReadConnectionMethod(file, edit.connection);
    ReadHostAndServices(file, edit.connection);
    ReadSerialLine(file, edit.connection);
    ReadSerialNumber(file, edit.connection);
    ReadModel(file, edit.model);
    ReadBufferSettings(file, edit.buffer, folders);
    ReadScreenFolder(file, edit.screenFolder, folders);
    ReadSyncSwitches(file, edit.sync);
}

void ReadProfileInto(ProfileFolders& folders, ProfileSettings& edit) {
    ReadProfileInto(IniFile(folders.profile()), folders, edit);
}

OsError SaveProfile(IniFile& file, const ProfileSettings& edit) {
    WriteConnectionMethod(file, edit.connection);
    WriteHostAndServices(file, edit.connection);
    WriteSerialLine(file, edit.connection);
    WriteSerialNumber(file, edit.connection);
    WriteModel(file, edit.model);
    WriteBufferSettings(file, edit.buffer);
    WriteScreenFolder(file, FieldText(edit.screenFolder));
    WriteSyncSwitches(file, edit.sync);
    return file.flush();
}

OsError SaveProfile(const std::filesystem::path& profile, const ProfileSettings& edit) {
    IniFile file(profile);
    return SaveProfile(file, edit);
}

ProcessSettings& CurrentSettings() {
    static ProcessSettings settings;
    return settings;
}

} // namespace quibran
