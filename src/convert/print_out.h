// The print-out engine: turns the capture loaded into a conversion cursor into a report file
// (fixed-width text or CSV; the OBD-II report in either form), and formats the frame list's
// cells for the views.
//
// Threads: a run executes on its worker thread; RequestStop may be called from any other
// thread while it runs (it zeroes the conversion cursor's record bytes, which the loop reads
// at every step). FormatCell reads ViewCapture on the user-interface thread and touches no
// run member.
#pragma once

#include "capture/capture_cursor.h"
#include "convert/print_out_options.h"
#include "convert/report_writer.h"
#include "obd/obd_assembler.h"
#include "obd/obd_row_decoder.h"
#include "platform/hresult.h"
#include "platform/resource_strings.h"
#include "platform/ui_host.h"

#include <ctime>
#include <filesystem>
#include <functional>

namespace quibran {

/// The dialog side of a run: its progress bar (range 0..records, one step per printed record
/// line) and, for the OBD report's warnings, its message boxes.
class PrintOutProgress {
public:
    virtual ~PrintOutProgress() = default;
    virtual void setRange(uint32_t records) = 0;
    virtual void step() = 0;
};

struct PrintOutTarget {
    PrintOutProgress* progress = nullptr;
    UiHost* ui = nullptr;
    WindowRef owner;
};

/// How a run ended.
enum class PrintOutOutcome {
    Written,      ///< the whole report was written and closed
    Stopped,      ///< a stop request (or the page limit) ended it; the partial report is closed
    CannotCreate, ///< the report file could not be created; nothing was written
    WriteFailed,  ///< writing or closing failed; the partial file is kept
    NotAvailable, ///< the report kind is not built into this program
};

struct PrintOutResult {
    PrintOutOutcome outcome = PrintOutOutcome::Written;
    OsError error;
    uint64_t lines = 0; ///< record lines printed
};

/// The run's page limit: nine nines.
constexpr uint32_t kPrintOutPageLimit = 999999999;

class CPrintOutData {
public:
    virtual ~CPrintOutData();
};

class CPrintOutCaptureData : public CPrintOutData {
public:
    /// One line end; true (stop) when no report is open or the page limit is reached.
    virtual bool EndLine();
    /// The report; 0 when written and closed, else a failure status (see lastResult()).
    virtual int PrintOut(const PrintOutTarget& dialog, uint32_t pageLimit) = 0;

    ReportWriter& writer() { return writer_; }

protected:
    ReportWriter writer_;
    uint32_t pageLimit_ = kPrintOutPageLimit;
};

class CPrintOutCaptureDataCanFrame : public CPrintOutCaptureData {
public:
    /// capture: the conversion cursor the runs read (its sequential slot).
    explicit CPrintOutCaptureDataCanFrame(CCapture& capture);

    int PrintOut(const PrintOutTarget& dialog, uint32_t pageLimit) override;
    /// The OBD-II report of one channel.
    virtual int PrintOutObd(const PrintOutTarget& dialog, uint32_t pageLimit);
    /// The text of one frame list cell: record index of ViewCapture (counted from its current
    /// record), with the previous record's time stamp for the Time column.
    virtual size_t FormatCell(uint32_t index, int column, char (&out)[kCellTextSize],
                              bool delta) const;
    /// Ends a running record loop before its next record; always 1.
    virtual int RequestStop();

    // Prepared by the batch conversion before a run.
    void setOptions(const PrintOutOptions& options) { options_ = options; }
    const PrintOutOptions& options() const { return options_; }
    void setReportPath(const std::filesystem::path& path) { reportPath_ = path; }
    /// The texts of the OBD report's warning for ANALOG captures.
    void setStrings(const ResourceStrings* strings) { strings_ = strings; }
    /// The clock of the banner (local time); tests set a fixed one.
    void setClock(std::function<std::tm()> clock) { clock_ = std::move(clock); }

    const PrintOutResult& lastResult() const { return result_; }
    CCapture& capture() { return capture_; }

private:
    /// Opens the report for a run; a failure is the run's result (nothing written).
    HRESULT Start(uint32_t pageLimit);
    int Finish(PrintOutOutcome outcome);
    void WriteHeader();

    CCapture& capture_;
    PrintOutOptions options_;
    std::filesystem::path reportPath_;
    std::function<std::tm()> clock_;
    PrintOutResult result_;
    const ResourceStrings* strings_ = nullptr;
    ObdAssembler assembler_;
    ObdRowDecoder decoder_;
};

/// Resource strings of the OBD report.
enum ObdReportString : uint32_t { kStrObdAnalogCaption = 520, kStrObdAnalogText = 521 };

/// Copies the options into the engine and runs PrintOutObd when the OBD field is set, else
/// PrintOut, with the page limit 999999999.
int RunPrintOut(CPrintOutCaptureDataCanFrame& engine, const PrintOutOptions& options,
                const PrintOutTarget& dialog);

/// The one engine of the application, reading ConversionCapture (batch conversion) and
/// ViewCapture (frame list cells).
extern CPrintOutCaptureDataCanFrame PrintOutEngine;

/// The local time now.
std::tm LocalTimeNow();

} // namespace quibran
