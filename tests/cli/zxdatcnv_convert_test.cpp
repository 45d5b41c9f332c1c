#include "support/capture_file_builder.h"
#include "support/record_builder.h"
#include "support/run_program.h"
#include "support/test_strings.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quibran {
namespace {

using namespace test;

const std::string kProgram = QUIBRAN_ZXDATCNV;

Bytes Capture(int records) {
    std::vector<CAPTURE_RECORD> r;
    for (int i = 0; i < records; ++i)
        r.push_back(make_can(KIND_CAN1 + i % 2, 0x7E0 + i % 8, false, {2, 0x01, 0x0C},
                             counter_time(1000 * i)));
    return make_capture_file(r);
}

std::string Text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

TEST(ZxdatcnvConvert, WritesReportsNextToTheSourcesOrIntoTheOutputFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "caps");
    std::filesystem::create_directories(dir / "out");
    write_file(dir / "caps" / "a.DT", Capture(3));
    write_file(dir / "caps" / "b.dt", Capture(4));
    write_file(dir / "caps" / "notes.txt", Bytes{'x'});
    std::filesystem::create_directories(dir / "caps" / "sub.DT");
    write_file(dir / "single.DT", Capture(2));

    auto r = RunProgram(kProgram,
                        {"convert", (dir / "caps").string(), (dir / "single.DT").string()}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << "no progress bar when stderr is not a terminal: " << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "caps" / "a.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "caps" / "b.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "single.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "caps" / "notes.txt.txt"));
    const std::string text = Text(read_file(dir / "caps" / "a.txt"));
    EXPECT_EQ(text.rfind("*=[ZXDATCNV]", 0), 0u);
    EXPECT_NE(text.find("----TM------CH"), std::string::npos);

    r = RunProgram(kProgram,
                   {"convert", "--csv", "--channel", "2", "--hex", "--jobs", "2", "-o",
                    (dir / "out").string(), (dir / "caps").string()},
                   dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = Text(read_file(dir / "out" / "b.csv"));
    EXPECT_EQ(csv.rfind("TM,dT,Ch,", 0), 0u);
    size_t lines = 0;
    for (size_t p = 0; (p = csv.find("\r\n", p)) != std::string::npos; p += 2)
        ++lines;
    EXPECT_EQ(lines, 3u) << "header and the two channel 2 records of four";
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "a.csv"));
}

TEST(ZxdatcnvConvert, SkippedFilesAreNamedAndTheRestIsConverted) {
    TempDir dir;
    write_file(dir / "good.DT", Capture(2));
    write_file(dir / "bad.DT", Bytes{'h', 'i'});
    const auto r = RunProgram(kProgram,
                              {"convert", (dir / "bad.DT").string(), (dir / "missing.DT").string(),
                               (dir / "good.DT").string()},
                              dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.DT: " + EnglishStrings().get(13026)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("missing.DT: cannot read: No such file or directory"), std::string::npos)
        << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "good.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.txt"));

    // A report that cannot be created (its name is taken by a folder) is named with the reason.
    std::filesystem::create_directories(dir / "clash.txt");
    write_file(dir / "clash.DT", Capture(1));
    const auto c = RunProgram(kProgram, {"convert", (dir / "clash.DT").string()}, dir);
    EXPECT_EQ(c.status, 1);
    EXPECT_NE(c.err.find("cannot create"), std::string::npos) << c.err;
}

TEST(ZxdatcnvConvert, TwoSourcesWithOneReportNameConvertOnce) {
    TempDir dir;
    for (const char* sub : {"x", "y", "out"})
        std::filesystem::create_directories(dir / sub);
    write_file(dir / "x" / "run.DT", Capture(2));
    write_file(dir / "y" / "run.DT", Capture(5));
    const auto r = RunProgram(kProgram,
                              {"convert", "--csv", "--jobs", "2", "-o", (dir / "out").string(),
                               (dir / "x").string(), (dir / "y").string()},
                              dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("y/run.DT: skipped"), std::string::npos) << r.err;
    const std::string csv = Text(read_file(dir / "out" / "run.csv"));
    size_t lines = 0;
    for (size_t p = 0; (p = csv.find("\r\n", p)) != std::string::npos; p += 2)
        ++lines;
    EXPECT_EQ(lines, 3u) << "the report of x/run.DT, whole";
}

TEST(ZxdatcnvConvert, UsageErrors) {
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"convert"},
          {"convert", "--channel", "3", "x.DT"},
          {"convert", "-o", (dir / "nowhere").string(), "x.DT"},
          {"convert", "--jobs", "0", "x.DT"}}) {
        const auto r = RunProgram(kProgram, args, dir);
        EXPECT_EQ(r.status, 64) << args.back() << ": " << r.err;
    }
}

TEST(ZxdatcnvConvert, InterruptClosesTheCurrentReportAndStartsNoFurtherFile) {
    TempDir dir;
    const Bytes big = Capture(1000000);
    std::vector<std::string> args{kProgram, "convert"};
    for (int i = 0; i < 3; ++i) {
        write_file(dir / ("f" + std::to_string(i) + ".DT"), big);
        args.push_back((dir / ("f" + std::to_string(i) + ".DT")).string());
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(kProgram.c_str(), argv.data());
        ::_exit(127);
    }
    // Interrupt once the first report has begun.
    for (int i = 0; i < 2000 && !std::filesystem::exists(dir / "f0.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) GTEST_SKIP() << "the machine converted all files first";
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const Bytes partial = read_file(dir / "f0.txt");
    ASSERT_GE(partial.size(), 2u);
    EXPECT_EQ(partial[partial.size() - 2], '\r') << "the report ends at a line end";
    EXPECT_EQ(partial.back(), '\n');
    EXPECT_FALSE(std::filesystem::exists(dir / "f2.txt"));
}

} // namespace
} // namespace quibran

namespace quibran {
namespace {

using namespace test;

TEST(ZxdatcnvConvert, LastChoicesComeFromTheProfile) {
    TempDir dir;
    std::filesystem::create_directories(dir / "cfg/ZEMBRIX/QUIBRAN");
    std::filesystem::create_directories(dir / "caps");
    std::vector<CAPTURE_RECORD> r;
    for (int i = 0; i < 4; ++i)
        r.push_back(make_can(KIND_CAN1 + i % 2, 0x100, false, {1, 0x55}, counter_time(1000 * i)));
    write_file(dir / "caps" / "a.DT", make_capture_file(r));
    const std::string profile = "[CVT]\nCH=1\nHEX=1\nPATH=" + (dir / "caps").string() + "\n";
    write_file(dir / "cfg/ZEMBRIX/QUIBRAN/profile.ini", Bytes(profile.begin(), profile.end()));

    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
    const auto withLast = RunProgram(QUIBRAN_ZXDATCNV, {"convert", "--last", "--csv"}, dir);
    const auto without = RunProgram(QUIBRAN_ZXDATCNV, {"convert", "--csv"}, dir);
    if (saved)
        ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");

    ASSERT_EQ(withLast.status, 0) << withLast.err;
    const Bytes csv = read_file(dir / "caps" / "a.csv");
    const std::string text(csv.begin(), csv.end());
    size_t lines = 0;
    for (size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += 2)
        ++lines;
    EXPECT_EQ(lines, 3u) << "header and the two channel 1 records (CH=1 is channel 1): " << text;
    EXPECT_EQ(without.status, 64) << "no FILE and no --last";
}

} // namespace
} // namespace quibran
