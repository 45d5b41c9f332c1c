// zxdatcnv setup: the setup summary of a setup file, the text the data information shows for
// a capture measured with that setup.
#include "cli_context.h"
#include "setup/device_info_codec.h"
#include "setup/setup_file.h"
#include "setup/setup_summary.h"

namespace quibran::cli {

int RunSetup(const CliContext& ctx, const std::filesystem::path& file) {
    const auto bytes = ReadInputFile(file);
    if (!bytes) return kExitBadInput;
    SetupBlockImages images = DefaultBlockImages();
    if (ParseSetupFile(bytes->bytes(), images) == 0) {
        ReportNotCaptureFile(ctx, file);
        return kExitBadInput;
    }
    // The device information block a measurement with this setup would start with.
    const DeviceInfoBlock info = BuildDeviceInfoBlock(&images.main.body);
    BufferedStdout out;
    out.write(JoinLines(SetupSummaryLines(info, ctx.strings), "\n"));
    return out.finish() ? kExitOk : kExitBadInput;
}

} // namespace quibran::cli
