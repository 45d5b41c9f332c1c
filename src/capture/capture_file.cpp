#include "capture/capture_file.h"

#include "capture/chunk_walk.h"
#include "setup/device_info_codec.h"
#include "setup/setup_blocks.h"
#include "setup/setup_defaults.h"

#include <cstring>

namespace quibran {

DeviceInfoChunk CurrentDeviceInfo = DefaultDeviceInfoChunk();
CaptureImage ViewImage;
CaptureImage ConversionImage;

bool ValidateCaptureImage(std::span<const uint8_t> image, DeviceInfoChunk& current) {
    DeviceInfoChunk scratch = current;
    bool hasData = false;
    const bool walked = WalkChunks(image, [&](uint32_t tag, std::span<const uint8_t> payload) {
        if (IsDataTag(tag))
            hasData = true;
        else if (tag == kTagDinf)
            (void)DecodeDeviceInfoBody(scratch.body, {payload.data(), payload.size()});
    });
    if (!walked || !hasData) return false;
    current = scratch;
    return true;
}

int ValidateCaptureFile(const std::filesystem::path& path, DeviceInfoChunk& current, OsError* why) {
    auto read = ReadWholeFile(path);
    if (auto* e = std::get_if<OsError>(&read)) {
        if (why != nullptr) *why = *e;
        return 0;
    }
    return ValidateCaptureImage(std::get<FileBytes>(read).bytes(), current) ? 1 : 0;
}

int ValidateCaptureFile(const std::filesystem::path& path, OsError* why) {
    return ValidateCaptureFile(path, CurrentDeviceInfo, why);
}

int LoadCaptureFileInto(const std::filesystem::path& path, CaptureImage& image, CCapture& cursor,
                        bool view, OsError* why) {
    image.release();
    auto read = ReadWholeFile(path);
    if (auto* e = std::get_if<OsError>(&read)) {
        if (why != nullptr) *why = *e;
        // The cursor no longer refers to the released image.
        if (view)
            cursor.LoadView(nullptr, 0);
        else
            cursor.LoadSequential(nullptr, 0);
        return 0;
    }
    image.file = std::get<FileBytes>(std::move(read));
    image.owned = true;
    const uint8_t* data = image.file.data.get();
    const size_t size = image.file.size;
    const int ok = view ? cursor.LoadView(data, size) : cursor.LoadSequential(data, size);
    if (ok == 0) {
        image.release();
        if (view)
            cursor.LoadView(nullptr, 0);
        else
            cursor.LoadSequential(nullptr, 0);
    }
    return ok;
}

int LoadCaptureFile(const std::filesystem::path& path, int slot) {
    if (slot == kSlotConversion)
        return LoadCaptureFileInto(path, ConversionImage, ConversionCapture, false);
    return LoadCaptureFileInto(path, ViewImage, ViewCapture, true);
}

void ReleaseCaptureImage(int slot) {
    if (slot != kSlotConversion && ViewImage.owned) ViewImage.release();
    if (ConversionImage.owned) ConversionImage.release();
}

std::vector<uint8_t> BuildCaptureHeader(const DeviceInfoChunk& info, uint32_t dataBytes) {
    std::vector<uint8_t> h;
    h.reserve(kCaptureHeaderSize);
    h.insert(h.end(), kCaptureMagic, kCaptureMagic + kCaptureMagicSize);
    // The chunk goes out as the block stands, with a "DINF" header of 1752.
    const SetupBlockHeader dinf = MakeBlockHeader(kTagDinf, kDeviceInfoBlockSize);
    h.insert(h.end(), BytesOf(dinf), BytesOf(dinf) + sizeof dinf);
    h.insert(h.end(), BytesOf(info.body), BytesOf(info.body) + sizeof info.body);
    const SetupBlockHeader data = MakeBlockHeader(kTagDataWritten, dataBytes);
    h.insert(h.end(), BytesOf(data), BytesOf(data) + sizeof data);
    return h;
}

HRESULT WriteCaptureHeader(OutputFile& file, uint32_t dataBytes, uint32_t connectedModel,
                           const DeviceInfoChunk& info) {
    if (!IsServedModel(connectedModel)) return S_OK;
    const std::vector<uint8_t> header = BuildCaptureHeader(info, dataBytes);
    const OsError e = file.write(header);
    return e ? e.hresult() : S_OK;
}

HRESULT WriteHeaderPlaceholder(OutputFile& file, uint32_t connectedModel) {
    if (!IsServedModel(connectedModel)) return S_OK;
    static const uint8_t zeros[kCaptureHeaderSize] = {};
    const OsError e = file.write({zeros, sizeof zeros});
    return e ? e.hresult() : S_OK;
}

} // namespace quibran
