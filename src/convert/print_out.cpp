#include "convert/print_out.h"

#include "capture/chunk_walk.h"
#include "convert/obd_report.h"
#include "convert/report_header.h"
#include "convert/report_line.h"
#include "setup/setup_defaults.h"

#include <ctime>

namespace quibran {

CPrintOutCaptureDataCanFrame PrintOutEngine(ConversionCapture);

CPrintOutData::~CPrintOutData() = default;

bool CPrintOutCaptureData::EndLine() {
    writer_.endLine();
    // A report whose writes fail is as good as closed: stop instead of formatting the rest.
    return !writer_.isOpen() || writer_.failed() || writer_.page() >= pageLimit_;
}

std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

CPrintOutCaptureDataCanFrame::CPrintOutCaptureDataCanFrame(CCapture& capture)
    : capture_(capture), clock_(LocalTimeNow) {}

int CPrintOutCaptureDataCanFrame::RequestStop() {
    capture_.RequestStop();
    return 1;
}

HRESULT CPrintOutCaptureDataCanFrame::Start(uint32_t pageLimit) {
    result_ = {};
    if (const OsError e = writer_.open(reportPath_)) {
        result_.outcome = PrintOutOutcome::CannotCreate;
        result_.error = e;
        return e.hresult();
    }
    pageLimit_ = pageLimit;
    return S_OK;
}

int CPrintOutCaptureDataCanFrame::Finish(PrintOutOutcome outcome) {
    writer_.resetCounters();
    const OsError e = writer_.close();
    if (e) {
        result_.outcome = PrintOutOutcome::WriteFailed;
        result_.error = e;
        return e.hresult();
    }
    result_.outcome = outcome;
    return S_OK;
}

void CPrintOutCaptureDataCanFrame::WriteHeader() {
    writer_.putText(ReportBanner(clock_()));
    const CaptureCursor& cursor = capture_.sequential();
    for (int ch = 1; ch <= 2; ++ch)
        writer_.putText(ReportSetupBox(cursor.state->deviceInfo, ch, cursor.dataTag));
    writer_.putText(kReportBoxEnd);
}

namespace {

ReportLineContext MakeLineContext(const CaptureCursor& cursor, const PrintOutOptions& options) {
    const CAPTURE_FORMAT_CONTEXT cells = MakeFormatContext(cursor);
    ReportLineContext ctx;
    ctx.timeMode = cells.timeMode;
    ctx.inputsPresent = cells.inputsPresent;
    ctx.chunkTag = cells.chunkTag;
    ctx.hex = options.hex != 0;
    ctx.relative = options.relative != 0;
    ctx.lin[0] = cells.lin[0];
    ctx.lin[1] = cells.lin[1];
    return ctx;
}

bool SkippedByChannel(uint8_t selection, uint8_t kind) {
    if (selection == kChannel1Only) return kind == KIND_CAN2 || kind == KIND_LIN2;
    if (selection == kChannel2Only) return kind == KIND_CAN1 || kind == KIND_LIN1;
    return false;
}

} // namespace

int CPrintOutCaptureDataCanFrame::PrintOut(const PrintOutTarget& dialog, uint32_t pageLimit) {
    if (const HRESULT hr = Start(pageLimit); FAILED(hr)) return hr;
    const bool csv = options_.csv != 0;
    const bool header = options_.headerSuppressed == 0;
    if (!csv && header) {
        WriteHeader();
        if (EndLine()) return Finish(PrintOutOutcome::Stopped);
    }
    const CaptureCursor& cursor = capture_.sequential();
    const uint32_t count = capture_.sequentialRecordCount();
    if (count == 0 || cursor.state->current == nullptr) return Finish(PrintOutOutcome::Written);
    if (header) {
        writer_.putText(csv ? kCsvColumnHeader : kTextColumnHeader);
        if (EndLine()) return Finish(PrintOutOutcome::Stopped);
    }
    if (dialog.progress != nullptr) dialog.progress->setRange(count);

    const ReportLineContext context = MakeLineContext(cursor, options_);
    const auto format = csv ? FormatCsvLine : FormatTextLine;
    char line[kReportLineCapacity];
    uint32_t previous = kNoPreviousTime;
    const uint8_t* position = cursor.state->current;
    do {
        const CAPTURE_RECORD record = RecordAt(position);
        if (!SkippedByChannel(options_.channel, NormalizeKind(record.bKind))) {
            writer_.putRaw(line, format(line, record, previous, context));
            ++result_.lines;
            if (EndLine()) return Finish(PrintOutOutcome::Stopped);
            if (dialog.progress != nullptr) dialog.progress->step();
        }
        // Relative times refer to the previous record of the capture, whatever its channel.
        previous = record.dwTime;
    } while (capture_.NextIfAny(position));
    // The walk ends at the last record, or early when a stop zeroed the record bytes.
    const bool stopped = capture_.sequentialRecordCount() == 0;
    return Finish(stopped ? PrintOutOutcome::Stopped : PrintOutOutcome::Written);
}

int CPrintOutCaptureDataCanFrame::PrintOutObd(const PrintOutTarget& dialog, uint32_t pageLimit) {
    if (const HRESULT hr = Start(pageLimit); FAILED(hr)) return hr;
    const bool csv = options_.csv != 0;
    const CaptureCursor& cursor = capture_.sequential();
    const DeviceInfoBlock& info = cursor.state->deviceInfo;
    // The channel decoded: 1 or 2; with both channels selected nothing is decoded.
    const uint8_t channel = options_.channel;
    if (info.setup.functionSelect.function == kFunctionAnalog && dialog.ui != nullptr)
        dialog.ui->messageBox(dialog.owner, kStrObdAnalogCaption,
                              strings_ ? strings_->get(kStrObdAnalogText) : "",
                              MessageIcon::Warning, MessageButtons::Ok);
    if (!csv && options_.headerSuppressed == 0) {
        writer_.putText(ReportBanner(clock_()));
        if (channel == kChannel1Only || channel == kChannel2Only)
            writer_.putText(ReportSetupBox(info, channel, cursor.dataTag));
        writer_.putText(kReportBoxEnd);
        if (EndLine()) return Finish(PrintOutOutcome::Stopped);
    }
    if (options_.headerSuppressed == 0) {
        writer_.putText(csv ? kObdCsvColumnHeader : kObdTextColumnHeader);
        if (EndLine()) return Finish(PrintOutOutcome::Stopped);
    }
    const uint32_t count = capture_.sequentialRecordCount();
    if (dialog.progress != nullptr) dialog.progress->setRange(count);
    if (count == 0 || cursor.state->current == nullptr) return Finish(PrintOutOutcome::Written);

    const ReportLineContext context = MakeLineContext(cursor, options_);
    assembler_.start();
    decoder_.resetRun();
    const uint8_t* position = cursor.state->current;
    PrintOutOutcome outcome = PrintOutOutcome::Written;
    do {
        const CAPTURE_RECORD record = RecordAt(position);
        const uint8_t kind = NormalizeKind(record.bKind);
        if (kind == KIND_OVERRUN || kind == KIND_LOSTDATA) {
            // A gap in the data shows, also in captures whose records carry input samples.
            WriteObdLostDataRow(writer_, record, context, csv);
            if (EndLine()) {
                outcome = PrintOutOutcome::Stopped;
                break;
            }
        } else if (kind == channel && (channel == 1 || channel == 2) &&
                   (record.bFrame & 0x40) == 0) {
            const ObdAssembler::Fed fed = assembler_.feed(record);
            bool stop = false;
            if (fed.result & kObdHoldReady) {
                WriteObdMessageBlock(writer_, decoder_, assembler_.slot(kObdHoldSlot), context,
                                     csv);
                stop = EndLine();
            }
            if (!stop && (fed.result & kObdSlotReady) && fed.slot >= 0) {
                WriteObdMessageBlock(writer_, decoder_, assembler_.slot(fed.slot), context, csv);
                stop = EndLine();
            }
            if (!stop && (fed.result & kObdErrorBits)) {
                WriteObdErrorRow(writer_, record, fed.result, context, csv);
                stop = EndLine();
            }
            if (stop) {
                outcome = PrintOutOutcome::Stopped;
                break;
            }
        }
        ++result_.lines;
        if (dialog.progress != nullptr) dialog.progress->step();
    } while (capture_.NextIfAny(position));
    assembler_.release();
    if (outcome == PrintOutOutcome::Written && capture_.sequentialRecordCount() == 0)
        outcome = PrintOutOutcome::Stopped;
    return Finish(outcome);
}

size_t CPrintOutCaptureDataCanFrame::FormatCell(uint32_t index, int column,
                                                char (&out)[kCellTextSize], bool delta) const {
    const CaptureCursor& view = ViewCapture.view();
    if (view.state->current == nullptr || index >= ViewCapture.viewRecordCount()) {
        out[0] = '\0';
        return 0;
    }
    const CAPTURE_FORMAT_CONTEXT context = MakeFormatContext(view, delta);
    const CAPTURE_RECORD record = RecordAt(ViewCapture.viewRecord(index));
    const uint32_t previous = (index > 0 && column == kColTime)
                                  ? RecordAt(ViewCapture.viewRecord(index - 1)).dwTime.value()
                                  : kNoPreviousTime;
    return FormatRecordCell(out, column, record, previous, context);
}

int RunPrintOut(CPrintOutCaptureDataCanFrame& engine, const PrintOutOptions& options,
                const PrintOutTarget& dialog) {
    engine.setOptions(options);
    if (options.obd != 0) return engine.PrintOutObd(dialog, kPrintOutPageLimit);
    return engine.PrintOut(dialog, kPrintOutPageLimit);
}

} // namespace quibran
