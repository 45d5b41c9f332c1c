// What every zxdatcnv command shares: the language texts, the exit codes, and reading a
// capture data file with the errors a user should see.
#pragma once

#include "platform/file_io.h"
#include "platform/resource_strings.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quibran::cli {

enum ExitCode : int {
    kExitOk = 0,
    kExitSkipped = 1,    ///< some inputs were not converted
    kExitBadInput = 2,   ///< not a capture data file, or it cannot be read
    kExitNoLanguage = 3, ///< the language file is missing or damaged
    kExitUsage = 64,
    kExitInterrupted = 130,
};

/// Resource string numbers the commands show.
enum CliString : uint32_t { kStrNotCaptureFile = 9036 };

struct CliContext {
    ResourceStrings strings;
};

/// Reads the whole file; on failure prints "zxdatcnv: FILE: reason" and returns nullopt.
std::optional<FileBytes> ReadInputFile(const std::filesystem::path& path);

/// Prints "zxdatcnv: FILE: <text of message 9036>" to stderr.
void ReportNotCaptureFile(const CliContext& ctx, const std::filesystem::path& path);

/// stdout with a large buffer; flushes and reports a write failure at the end.
class BufferedStdout {
public:
    BufferedStdout();
    ~BufferedStdout();
    void write(const char* p, size_t n);
    void put(char c) { write(&c, 1); }
    void write(std::string_view s) { write(s.data(), s.size()); }
    /// Flushes; false (with a message on stderr) when stdout could not take the text.
    bool finish();

private:
    std::string buffer_;
    bool failed_ = false;
};

int RunInfo(const CliContext& ctx, const std::filesystem::path& file);
/// The setup summary of a setup file (*.ST, *.SU).
int RunSetup(const CliContext& ctx, const std::filesystem::path& file);

struct ListOptions {
    std::filesystem::path file;
    bool delta = false;
    uint64_t first = 0;
    std::optional<uint64_t> count;
};
int RunList(const CliContext& ctx, const ListOptions& options);

struct ConvertOptions {
    std::vector<std::filesystem::path> inputs; ///< files and folders (their "*.DT" files)
    bool csv = false;
    bool relative = false;
    bool hex = false;
    bool obd = false; ///< the OBD-II report of one channel
    int channel = 0;  ///< 0 both, 1, 2
    std::optional<std::filesystem::path> outputFolder;
    unsigned jobs = 1;
};
int RunConvert(const CliContext& ctx, const ConvertOptions& options);

} // namespace quibran::cli
