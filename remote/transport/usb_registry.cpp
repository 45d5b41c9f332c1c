#include "remote/transport/usb_registry.h"

#include "remote/transport/unix_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quibran::transport {

namespace {

constexpr std::string_view kSocketSuffix = ".sock";
constexpr HRESULT kAccessDenied = HRESULT_FROM_WIN32(win32::ERROR_ACCESS_DENIED);
constexpr HRESULT kNotConnected = HRESULT_FROM_WIN32(win32::ERROR_DEVICE_NOT_CONNECTED);

/// Creates folder (mode 0700) when missing, then makes sure that only we can write in it:
/// a real directory, not a link to one, owned by us and closed to group and others.
HRESULT EnsurePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return HresultFromErrno(errno);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return HresultFromErrno(errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return kAccessDenied;
    return S_OK;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string SocketPath(const std::string& folder, std::string_view serialNumber) {
    std::string path = folder;
    path += '/';
    path += serialNumber;
    path += kSocketSuffix;
    return path;
}

} // namespace

bool IsValidUsbSerialNumber(std::string_view serialNumber) {
    if (serialNumber.empty() || serialNumber.size() > kMaxUsbSerialLength) return false;
    return std::all_of(serialNumber.begin(), serialNumber.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

RegistryFolder UsbRegistryFolder() {
    std::string parent;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative runtime folder is not one (it would depend on the working folder).
    if (runtime && runtime[0] == '/') {
        parent = runtime;
        parent += "/quibran";
    } else {
        parent = "/tmp/quibran-" + std::to_string(::geteuid());
    }
    if (const HRESULT hr = EnsurePrivateFolder(parent); FAILED(hr)) return {hr, {}};
    std::string folder = parent + "/usb";
    if (const HRESULT hr = EnsurePrivateFolder(folder); FAILED(hr)) return {hr, {}};
    return {S_OK, std::move(folder)};
}

ListenResult ListenUsb(std::string_view serialNumber) {
    if (!IsValidUsbSerialNumber(serialNumber)) return {E_INVALIDARG, nullptr};
    RegistryFolder registry = UsbRegistryFolder();
    if (FAILED(registry.hr)) return {registry.hr, nullptr};
    return ListenUnix(SocketPath(registry.path, serialNumber));
}

UsbDeviceList EnumUsbDevices() {
    RegistryFolder registry = UsbRegistryFolder();
    if (FAILED(registry.hr)) return {registry.hr, {}};
    std::unique_ptr<DIR, DirCloser> dir(::opendir(registry.path.c_str()));
    if (!dir) return {HresultFromErrno(errno), {}};

    UsbDeviceList list{S_OK, {}};
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.size() <= kSocketSuffix.size() || !name.ends_with(kSocketSuffix)) continue;
        const std::string_view serial = name.substr(0, name.size() - kSocketSuffix.size());
        if (!IsValidUsbSerialNumber(serial)) continue;
        const std::string path = SocketPath(registry.path, serial);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        // A device with a full queue is there all the same, only busy.
        const StreamResult probe = ConnectUnix(path, 0);
        if (probe.ok() || probe.hr == kTimedOut) list.serialNumbers.emplace_back(serial);
    }
    std::sort(list.serialNumbers.begin(), list.serialNumbers.end());
    return list;
}

StreamResult ConnectUsb(std::string_view serialNumber, int timeoutMs) {
    if (!IsValidUsbSerialNumber(serialNumber)) return {E_INVALIDARG, nullptr};
    RegistryFolder registry = UsbRegistryFolder();
    if (FAILED(registry.hr)) return {registry.hr, nullptr};
    StreamResult r = ConnectUnix(SocketPath(registry.path, serialNumber), timeoutMs);
    if (r.hr == HRESULT_FROM_WIN32(win32::ERROR_FILE_NOT_FOUND) ||
        r.hr == HRESULT_FROM_WIN32(win32::ERROR_CONNECTION_REFUSED))
        return {kNotConnected, nullptr};
    return r;
}

} // namespace quibran::transport
