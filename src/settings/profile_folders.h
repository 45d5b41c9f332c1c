// Where the program keeps its settings and, by default, its files: the data folder with
// profile.ini, the documents folder and the default buffer and screen-shot folders under it.
//
// Linux stand-ins for the desktop's shell folders: the data folder is
// $XDG_CONFIG_HOME/ZEMBRIX/QUIBRAN (else ~/.config/ZEMBRIX/QUIBRAN; the program folder when
// neither is known), the documents folder $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR line
// of user-dirs.dirs in the configuration folder, else ~/Documents, else the current directory.
#pragma once

#include "platform/hresult.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quibran {

struct ProfileFolders {
    std::filesystem::path program;       ///< folder of the running executable
    std::filesystem::path data;          ///< holds profile.ini
    std::filesystem::path documents;     ///< the user's documents folder
    std::filesystem::path defaultBuffer; ///< documents/QUIBRAN/Remote/Buffer
    std::filesystem::path defaultScreen; ///< documents/QUIBRAN/Remote/Screen
    std::filesystem::path current;       ///< the process's current directory at start-up

    std::filesystem::path profile() const { return data / "profile.ini"; }
    /// Takes another documents folder and the default folders under it.
    void setDocuments(std::filesystem::path folder);
};

/// What the folders are found from; tests build their own.
struct FolderEnvironment {
    std::optional<std::string> xdgConfigHome, xdgDocumentsDir, home;
    std::filesystem::path programFolder;
    std::filesystem::path currentDirectory;

    /// The running process: its environment, /proc/self/exe and the current directory.
    static FolderEnvironment FromProcess();
};

/// Finds the folders and creates the data folder level by level. Returns S_OK, or the error
/// folded as HRESULT_FROM_WIN32 (a folder that cannot be created, a path component that is a
/// file, a default folder too long for the 260-byte path fields of the settings records: it
/// could not be stored whole, and a cut path would name another folder).
HRESULT ResolveFolders(const FolderEnvironment& env, ProfileFolders& out);

/// The folders of this process, resolved by ResolveFolders() at start-up (user-interface
/// thread; read-only afterwards except for the documents folder the profile may replace).
ProfileFolders& CurrentFolders();
/// ResolveFolders(FolderEnvironment::FromProcess(), CurrentFolders()).
HRESULT ResolveFolders();

} // namespace quibran
