// zxdatcnv list: the frame list of a capture, one TAB-separated line per record.
#include "capture/capture_cursor.h"
#include "capture/capture_file.h"
#include "capture/record_cell.h"
#include "cli_context.h"
#include "setup/setup_blocks.h"

#include <memory>

namespace quibran::cli {

int RunList(const CliContext& ctx, const ListOptions& options) {
    const auto bytes = ReadInputFile(options.file);
    if (!bytes) return kExitBadInput;
    DeviceInfoChunk info = DefaultDeviceInfoChunk();
    // The same two checks as opening a capture into the views.
    auto states = std::make_unique<CaptureState[]>(2);
    CCapture cursor(states[0], states[1]);
    if (!ValidateCaptureImage(bytes->bytes(), info) ||
        cursor.LoadView(bytes->data.get(), bytes->size) == 0) {
        ReportNotCaptureFile(ctx, options.file);
        return kExitBadInput;
    }
    const CAPTURE_FORMAT_CONTEXT context = MakeFormatContext(cursor.view(), options.delta);

    BufferedStdout out;
    for (int c = 0; c < kFrameListColumnCount; ++c) {
        if (c > 0) out.put('\t');
        out.write(FrameListColumnTitle(c, options.delta));
    }
    out.put('\n');

    const uint64_t total = cursor.viewRecordCount();
    const uint64_t first = std::min<uint64_t>(options.first, total);
    const uint64_t end = options.count ? std::min<uint64_t>(total, first + *options.count) : total;
    char cell[kCellTextSize];
    for (uint64_t i = first; i < end; ++i) {
        const CAPTURE_RECORD record = RecordAt(cursor.viewRecord(static_cast<uint32_t>(i)));
        const uint32_t previous =
            i == 0 ? kNoPreviousTime
                   : RecordAt(cursor.viewRecord(static_cast<uint32_t>(i - 1))).dwTime.value();
        for (int c = 0; c < kFrameListColumnCount; ++c) {
            if (c > 0) out.put('\t');
            const size_t n = FormatRecordCell(cell, c, record, previous, context);
            out.write(cell, n);
        }
        out.put('\n');
    }
    return out.finish() ? kExitOk : kExitBadInput;
}

} // namespace quibran::cli
