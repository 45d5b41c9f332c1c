#include "setup/setup_file.h"

#include "platform/file_io.h"

#include <cstring>
#include <fmt/format.h>

namespace quibran {

namespace {

// The signature is compared as a NUL-terminated string, so its NUL must be there too.
bool HasSignature(ByteSpan in) {
    return in.size >= kSetupFileSignatureSize &&
           std::memcmp(in.data, kSetupFileSignature, kSetupFileSignatureSize) == 0;
}

} // namespace

size_t ParseSetupFile(std::span<const uint8_t> bytes, SetupBlockImages& images) {
    const ByteSpan in{bytes.data(), bytes.size()};
    if (!HasSignature(in)) return 0; // also every file of 15 bytes or fewer

    // Decoded into scratch images, so that a block rejected late leaves the caller's as they
    // were.
    SetupBlockImages scratch = DefaultBlockImages();
    size_t pos = kSetupFileSignatureSize;
    const size_t mainBytes = ReadSetupMainBlock(scratch.main.body, in.from(pos));
    if (mainBytes == 0) return 0;
    pos += mainBytes;
    const size_t canBytes = ReadCanFrameTableBlock(scratch.canFrames.body, in.from(pos));
    if (canBytes == 0) return 0;
    pos += canBytes;
    const size_t linBytes = ReadLinFrameTableBlock(scratch.linFrames.body, in.from(pos));
    if (linBytes == 0) return 0;
    pos += linBytes;

    images = scratch;
    return pos;
}

std::vector<uint8_t> BuildSetupFileImage(const SetupWorkingCopies& working) {
    std::vector<uint8_t> out;
    out.reserve(kSetupFileSize);
    out.insert(out.end(), kSetupFileSignature, kSetupFileSignature + kSetupFileSignatureSize);
    AppendBlock(out, working.main);
    AppendBlock(out, working.canFrames);
    AppendBlock(out, working.linFrames);
    return out;
}

SetupReadResult ReadSetupFile(const std::filesystem::path& path, SetupBlockImages& images,
                              SetupWorkingCopies& working, uint32_t connectedModel,
                              const SetupFileHost& host) {
    const auto read = ReadWholeFile(path);
    const auto* file = std::get_if<FileBytes>(&read);
    if (file == nullptr || ParseSetupFile(file->bytes(), images) == 0) {
        host.ui.messageBox(host.owner, kStrSetupOpenFailedCaption,
                           host.strings.get(kStrNotSetupFile), MessageIcon::Error,
                           MessageButtons::Ok);
        return SetupReadResult::Failed;
    }
    // Another model's analyzer could not take this setup; the editor tells the user why its
    // pages did not change.
    if (!IsServedModel(connectedModel)) return SetupReadResult::ReadNotApplied;
    CopyBlockImagesToWorkingCopies(images, working);
    return SetupReadResult::Applied;
}

SetupWriteResult WriteSetupFile(const std::filesystem::path& path,
                                const SetupWorkingCopies& working, uint32_t connectedModel,
                                const SetupFileHost& host) {
    if (!IsServedModel(connectedModel)) return SetupWriteResult::NotServedModel;
    const OsError e = WriteFileAtomically(path, BuildSetupFileImage(working));
    if (!e) return SetupWriteResult::Written;
    host.ui.messageBox(
        host.owner, kStrSetupSaveFailedCaption,
        fmt::format("SaveError\n{}: cannot {}: {}", path.string(), e.operation, e.text()),
        MessageIcon::Warning, MessageButtons::Ok);
    return SetupWriteResult::Failed;
}

} // namespace quibran
