// Capture data files on disk: validating, loading into the two file images, releasing them,
// and writing the header of a file this program writes (magic, "DINF" chunk with the current
// device information block, "MDCL" chunk header; 1784 bytes before the records).
#pragma once

#include "capture/capture_cursor.h"
#include "platform/file_io.h"
#include "platform/hresult.h"
#include "setup/device_info_records.h"

#include <filesystem>
#include <span>
#include <vector>

namespace quibran {

constexpr size_t kCaptureHeaderSize = 1784;

/// A whole capture data file held in one heap buffer, with the owned flag.
struct CaptureImage {
    FileBytes file;
    bool owned = false;

    void release() {
        file = FileBytes{};
        owned = false;
    }
};

enum CaptureSlot : int { kSlotView = 0, kSlotView1 = 1, kSlotConversion = 2 };

/// The device information of the capture in the views (data information text, information
/// grid, watch list). Written with its "DINF" header in front so it can go out as a chunk.
extern DeviceInfoChunk CurrentDeviceInfo;
extern CaptureImage ViewImage;
extern CaptureImage ConversionImage;

/// True when image is a capture data file with at least one data chunk. Every "DINF" chunk is
/// decoded (full decoder) into a scratch copy of current, which replaces current only when the
/// file is valid: a rejected file changes nothing.
bool ValidateCaptureImage(std::span<const uint8_t> image, DeviceInfoChunk& current);

/// Reads and validates the file into CurrentDeviceInfo; 1 or 0. why (when given) receives the
/// OS error of a file that could not be read.
int ValidateCaptureFile(const std::filesystem::path& path, OsError* why = nullptr);
int ValidateCaptureFile(const std::filesystem::path& path, DeviceInfoChunk& current,
                        OsError* why = nullptr);

/// Loads the whole file into image and parses it into the cursor's view slot (view) or its
/// conversion slot; 1 or 0. On failure the image is released.
int LoadCaptureFileInto(const std::filesystem::path& path, CaptureImage& image, CCapture& cursor,
                        bool view, OsError* why = nullptr);

/// Slot 0 or 1: the view image into ViewCapture; slot 2: the conversion image into
/// ConversionCapture.
int LoadCaptureFile(const std::filesystem::path& path, int slot);

/// Slot 0 or 1 frees the view image and any conversion image; slot 2 only the conversion
/// image. Freeing an image that is not owned does nothing.
void ReleaseCaptureImage(int slot);

/// The 1784-byte header for dataBytes of records.
std::vector<uint8_t> BuildCaptureHeader(const DeviceInfoChunk& info, uint32_t dataBytes);

/// Writes the header at the file's current position; 0 or the folded OS error. Nothing is
/// written (and 0 returned) unless the connected analyzer is of a served model.
HRESULT WriteCaptureHeader(OutputFile& file, uint32_t dataBytes, uint32_t connectedModel,
                           const DeviceInfoChunk& info = CurrentDeviceInfo);
/// Writes 1784 zero bytes, with the same model rule.
HRESULT WriteHeaderPlaceholder(OutputFile& file, uint32_t connectedModel);

} // namespace quibran
