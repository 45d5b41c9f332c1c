#include "convert/batch_run.h"

#include "support/capture_file_builder.h"
#include "support/record_builder.h"
#include "support/recording_ui_host.h"
#include "support/test_strings.h"

#include <gtest/gtest.h>

namespace quibran {
namespace {

using namespace test;

size_t CrLfCount(const Bytes& b) {
    size_t n = 0;
    for (size_t i = 1; i < b.size(); ++i)
        n += b[i - 1] == '\r' && b[i] == '\n';
    return n;
}

std::vector<CAPTURE_RECORD> Records(int n, int channel) {
    std::vector<CAPTURE_RECORD> r;
    for (int i = 0; i < n; ++i)
        r.push_back(make_can(static_cast<uint8_t>(channel), 0x7E8, false, {3, 0x41, 0x0C, 0x1A},
                             counter_time(100 * i)));
    return r;
}

TEST(BatchConversion, OptionsAndReportNames) {
    BatchConversionJob job;
    job.channel = 2;
    job.hex = 1;
    job.csv = 1;
    job.relative = 1;
    job.obd = 1;
    const PrintOutOptions o = MakePrintOutOptions(job);
    EXPECT_EQ(o.channel, 2);
    EXPECT_EQ(o.headerSuppressed, 0);
    EXPECT_EQ(o.hex, 1);
    EXPECT_EQ(o.csv, 1u);
    EXPECT_EQ(o.relative, 1u);
    EXPECT_EQ(o.obd, 1u);

    EXPECT_EQ(ReportPathFor("/d/A.DT", false), "/d/A.txt");
    EXPECT_EQ(ReportPathFor("/d/A.dt", true), "/d/A.csv");
    EXPECT_EQ(ReportPathFor("/d/run.1.DT", false), "/d/run.1.txt");
    EXPECT_EQ(ReportPathFor("/d/A.DT", true, std::filesystem::path("/out")), "/out/A.csv");
}

TEST(BatchConversion, AFileThatIsNotACaptureIsReportedAndWritesNoReport) {
    TempDir dir;
    write_file(dir / "bad.DT", Bytes{'n', 'o'});
    RecordingUiHost ui;
    BatchConversionJob job;
    job.source = dir / "bad.DT";
    job.output = dir / "bad.txt";
    ConversionEngine engine;
    const FileConversion r =
        ConvertCaptureFile(job, engine, PrintOutTarget{nullptr, &ui, {}}, EnglishStrings());
    EXPECT_EQ(r.status, FileConversionStatus::NotConvertible);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].captionId, 20055u);
    EXPECT_EQ(ui.boxes[0].text, "bad.DT\n" + EnglishStrings().get(13026));
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.txt"));
}

// Stops the batch at the given record line of the given file.
struct StopAt : BatchObserver {
    StopAt(BatchRun& run, size_t file, int line) : run(run), file(file), line(line) {}
    void fileFinished(const BatchFileResult&) override { ++finished, printed = 0; }
    void recordPrinted() override {
        if (finished == file && ++printed == line) run.requestStop();
    }
    BatchRun& run;
    size_t file;
    int line;
    size_t finished = 0;
    int printed = 0;
};

TEST(BatchRun, StopDuringTheSecondOfFiveFilesKeepsTheFirstAndPartOfTheSecond) {
    TempDir dir;
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(dir / ("f" + std::to_string(i) + ".DT"));
        write_file(files.back(), make_capture_file(Records(100, 1)));
    }
    BatchSettings settings;
    settings.choices.csv = 1;
    BatchRun run(files, settings, EnglishStrings());
    StopAt stop(run, 1, 10);
    const auto results = run.run(&stop);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].conversion.status, FileConversionStatus::Converted);
    EXPECT_EQ(results[1].conversion.status, FileConversionStatus::Stopped);
    EXPECT_EQ(CrLfCount(read_file(dir / "f0.csv")), 101u);
    EXPECT_EQ(CrLfCount(read_file(dir / "f1.csv")), 11u);
    for (int i = 2; i < 5; ++i)
        EXPECT_FALSE(std::filesystem::exists(dir / ("f" + std::to_string(i) + ".csv")));
}

TEST(BatchRun, ParallelEnginesWriteTheSameReportsAndSkippedFilesDoNotStopTheBatch) {
    TempDir dir;
    std::filesystem::create_directory(dir / "one");
    std::filesystem::create_directory(dir / "many");
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 7; ++i) {
        files.push_back(dir / ("c" + std::to_string(i) + ".DT"));
        if (i == 3)
            write_file(files.back(), Bytes{1, 2, 3});
        else
            write_file(files.back(), make_capture_file(Records(50 + 40 * i, 1 + i % 2)));
    }
    BatchSettings settings;
    settings.choices.relative = 1;
    settings.outputFolder = dir / "one";
    const auto single = BatchRun(files, settings, EnglishStrings()).run();
    settings.outputFolder = dir / "many";
    settings.jobs = 3;
    const auto parallel = BatchRun(files, settings, EnglishStrings()).run();
    ASSERT_EQ(single.size(), 7u);
    ASSERT_EQ(parallel.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(parallel[i].index, i);
        const auto expected =
            i == 3 ? FileConversionStatus::NotConvertible : FileConversionStatus::Converted;
        EXPECT_EQ(single[i].conversion.status, expected) << i;
        EXPECT_EQ(parallel[i].conversion.status, expected) << i;
        if (i == 3) continue;
        const std::string name = "c" + std::to_string(i) + ".txt";
        const Bytes a = read_file(dir / "one" / name);
        const Bytes b = read_file(dir / "many" / name);
        EXPECT_FALSE(a.empty());
        // The banner's clock may tick between the runs: compare from the second line on.
        const auto skip = [](const Bytes& x) { return std::find(x.begin(), x.end(), '\n'); };
        EXPECT_TRUE(std::equal(skip(a), a.end(), skip(b), b.end())) << name;
    }
}

} // namespace
} // namespace quibran
