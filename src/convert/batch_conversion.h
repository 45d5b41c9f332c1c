// Converting capture data files one after another into reports: the job the batch dialog
// fills, its options, the report names, and the conversion of one file on an engine.
#pragma once

#include "capture/capture_file.h"
#include "convert/print_out.h"
#include "platform/resource_strings.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace quibran {

/// Resource strings of the batch conversion.
enum BatchString : uint32_t {
    kStrNotConvertible = 13026, ///< "... is not a capture data file", after the file name
    kStrConversionCaption = 20055,
};

/// What the batch dialog hands its worker for one file.
struct BatchConversionJob {
    WindowRef dialog;
    std::filesystem::path source;
    std::filesystem::path output;
    uint32_t reserved = 0;
    uint32_t channel = 0;  ///< index of "CH1&CH2", "CH1", "CH2"
    uint32_t hex = 0;      ///< index of "OFF", "ON"
    uint32_t csv = 0;      ///< check state
    uint32_t relative = 0; ///< check state
    uint32_t obd = 0;      ///< check state
};

PrintOutOptions MakePrintOutOptions(const BatchConversionJob& job);

/// A.DT -> A.txt, or A.csv for a CSV report, next to the source or in outputFolder.
std::filesystem::path ReportPathFor(const std::filesystem::path& source, bool csv,
                                    const std::optional<std::filesystem::path>& outputFolder = {});

/// Everything one conversion needs: a cursor with its own state records, the file image and
/// the engine. The application uses the global one (ConversionCapture, ConversionImage,
/// PrintOutEngine); parallel conversions each use one of their own.
class ConversionEngine {
public:
    ConversionEngine();
    /// The application's engine over the global conversion cursor and image.
    static ConversionEngine& Global();

    CCapture& capture() { return *capture_; }
    CaptureImage& image() { return *image_; }
    CPrintOutCaptureDataCanFrame& printer() { return *printer_; }

private:
    struct GlobalTag {};
    explicit ConversionEngine(GlobalTag);

    std::unique_ptr<CaptureState[]> states_;
    std::unique_ptr<CCapture> ownCapture_;
    std::unique_ptr<CaptureImage> ownImage_;
    std::unique_ptr<CPrintOutCaptureDataCanFrame> ownPrinter_;
    CCapture* capture_;
    CaptureImage* image_;
    CPrintOutCaptureDataCanFrame* printer_;
};

enum class FileConversionStatus {
    Converted,
    Stopped,        ///< stopped during the file: its report holds what was written
    NotConvertible, ///< cannot be read or is not a capture data file; no report written
    CannotCreate,   ///< the report could not be created
    WriteFailed,    ///< the report could not be written completely (partial file kept)
    NotAvailable,   ///< the report kind is not built in
};

struct FileConversion {
    FileConversionStatus status = FileConversionStatus::Converted;
    OsError error;      ///< the OS error, when there was one
    uint64_t lines = 0; ///< record lines printed
};

/// Loads job.source into the engine's cursor and prints the report to job.output. A file that
/// cannot be loaded is reported through target.ui (caption 20055, the file name, a line break
/// and string 13026) when a UI is given. The image is released afterwards.
/// stop (when given) is checked once the file is loaded, so a stop that came while it loaded
/// is not lost.
FileConversion ConvertCaptureFile(const BatchConversionJob& job, ConversionEngine& engine,
                                  const PrintOutTarget& target, const ResourceStrings& strings,
                                  const std::atomic<bool>* stop = nullptr);

} // namespace quibran
