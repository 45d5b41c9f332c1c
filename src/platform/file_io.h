// File helpers: whole-file reads and writes that are complete or not at all.
#pragma once

#include "platform/os_error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <variant>

namespace quibran {

/// A whole file held in one heap buffer.
struct FileBytes {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;

    std::span<const uint8_t> bytes() const { return {data.get(), size}; }
};

/// Reads the whole file. Fails on a missing file, a folder, a short read or when the buffer
/// cannot be had (ENOMEM).
[[nodiscard]] std::variant<FileBytes, OsError> ReadWholeFile(const std::filesystem::path& path);

/// Writes bytes to path through a temporary file in the same folder that is renamed over the
/// target only once every byte is written, flushed and closed. On failure the old file (if
/// any) is left as it was and no temporary file remains.
[[nodiscard]] OsError WriteFileAtomically(const std::filesystem::path& path,
                                          std::span<const uint8_t> bytes);

/// Copies from over to (replacing it) with the guarantee of WriteFileAtomically.
[[nodiscard]] OsError CopyFileAtomically(const std::filesystem::path& from,
                                         const std::filesystem::path& to);

/// A file opened for writing by descriptor, for block files written piecewise.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    enum class Mode { CreateNew, Replace };
    [[nodiscard]] static std::variant<OutputFile, OsError> Open(const std::filesystem::path& path,
                                                                Mode mode);

    bool isOpen() const { return fd_ >= 0; }
    /// Writes all bytes at the current position (retrying short writes).
    [[nodiscard]] OsError write(std::span<const uint8_t> bytes);
    [[nodiscard]] OsError seek(uint64_t offset);
    /// Flushes and closes; reports a failure of either.
    [[nodiscard]] OsError close();

private:
    explicit OutputFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace quibran
