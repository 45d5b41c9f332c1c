#include "settings/profile_folders.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace quibran {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxPathBytes = 259; // the 260-byte path fields hold this many

std::optional<std::string> Env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// XDG asks to ignore relative paths in these variables.
bool UsableBase(const std::optional<std::string>& v) {
    return v && !v->empty() && (*v)[0] == '/';
}

// The XDG_DOCUMENTS_DIR entry of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::optional<fs::path> UserDirsDocuments(const fs::path& configBase,
                                          const std::optional<std::string>& home) {
    std::ifstream in(configBase / "user-dirs.dirs");
    std::string line;
    for (int n = 0; n < 1000 && std::getline(in, line); ++n) {
        const std::string_view key = "XDG_DOCUMENTS_DIR=";
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) {
            if (!home) return std::nullopt;
            value = *home + value.substr(5);
        }
        if (value.empty() || value[0] != '/') return std::nullopt;
        return fs::path(value);
    }
    return std::nullopt;
}

// Creates the folder and every missing level above it; an existing folder is fine.
HRESULT CreateFolders(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return HresultFromErrno(ec.value());
    if (!fs::is_directory(folder, ec)) return HresultFromErrno(ENOTDIR);
    return S_OK;
}

} // namespace

void ProfileFolders::setDocuments(fs::path folder) {
    documents = std::move(folder);
    defaultBuffer = documents / "QUIBRAN" / "Remote" / "Buffer";
    defaultScreen = documents / "QUIBRAN" / "Remote" / "Screen";
}

FolderEnvironment FolderEnvironment::FromProcess() {
    FolderEnvironment env;
    env.xdgConfigHome = Env("XDG_CONFIG_HOME");
    env.xdgDocumentsDir = Env("XDG_DOCUMENTS_DIR");
    env.home = Env("HOME");
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    env.programFolder = ec ? fs::path() : exe.parent_path();
    env.currentDirectory = fs::current_path(ec);
    if (ec) env.currentDirectory = ".";
    return env;
}

HRESULT ResolveFolders(const FolderEnvironment& env, ProfileFolders& out) {
    ProfileFolders f;
    f.program = env.programFolder;
    f.current = env.currentDirectory;

    std::optional<fs::path> configBase;
    if (UsableBase(env.xdgConfigHome))
        configBase = fs::path(*env.xdgConfigHome);
    else if (UsableBase(env.home))
        configBase = fs::path(*env.home) / ".config";
    f.data = configBase ? *configBase / "ZEMBRIX" / "QUIBRAN" : f.program;

    if (UsableBase(env.xdgDocumentsDir))
        f.setDocuments(fs::path(*env.xdgDocumentsDir));
    else if (auto docs = configBase ? UserDirsDocuments(*configBase, env.home) : std::nullopt)
        f.setDocuments(*docs);
    else if (UsableBase(env.home))
        f.setDocuments(fs::path(*env.home) / "Documents");
    else
        f.setDocuments(env.currentDirectory);

    if (f.defaultBuffer.native().size() > kMaxPathBytes ||
        f.defaultScreen.native().size() > kMaxPathBytes)
        return HRESULT_FROM_WIN32(win32::ERROR_FILENAME_EXCED_RANGE);

    if (configBase) {
        const HRESULT hr = CreateFolders(f.data);
        if (FAILED(hr)) return hr;
    }
    out = std::move(f);
    return S_OK;
}

ProfileFolders& CurrentFolders() {
    static ProfileFolders folders;
    return folders;
}

HRESULT ResolveFolders() {
    return ResolveFolders(FolderEnvironment::FromProcess(), CurrentFolders());
}

} // namespace quibran
