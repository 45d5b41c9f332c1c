#include "convert/report_writer.h"

#include "support/capture_file_builder.h"

#include <gtest/gtest.h>

namespace quibran {
namespace {

using namespace test;

std::string Text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

TEST(ReportWriter, EndsEveryLineWithCrLfAndCountsPages) {
    TempDir dir;
    ReportWriter w;
    ASSERT_FALSE(w.open(dir / "r.txt"));
    w.putText("a\nb");
    w.putChar('\n');
    w.putRaw("cd", 2);
    w.endLine();
    EXPECT_EQ(w.line(), 3u);
    for (int i = 0; i < 63; ++i)
        w.endLine();
    EXPECT_EQ(w.line(), 0u) << "66 lines make a page";
    EXPECT_EQ(w.page(), 1u);
    w.putText("\n\n");
    EXPECT_EQ(w.line(), 2u);
    ASSERT_FALSE(w.close());
    const std::string text = Text(read_file(dir / "r.txt"));
    EXPECT_EQ(text.substr(0, 10), "a\r\nb\r\ncd\r\n");
    EXPECT_EQ(text.size(), 10u + 63 * 2 + 4);
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

TEST(ReportWriter, LargeReportsArriveWhole) {
    TempDir dir;
    ReportWriter w;
    ASSERT_FALSE(w.open(dir / "big.txt"));
    const std::string line(120, 'x');
    for (int i = 0; i < 20000; ++i) {
        w.putRaw(line.data(), line.size());
        w.endLine();
    }
    const std::string huge(3 << 20, 'y'); // larger than the buffer
    w.putRaw(huge.data(), huge.size());
    EXPECT_EQ(w.bytesWritten(), 20000u * 122 + huge.size());
    ASSERT_FALSE(w.close());
    EXPECT_EQ(std::filesystem::file_size(dir / "big.txt"), 20000u * 122 + huge.size());
}

TEST(ReportWriter, FailuresAreReportedAndAClosedWriterDropsWrites) {
    ReportWriter closed;
    closed.putText("dropped\n");
    EXPECT_EQ(closed.line(), 0u);
    EXPECT_FALSE(closed.close());

    TempDir dir;
    ReportWriter w;
    const OsError e = w.open(dir / "no-folder" / "r.txt");
    EXPECT_EQ(e.code, ENOENT);
    EXPECT_FALSE(w.isOpen());
    EXPECT_FALSE(std::filesystem::exists(dir / "no-folder"));

    ReportWriter full;
    ASSERT_FALSE(full.open("/dev/full"));
    const std::string line(200, 'z');
    for (int i = 0; i < 10000 && !full.failed(); ++i) {
        full.putRaw(line.data(), line.size());
        full.endLine();
    }
    EXPECT_TRUE(full.failed()) << "a full disk shows before the close";
    EXPECT_EQ(full.close().code, ENOSPC);

    ReportWriter small;
    ASSERT_FALSE(small.open("/dev/full"));
    small.putText("short\n");
    EXPECT_EQ(small.close().code, ENOSPC) << "the last buffer's failure shows at the close";
}

} // namespace
} // namespace quibran
