#include "convert/batch_conversion.h"

namespace quibran {

PrintOutOptions MakePrintOutOptions(const BatchConversionJob& job) {
    PrintOutOptions o;
    o.channel = static_cast<uint8_t>(job.channel);
    o.hex = static_cast<uint8_t>(job.hex);
    o.csv = job.csv;
    o.relative = job.relative;
    o.obd = job.obd;
    return o;
}

std::filesystem::path ReportPathFor(const std::filesystem::path& source, bool csv,
                                    const std::optional<std::filesystem::path>& outputFolder) {
    std::filesystem::path report = source;
    report.replace_extension(csv ? ".csv" : ".txt");
    if (outputFolder) return *outputFolder / report.filename();
    return report;
}

ConversionEngine::ConversionEngine()
    : states_(new CaptureState[2]), ownCapture_(std::make_unique<CCapture>(states_[0], states_[1])),
      ownImage_(std::make_unique<CaptureImage>()),
      ownPrinter_(std::make_unique<CPrintOutCaptureDataCanFrame>(*ownCapture_)),
      capture_(ownCapture_.get()), image_(ownImage_.get()), printer_(ownPrinter_.get()) {}

ConversionEngine::ConversionEngine(GlobalTag)
    : capture_(&ConversionCapture), image_(&ConversionImage), printer_(&PrintOutEngine) {}

ConversionEngine& ConversionEngine::Global() {
    static ConversionEngine global{GlobalTag{}};
    return global;
}

FileConversion ConvertCaptureFile(const BatchConversionJob& job, ConversionEngine& engine,
                                  const PrintOutTarget& target, const ResourceStrings& strings,
                                  const std::atomic<bool>* stop) {
    FileConversion result;
    OsError why;
    if (LoadCaptureFileInto(job.source, engine.image(), engine.capture(), false, &why) == 0) {
        result.status = FileConversionStatus::NotConvertible;
        result.error = why;
        if (target.ui != nullptr)
            target.ui->messageBox(job.dialog, kStrConversionCaption,
                                  job.source.filename().string() + "\n" +
                                      strings.get(kStrNotConvertible),
                                  MessageIcon::Warning, MessageButtons::Ok);
        return result;
    }
    CPrintOutCaptureDataCanFrame& printer = engine.printer();
    if (stop != nullptr && stop->load()) printer.RequestStop();
    printer.setReportPath(job.output);
    printer.setStrings(&strings);
    (void)RunPrintOut(printer, MakePrintOutOptions(job), target);
    engine.image().release();
    const PrintOutResult& r = printer.lastResult();
    result.error = r.error;
    result.lines = r.lines;
    switch (r.outcome) {
    case PrintOutOutcome::Written:
        result.status = FileConversionStatus::Converted;
        break;
    case PrintOutOutcome::Stopped:
        result.status = FileConversionStatus::Stopped;
        break;
    case PrintOutOutcome::CannotCreate:
        result.status = FileConversionStatus::CannotCreate;
        break;
    case PrintOutOutcome::WriteFailed:
        result.status = FileConversionStatus::WriteFailed;
        break;
    case PrintOutOutcome::NotAvailable:
        result.status = FileConversionStatus::NotAvailable;
        break;
    }
    return result;
}

} // namespace quibran
