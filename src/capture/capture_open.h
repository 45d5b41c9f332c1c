// Opening a capture data file into the views and saving the capture on screen. The file
// dialogs belong to the user interface; these are the steps after a name was chosen.
//
// Thread: user-interface thread (they use ViewCapture, the view image and CurrentDeviceInfo).
#pragma once

#include "platform/resource_strings.h"
#include "platform/ui_host.h"

#include <cstdint>
#include <filesystem>

namespace quibran {

/// The working copy that always holds the capture shown in the views; the save command copies
/// it. It lives in the application data folder.
inline constexpr const char* kWorkingCopyName = "DATAFILE.TMP";

/// Resource strings of the open and save steps.
enum CaptureFileString : uint32_t {
    kStrOpenFailedCaption = 9034,
    kStrNotDataFile = 9036,
    kStrOpenTitle = 20044,
    kStrSaveTitle = 20045,
    kStrErrorCaption = 20057,
};

struct CaptureFileHost {
    UiHost& ui;
    WindowRef owner;
    const ResourceStrings& strings;
    std::filesystem::path dataFolder; ///< holds the working copy
};

struct OpenedCapture {
    bool opened = false;
    int32_t blockNumber = -1;       ///< the file name as a block number; -1 for other names
    bool workingCopyFailed = false; ///< the copy to the working copy failed (and was reported)
};

/// Validates and loads path into the views. On failure the views show an empty capture and
/// message 9036 is shown (caption 9034); nothing else changes. On success the file is copied
/// over the working copy (a failure shows "SaveError", caption 20057, and the capture stays
/// open). The caller remembers the path and refreshes the views.
OpenedCapture OpenCaptureIntoView(const std::filesystem::path& path, const CaptureFileHost& host);

/// Copies the working copy to target, replacing it only once the copy is complete. A failure
/// shows "SaveError" with caption 20057 and returns false; an existing target is left as it
/// was.
bool SaveCaptureAs(const std::filesystem::path& target, const CaptureFileHost& host);

} // namespace quibran
