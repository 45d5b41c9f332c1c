// Setup files: the written layout, write/read round trips under both extensions, every
// rejected file leaving the block images and working copies as they were, older shorter
// blocks decoded over defaults (not over the previous setup), reads while no served model is
// connected, and writes that are refused or fail without touching an old file.
#include "setup/setup_file.h"

#include "support/capture_file_builder.h"
#include "support/recording_ui_host.h"
#include "support/setup_file_builder.h"
#include "support/test_strings.h"

#include "support/file_size_limit.h"
#include <cerrno>
#include <csignal>
#include <cstring>

#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>

namespace quibran {
namespace {

using namespace test;

// The offset of the first byte where two records differ, or -1; a whole-body comparison that
// fails says where instead of printing 40 kB.
template <typename Record>
long FirstDifference(const Record& a, const Record& b) {
    const uint8_t* pa = BytesOf(a);
    const uint8_t* pb = BytesOf(b);
    for (size_t i = 0; i < sizeof(Record); ++i)
        if (pa[i] != pb[i]) return static_cast<long>(i);
    return -1;
}

long FirstDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return -2;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

void ExpectSameImages(const SetupBlockImages& a, const SetupBlockImages& b) {
    EXPECT_EQ(FirstDifference(a.main, b.main), -1) << "SUP2";
    EXPECT_EQ(FirstDifference(a.canFrames, b.canFrames), -1) << "STBC";
    EXPECT_EQ(FirstDifference(a.linFrames, b.linFrames), -1) << "STBL";
}

void ExpectSameCopies(const SetupWorkingCopies& a, const SetupWorkingCopies& b) {
    EXPECT_EQ(FirstDifference(a.main, b.main), -1) << "main setup";
    EXPECT_EQ(FirstDifference(a.canFrames, b.canFrames), -1) << "CAN frame table";
    EXPECT_EQ(FirstDifference(a.linFrames, b.linFrames), -1) << "LIN frame table";
}

// Block images holding a given setup, as a successful read leaves them.
SetupBlockImages ImagesOf(const SetupWorkingCopies& w) {
    SetupBlockImages i = DefaultBlockImages();
    i.main.body = w.main;
    i.canFrames.body = w.canFrames;
    i.linFrames.body = w.linFrames;
    return i;
}

Bytes Cut(const Bytes& b, size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

size_t Entries(const std::filesystem::path& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                             std::filesystem::directory_iterator{}));
}

class SetupFile : public ::testing::Test {
protected:
    TempDir dir;
    RecordingUiHost ui;
    SetupFileHost host{ui, WindowRef{}, EnglishStrings()};
    // What the program held before each read: neither defaults nor the file's setup.
    const SetupWorkingCopies before = scrambled_working_copies(70);
    const SetupBlockImages imagesBefore = ImagesOf(scrambled_working_copies(80));
    SetupWorkingCopies working = before;
    SetupBlockImages images = imagesBefore;
};

// Layout and round trips ---------------------------------------------------------------------

TEST_F(SetupFile, TheWrittenFileIsTheSignatureAndTheThreeBlocks) {
    const SetupWorkingCopies w = scrambled_working_copies(1);
    ASSERT_EQ(WriteSetupFile(dir / "a.SU", w, kModelZx7100, host), SetupWriteResult::Written);
    EXPECT_TRUE(ui.boxes.empty());
    const Bytes file = read_file(dir / "a.SU");
    ASSERT_EQ(file.size(), 42884u);
    EXPECT_EQ(FirstDifference(file, SetupFileParts(w).bytes()), -1);
    EXPECT_EQ(std::memcmp(file.data(), "ZEMBRIX SETUP  \0", 16), 0);
    for (const auto& [at, tag, size] :
         {std::tuple{16u, "SUP2", 3268u}, std::tuple{3292u, "STBC", 32656u},
          std::tuple{35956u, "STBL", 6920u}}) {
        EXPECT_EQ(std::string(file.begin() + at, file.begin() + at + 4), tag);
        EXPECT_EQ(get_u32_le(file, at + 4), size) << tag;
    }
    EXPECT_EQ(Entries(dir.path()), 1u) << "no temporary file remains";
}

TEST_F(SetupFile, AFileWrittenAndReadBackUnderEitherNameGivesIdenticalWorkingCopies) {
    for (const uint32_t model : {kModelZx7100, kModelZx7100A}) {
        for (const char* name : {"trip.SU", "trip.ST", "lower.su", "lower.st"}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(model));
            const SetupWorkingCopies w = scrambled_working_copies(model + name[0]);
            ASSERT_EQ(WriteSetupFile(dir / name, w, model, host), SetupWriteResult::Written);

            working = before;
            images = imagesBefore;
            EXPECT_EQ(ReadSetupFile(dir / name, images, working, model, host),
                      SetupReadResult::Applied);
            ExpectSameCopies(working, w);
            // The block images keep their own headers and hold the file's bodies.
            ExpectSameImages(images, ImagesOf(w));
        }
    }
    EXPECT_TRUE(ui.boxes.empty());
}

// Parsing ------------------------------------------------------------------------------------

TEST_F(SetupFile, AcceptedFilesReportTheBytesOfTheSignatureAndTheThreeBlocks) {
    const SetupWorkingCopies w = scrambled_working_copies(2);
    SetupFileParts exact(w);
    SetupFileParts extra(w);
    extra.trailer = Bytes(1000, 0xA5);
    SetupFileParts tagAfter(w); // what follows may even look like another block
    tagAfter.trailer = block("SUP2", bytes_of(before.main));
    // An older CAN frame table without its step grid: the LIN block follows the entries.
    SetupFileParts noGrid(w);
    noGrid.canFrames = block("STBC", Cut(bytes_of(w.canFrames), 7048));

    const struct {
        const char* what;
        Bytes file;
        size_t consumed;
    } cases[] = {
        {"exact", exact.bytes(), 42884},
        {"extra bytes after STBL", extra.bytes(), 42884},
        {"a block after STBL", tagAfter.bytes(), 42884},
        {"STBC without the step grid", noGrid.bytes(), 16 + 3276 + 8 + 7048 + 6928},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        images = imagesBefore;
        EXPECT_EQ(ParseSetupFile(c.file, images), c.consumed);
        EXPECT_EQ(FirstDifference(images.main.body, w.main), -1);
        EXPECT_EQ(FirstDifference(images.linFrames.body, w.linFrames), -1);
        EXPECT_EQ(FirstDifference(images.canFrames.body.entries, w.canFrames.entries), -1);
    }
}

TEST_F(SetupFile, ShorterBlocksOfAnOlderWriterAreReadOverDefaultsNotOverThePreviousSetup) {
    const SetupWorkingCopies w = scrambled_working_copies(3);
    SetupFileParts parts(w);
    // The main body ends after the channel records; the CAN table has no step grid.
    parts.main = block("SUP2", stored_record(w.main, 1204));
    parts.canFrames = block("STBC", Cut(bytes_of(w.canFrames), 7048));
    ASSERT_GT(ParseSetupFile(parts.bytes(), images), 0u);

    const Bytes defaults = bytes_of(DefaultSetupMain());
    const Bytes got = bytes_of(images.main.body);
    const Bytes want = bytes_of(w.main);
    EXPECT_EQ(get_u32_le(got, 0), 3268u) << "the image keeps its own body size";
    EXPECT_EQ(FirstDifference(Bytes(got.begin() + 4, got.begin() + 1204),
                              Bytes(want.begin() + 4, want.begin() + 1204)),
              -1);
    EXPECT_EQ(FirstDifference(Bytes(got.begin() + 1204, got.end()),
                              Bytes(defaults.begin() + 1204, defaults.end())),
              -1);
    EXPECT_EQ(FirstDifference(images.canFrames.body.steps, Defaulted<CanFrameTable>().steps), -1);
    EXPECT_EQ(FirstDifference(images.canFrames.body.entries, w.canFrames.entries), -1);
    EXPECT_EQ(std::string(images.main.header.tag, images.main.header.tag + 4), "SUP2");
    EXPECT_EQ(images.main.header.bodySize, 3268u);
}

// Every rejection: ParseSetupFile returns 0 and ReadSetupFile shows 9034/9036; neither the block
// images nor the working copies change, even when a late block is the one that fails.
TEST_F(SetupFile, EveryRejectedFileLeavesTheImagesAndWorkingCopiesUntouched) {
    const SetupWorkingCopies w = scrambled_working_copies(4);
    const SetupFileParts good(w);
    const Bytes whole = good.bytes();
    auto with = [&](auto change) {
        SetupFileParts p = good;
        change(p);
        return p.bytes();
    };
    const Bytes sig = setup_signature();

    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"15 bytes", Cut(sig, 15)},
        {"the signature alone", sig},
        {"signature without its NUL", with([](SetupFileParts& p) { p.signature.back() = ' '; })},
        {"wrong signature", with([](SetupFileParts& p) {
             p.signature = {};
             put_text(p.signature, "ZEMBRIX DATA   ");
             put_u8(p.signature, 0);
         })},
        {"lower-case signature", with([](SetupFileParts& p) { p.signature[0] = 'z'; })},
        {"only SUP2 present", Cut(whole, 16 + 3276)},
        {"STBC cut", Cut(whole, 16 + 3276 + 32663)},
        {"STBL missing", Cut(whole, 16 + 3276 + 32664)},
        {"STBL cut", Cut(whole, 42883)},
        {"SUP2 with another tag", with([](SetupFileParts& p) { p.main[3] = '1'; })},
        {"blocks out of order",
         with([](SetupFileParts& p) { std::swap(p.canFrames, p.linFrames); })},
        {"STBL shorter than 6920", with([](SetupFileParts& p) {
             p.linFrames = block("STBL", Cut(bytes_of(Defaulted<LinFrameTable>()), 6919));
         })},
        {"a SUP2 record beyond its block", with([](SetupFileParts& p) {
             set_u32_le(p.main, 8 + 4, 0x7FFFFFFF); // the function select record's size
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        images = imagesBefore;
        EXPECT_EQ(ParseSetupFile(c.file, images), 0u);
        ExpectSameImages(images, imagesBefore);

        write_file(dir / "bad.ST", c.file);
        ui.boxes.clear();
        EXPECT_EQ(ReadSetupFile(dir / "bad.ST", images, working, kModelZx7100A, host),
                  SetupReadResult::Failed);
        ExpectSameImages(images, imagesBefore);
        ExpectSameCopies(working, before);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].captionId, 9034u);
        EXPECT_EQ(ui.boxes[0].text, EnglishStrings().get(9036));
        EXPECT_EQ(ui.boxes[0].icon, MessageIcon::Error);
    }
}

TEST_F(SetupFile, AFileThatCannotBeReadIsReportedLikeABadOne) {
    std::filesystem::create_directory(dir / "folder.SU");
    for (const char* name : {"missing.SU", "folder.SU"}) {
        SCOPED_TRACE(name);
        ui.boxes.clear();
        EXPECT_EQ(ReadSetupFile(dir / name, images, working, kModelZx7100, host),
                  SetupReadResult::Failed);
        ExpectSameImages(images, imagesBefore);
        ExpectSameCopies(working, before);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].captionId, 9034u);
        EXPECT_EQ(ui.boxes[0].text, EnglishStrings().get(9036));
    }
}

// Without an analyzer of a served model the file is read into the block images (a later
// connection applies them through the editor) but the working copies stay as they were.
TEST_F(SetupFile, WithoutAServedModelTheFileIsReadButNotApplied) {
    const SetupWorkingCopies w = scrambled_working_copies(5);
    write_file(dir / "a.SU", SetupFileParts(w).bytes());
    for (const uint32_t model : {0u, 0x10012u, 0x12023u, 0x20502u}) {
        SCOPED_TRACE(model);
        images = imagesBefore;
        EXPECT_EQ(ReadSetupFile(dir / "a.SU", images, working, model, host),
                  SetupReadResult::ReadNotApplied);
        ExpectSameImages(images, ImagesOf(w));
        ExpectSameCopies(working, before);
    }
    EXPECT_TRUE(ui.boxes.empty());
}

// Writing ------------------------------------------------------------------------------------

TEST_F(SetupFile, WithoutAServedModelNothingIsWrittenAndNothingShown) {
    const Bytes old{'o', 'l', 'd'};
    write_file(dir / "old.SU", old);
    for (const uint32_t model : {0u, 0x10012u, 0x12022u}) {
        SCOPED_TRACE(model);
        EXPECT_EQ(WriteSetupFile(dir / "new.SU", before, model, host),
                  SetupWriteResult::NotServedModel);
        EXPECT_EQ(WriteSetupFile(dir / "old.SU", before, model, host),
                  SetupWriteResult::NotServedModel);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "new.SU"));
    EXPECT_EQ(read_file(dir / "old.SU"), old);
    EXPECT_EQ(Entries(dir.path()), 1u);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(SetupFile, AFolderThatIsNotThereFailsWithAMessageAndWritesNothing) {
    const auto target = dir / "no-such-folder" / "a.SU";
    EXPECT_EQ(WriteSetupFile(target, before, kModelZx7100, host), SetupWriteResult::Failed);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].captionId, 20057u);
    EXPECT_EQ(ui.boxes[0].text,
              "SaveError\n" + target.string() + ": cannot create: " + std::strerror(ENOENT));
    EXPECT_EQ(ui.boxes[0].icon, MessageIcon::Warning);
    EXPECT_EQ(Entries(dir.path()), 0u);
}

// A file size limit below the setup file's size makes the write itself fail part way, after
// the temporary file was created: the old file must keep its bytes and no temporary remains.
TEST_F(SetupFile, AWriteThatFailsPartWayKeepsTheOldFileAndSaysWhy) {
    const Bytes old = SetupFileParts(before).bytes();
    write_file(dir / "keep.SU", old);
    const SetupWorkingCopies w = scrambled_working_copies(6);
    SetupWriteResult result;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        result = WriteSetupFile(dir / "keep.SU", w, kModelZx7100A, host);
    }
    EXPECT_EQ(result, SetupWriteResult::Failed);
    EXPECT_EQ(FirstDifference(read_file(dir / "keep.SU"), old), -1);
    EXPECT_EQ(Entries(dir.path()), 1u) << "no temporary file remains";
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].captionId, 20057u);
    EXPECT_EQ(ui.boxes[0].text, "SaveError\n" + (dir / "keep.SU").string() +
                                    ": cannot write: " + std::strerror(EFBIG));

    // Without the limit the same write replaces the file.
    ui.boxes.clear();
    EXPECT_EQ(WriteSetupFile(dir / "keep.SU", w, kModelZx7100A, host), SetupWriteResult::Written);
    EXPECT_EQ(FirstDifference(read_file(dir / "keep.SU"), SetupFileParts(w).bytes()), -1);
    EXPECT_TRUE(ui.boxes.empty());
}

} // namespace
} // namespace quibran
