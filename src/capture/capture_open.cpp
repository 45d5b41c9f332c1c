#include "capture/capture_open.h"

#include "capture/block_name.h"
#include "capture/capture_file.h"
#include "platform/file_io.h"

namespace quibran {

OpenedCapture OpenCaptureIntoView(const std::filesystem::path& path, const CaptureFileHost& host) {
    OpenedCapture result;
    // One read serves both the validation and the view image.
    auto read = ReadWholeFile(path);
    DeviceInfoChunk info = CurrentDeviceInfo;
    bool ok = std::holds_alternative<FileBytes>(read) &&
              ValidateCaptureImage(std::get<FileBytes>(read).bytes(), info);
    if (ok) {
        ReleaseCaptureImage(kSlotView);
        ViewImage.file = std::get<FileBytes>(std::move(read));
        ViewImage.owned = true;
        ok = ViewCapture.LoadView(ViewImage.file.data.get(), ViewImage.file.size) != 0;
        if (ok)
            CurrentDeviceInfo = info;
        else
            ViewImage.release();
    }
    if (!ok) {
        ViewCapture.LoadView(nullptr, 0);
        host.ui.messageBox(host.owner, kStrOpenFailedCaption, host.strings.get(kStrNotDataFile),
                           MessageIcon::Error, MessageButtons::Ok);
        return result;
    }
    result.opened = true;
    result.blockNumber = ParseBlockNumber(path.filename().string());

    // The working copy mirrors what the views show; the loaded image is the file's bytes.
    const OsError e =
        WriteFileAtomically(host.dataFolder / kWorkingCopyName, ViewImage.file.bytes());
    if (e) {
        result.workingCopyFailed = true;
        host.ui.messageBox(host.owner, kStrErrorCaption, "SaveError", MessageIcon::Warning,
                           MessageButtons::Ok);
    }
    return result;
}

bool SaveCaptureAs(const std::filesystem::path& target, const CaptureFileHost& host) {
    const OsError e = CopyFileAtomically(host.dataFolder / kWorkingCopyName, target);
    if (!e) return true;
    host.ui.messageBox(host.owner, kStrErrorCaption, "SaveError", MessageIcon::Warning,
                       MessageButtons::Ok);
    return false;
}

} // namespace quibran
