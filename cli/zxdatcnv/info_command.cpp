// zxdatcnv info: the data information text of a capture.
#include "capture/capture_file.h"
#include "cli_context.h"
#include "setup/setup_blocks.h"
#include "setup/setup_summary.h"

namespace quibran::cli {

int RunInfo(const CliContext& ctx, const std::filesystem::path& file) {
    const auto bytes = ReadInputFile(file);
    if (!bytes) return kExitBadInput;
    DeviceInfoChunk info = DefaultDeviceInfoChunk();
    if (!ValidateCaptureImage(bytes->bytes(), info)) {
        ReportNotCaptureFile(ctx, file);
        return kExitBadInput;
    }
    BufferedStdout out;
    out.write(JoinLines(SetupSummaryLines(info.body, ctx.strings), "\n"));
    return out.finish() ? kExitOk : kExitBadInput;
}

} // namespace quibran::cli
