// Setup files (*.ST, *.SU): the setup kept on disk. One layout for both extensions, 42884
// bytes: the signature "ZEMBRIX SETUP  " with its NUL, then the blocks "SUP2", "STBC" and
// "STBL" back to back. Reading is tolerant as the block readers are (older, shorter or longer
// records) and ignores bytes after the third block; it decodes into scratch block images and
// hands them over only when all three blocks were accepted.
//
// The file dialogs and the commit of a pending hexadecimal entry before saving belong to the
// setup editor; these are the steps after a name was chosen.
//
// Thread: user-interface thread (ReadSetupFile and WriteSetupFile show message boxes).
#pragma once

#include "platform/resource_strings.h"
#include "platform/ui_host.h"
#include "setup/setup_image.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace quibran {

/// The 15 signature characters and the NUL that ends them.
inline constexpr char kSetupFileSignature[] = "ZEMBRIX SETUP  ";
inline constexpr size_t kSetupFileSignatureSize = sizeof kSetupFileSignature;
inline constexpr size_t kSetupFileSize = kSetupFileSignatureSize + sizeof(SetupMainBlock) +
                                         sizeof(CanFrameTableBlock) + sizeof(LinFrameTableBlock);
static_assert(kSetupFileSignatureSize == 16);
static_assert(kSetupFileSize == 42884);

// What the editor's file dialogs show: both extensions open, saving makes an "SU" file.
inline constexpr const char* kSetupOpenFilterName = "Setup files(*.ST;*.SU)";
inline constexpr const char* kSetupOpenFilterPattern = "*.ST;*.SU";
inline constexpr const char* kSetupOpenDefaultExtension = "ST";
inline constexpr const char* kSetupSaveFilterName = "SU files(*.SU)";
inline constexpr const char* kSetupSaveFilterPattern = "*.SU";
inline constexpr const char* kSetupSaveDefaultExtension = "SU";

/// Resource strings of opening and saving setup files.
enum SetupFileString : uint32_t {
    kStrSetupOpenFailedCaption = 9034,
    kStrNotSetupFile = 9036,
    kStrSetupOpenTitle = 20044,
    kStrSetupSaveTitle = 20045,
    kStrSetupSaveFailedCaption = 20057,
};

/// Decodes a setup file image into images. Returns the bytes consumed (16 plus the three
/// blocks' lengths), or 0 when the file is rejected: 15 bytes or fewer, a signature that is
/// not exactly the 15 characters and a NUL, or a block that its reader rejects. A rejected
/// file leaves images as they were.
size_t ParseSetupFile(std::span<const uint8_t> bytes, SetupBlockImages& images);

/// The file image of the working copies: the signature, then "SUP2", 3268 and the main body,
/// "STBC", 32656 and the CAN frame table, "STBL", 6920 and the LIN frame table.
std::vector<uint8_t> BuildSetupFileImage(const SetupWorkingCopies& working);

struct SetupFileHost {
    UiHost& ui;
    WindowRef owner;
    const ResourceStrings& strings;
};

enum class SetupReadResult {
    Applied,        ///< the block images and the working copies hold the file's setup
    ReadNotApplied, ///< the block images hold it; no analyzer of a served model is connected
    Failed,         ///< unreadable or not a setup file (reported); nothing changed
};

/// The editor's open command after a name was chosen. The file is read and decoded into
/// images; when the connected analyzer (connectedModel, 0 for none) is a served model, the
/// working copies then become the block images' bodies. A file that cannot be read or is not
/// a setup file shows message 9036 with caption 9034 and the error icon and changes nothing.
/// Either way the editor reloads its pages afterwards.
SetupReadResult ReadSetupFile(const std::filesystem::path& path, SetupBlockImages& images,
                              SetupWorkingCopies& working, uint32_t connectedModel,
                              const SetupFileHost& host);

enum class SetupWriteResult {
    Written,
    NotServedModel, ///< no analyzer of a served model is connected: nothing written or shown
    Failed,         ///< the file could not be written (reported); an old file is unchanged
};

/// The editor's save command after a name was chosen: writes the working copies' file image,
/// replacing the file only once every byte is written and closed. A failure shows "SaveError"
/// with the system's reason, caption 20057 and the warning icon, as saving a capture does.
SetupWriteResult WriteSetupFile(const std::filesystem::path& path,
                                const SetupWorkingCopies& working, uint32_t connectedModel,
                                const SetupFileHost& host);

} // namespace quibran
