#include "platform/file_io.h"

#include "support/capture_file_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quibran {
namespace {

using test::Bytes;

size_t Entries(const std::filesystem::path& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                             std::filesystem::directory_iterator{}));
}

TEST(FileIo, ReadWholeFileReportsWhyItFailed) {
    test::TempDir dir;
    test::write_file(dir / "a", Bytes{1, 2, 3});
    auto ok = ReadWholeFile(dir / "a");
    ASSERT_TRUE(std::holds_alternative<FileBytes>(ok));
    EXPECT_EQ(std::get<FileBytes>(ok).size, 3u);
    test::write_file(dir / "empty", Bytes{});
    auto empty = ReadWholeFile(dir / "empty");
    ASSERT_TRUE(std::holds_alternative<FileBytes>(empty));
    EXPECT_EQ(std::get<FileBytes>(empty).size, 0u);

    auto missing = ReadWholeFile(dir / "missing");
    ASSERT_TRUE(std::holds_alternative<OsError>(missing));
    EXPECT_EQ(std::get<OsError>(missing).code, ENOENT);
    EXPECT_EQ(std::get<OsError>(missing).hresult(), HRESULT_FROM_WIN32(2));
    auto folder = ReadWholeFile(dir.path());
    ASSERT_TRUE(std::holds_alternative<OsError>(folder));
    EXPECT_EQ(std::get<OsError>(folder).code, EISDIR);
}

TEST(FileIo, AtomicWriteReplacesCompletelyOrNotAtAll) {
    test::TempDir dir;
    const auto target = dir / "profile.ini";
    test::write_file(target, Bytes{'o', 'l', 'd'});
    const Bytes fresh(100000, 0x5A);
    ASSERT_FALSE(WriteFileAtomically(target, fresh));
    EXPECT_EQ(test::read_file(target), fresh);
    EXPECT_EQ(Entries(dir.path()), 1u);

    // A folder that cannot take the temporary file: the error is reported, nothing changes.
    const auto locked = dir / "locked";
    std::filesystem::create_directory(locked);
    test::write_file(locked / "f", Bytes{'o', 'l', 'd'});
    ::chmod(locked.c_str(), 0500);
    if (::geteuid() != 0) {
        const OsError e = WriteFileAtomically(locked / "f", fresh);
        EXPECT_EQ(e.code, EACCES);
        EXPECT_EQ(test::read_file(locked / "f"), (Bytes{'o', 'l', 'd'}));
    }
    ::chmod(locked.c_str(), 0700);

    // Renaming over a folder fails after the bytes were written: no temporary file remains.
    std::filesystem::create_directory(dir / "folder");
    test::write_file(dir / "folder" / "x", Bytes{1});
    EXPECT_TRUE(WriteFileAtomically(dir / "folder", fresh));
    EXPECT_EQ(Entries(dir.path()), 3u);

    EXPECT_EQ(CopyFileAtomically(dir / "missing", target).code, ENOENT);
    EXPECT_EQ(test::read_file(target), fresh);
}

TEST(FileIo, OutputFileCreatesExclusivelyAndReportsFailures) {
    test::TempDir dir;
    auto a = OutputFile::Open(dir / "b.DT", OutputFile::Mode::CreateNew);
    ASSERT_TRUE(std::holds_alternative<OutputFile>(a));
    auto again = OutputFile::Open(dir / "b.DT", OutputFile::Mode::CreateNew);
    ASSERT_TRUE(std::holds_alternative<OsError>(again));
    EXPECT_EQ(std::get<OsError>(again).code, EEXIST);
    auto& f = std::get<OutputFile>(a);
    const Bytes data{1, 2, 3, 4};
    EXPECT_FALSE(f.write(data));
    EXPECT_FALSE(f.seek(1));
    EXPECT_FALSE(f.write(Bytes{9}));
    EXPECT_FALSE(f.close());
    EXPECT_EQ(test::read_file(dir / "b.DT"), (Bytes{1, 9, 3, 4}));
    EXPECT_EQ(f.write(data).code, EBADF);
}

} // namespace
} // namespace quibran
