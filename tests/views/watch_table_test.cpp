#include "views/watch_table.h"

#include "support/record_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace quibran {
namespace {

using test::make_can;
using test::make_lin;
using test::make_record;
using test::TempDir;

WatchEntry Entry(bool enabled, uint8_t channel, uint8_t frameType, uint32_t identifier) {
    WatchEntry e{};
    e.enabled = enabled ? 1u : 0u;
    e.channel = channel;
    e.frameType = frameType;
    e.identifier = identifier;
    return e;
}

bool SameRecord(const CAPTURE_RECORD& a, const CAPTURE_RECORD& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool IsZeroRecord(const CAPTURE_RECORD& r) {
    return SameRecord(r, make_record(0));
}

IniFile Profile(const TempDir& dir, const std::string& text) {
    const auto path = dir / "profile.ini";
    std::ofstream(path, std::ios::binary) << text;
    return IniFile(path);
}

// ---------------------------------------------------------------------------------------------
// Matching

// Rows the matching cases run against.
constexpr uint8_t S = kWatchFrameStandard;
constexpr uint8_t X = kWatchFrameExtended;
const WatchEntry kRows[] = {
    Entry(true, 1, S, 0x123),  // 0: CAN 1 standard 0x123
    Entry(true, 2, S, 0x123),  // 1: CAN 2 standard 0x123
    Entry(true, 1, X, 0x123),  // 2: CAN 1 extended 0x123
    Entry(true, 2, X, 0x123),  // 3: CAN 2 extended 0x123
    Entry(true, 2, S, 0x2A),   // 4: LIN 2 (or CAN 2 standard) 0x2A
    Entry(true, 1, S, 0x2A),   // 5: LIN 1 (or CAN 1 standard) 0x2A
    Entry(false, 1, S, 0x123), // 6: like row 0 but without identifier entered
    Entry(true, 2, X, 0x2A),   // 7: extended rows never take LIN records
};
constexpr size_t kRowsUsed = std::size(kRows);

void SetRows(WatchTable& table) {
    for (size_t r = 0; r < kRowsUsed; ++r)
        table.SetEntry(static_cast<int>(r), kRows[r]);
    // The remaining rows watch CAN 1 extended 0x1FFFFFFF, which no case sends.
    for (int r = static_cast<int>(kRowsUsed); r < kWatchRowCount; ++r)
        table.SetEntry(r, Entry(true, 1, X, 0x1FFFFFFF));
}

constexpr uint16_t kGoodStd = 0xF400; // DLC, data, CRC complete; standard identifier complete
constexpr uint16_t kGoodExt = 0xF800;

CAPTURE_RECORD Can(uint8_t kind, uint32_t id, bool extended, uint16_t status,
                   uint8_t extraFrameBits = 0) {
    CAPTURE_RECORD r = make_can(kind, id, extended, {0x11, 0x22}, 0x80001234);
    r.bFrame = static_cast<uint8_t>(r.bFrame | 0x20 | extraFrameBits); // detail information
    r.wStatus = status;
    return r;
}

CAPTURE_RECORD Lin(uint8_t kind, uint8_t pid, int8_t count, uint16_t status, uint8_t form = 0) {
    CAPTURE_RECORD r = make_lin(kind, pid, {0x01, 0x02, 0xFC}, 0x80005678);
    r.cCount = count;
    r.wStatus = status;
    r.bFrame = form;
    return r;
}

struct MatchCase {
    const char* name;
    CAPTURE_RECORD record;
    bool allFrame;
    std::initializer_list<int> receivers; // rows that take the record as their latest
};

TEST(MatchWatchRecords, RecordsAgainstRows) {
    const MatchCase cases[] = {
        // CAN, complete error-free frames.
        {"std ch1", Can(KIND_CAN1, 0x123, false, kGoodStd), false, {0, 6}},
        {"std ch2", Can(KIND_CAN2, 0x123, false, kGoodStd), false, {1}},
        {"ext ch1", Can(KIND_CAN1, 0x123, true, kGoodExt), false, {2}},
        {"ext ch2", Can(KIND_CAN2, 0x123, true, kGoodExt), false, {3}},
        {"other id", Can(KIND_CAN1, 0x124, false, kGoodStd), false, {}},
        {"std with sample flag", Can(0x11, 0x123, false, kGoodStd), false, {0, 6}},
        {"std 0x2A ch2 takes the LIN-style row", Can(KIND_CAN2, 0x2A, false, kGoodStd), false, {4}},
        {"std complete without id bit", Can(KIND_CAN1, 0x123, false, 0xF000), false, {0, 6}},
        {"std, bit 15 missing", Can(KIND_CAN1, 0x123, false, 0x7400), false, {}},
        {"std, data incomplete", Can(KIND_CAN1, 0x123, false, 0xD400), false, {}},
        {"std, form error", Can(KIND_CAN1, 0x123, false, kGoodStd | 0x0080), false, {}},
        {"std, ACK error", Can(KIND_CAN1, 0x123, false, kGoodStd | 0x0200), false, {}},
        {"std, CRC mark", Can(KIND_CAN1, 0x123, false, kGoodStd | 0x0001), false, {}},
        // CRC error 0x0100: not watched by default, watched with all frames when the
        // identifier arrived whole.
        {"CRC error, default", Can(KIND_CAN1, 0x123, false, kGoodStd | 0x0100), false, {}},
        {"CRC error, all frames", Can(KIND_CAN1, 0x123, false, kGoodStd | 0x0100), true, {0, 6}},
        {"CRC error ext, all frames", Can(KIND_CAN2, 0x123, true, kGoodExt | 0x0100), true, {3}},
        {"CRC error, no id bit, all frames", Can(KIND_CAN1, 0x123, false, 0xF100), true, {}},
        {"std with ext id bit, all frames", Can(KIND_CAN1, 0x123, false, 0x0800), true, {}},
        {"std with both id bits, all frames", Can(KIND_CAN1, 0x123, false, 0x0C00), true, {}},
        {"ext with std id bit, all frames", Can(KIND_CAN1, 0x123, true, 0x0400), true, {}},
        {"std id bit only, all frames", Can(KIND_CAN1, 0x123, false, 0x0400), true, {0, 6}},
        {"good std without id bit, all frames", Can(KIND_CAN1, 0x123, false, 0xF000), true, {}},
        // Error frames (bFrame bits 5 and 4) never, and bit 4 alone is enough to refuse.
        {"error frame, all frames", Can(KIND_CAN1, 0x123, false, 0x0400, 0x10), true, {}},
        {"error frame ext, all frames", Can(KIND_CAN2, 0x123, true, 0x0800, 0x10), true, {}},
        {"error frame, default", Can(KIND_CAN1, 0x123, false, 0x1400, 0x10), false, {}},
        // LIN: protected identifiers 0x6A and 0xEA are frame identifier 0x2A.
        {"LIN2 pid 6A", Lin(KIND_LIN2, 0x6A, 3, 0), false, {4}},
        {"LIN2 pid EA", Lin(KIND_LIN2, 0xEA, 3, 0), false, {4}},
        {"LIN2 pid 2A", Lin(KIND_LIN2, 0x2A, 3, 0), false, {4}},
        {"LIN1 pid 6A", Lin(KIND_LIN1, 0x6A, 3, 0), false, {5}},
        {"LIN2 pid 6B", Lin(KIND_LIN2, 0x6B, 3, 0), false, {}},
        {"LIN2 with sample flag", Lin(0x14, 0x6A, 3, 0), false, {4}},
        // LIN by default: bFrame not 2, cCount at least 1, status 0.
        {"LIN cCount 1", Lin(KIND_LIN2, 0x6A, 1, 0), false, {4}},
        {"LIN cCount 0", Lin(KIND_LIN2, 0x6A, 0, 0), false, {}},
        {"LIN header only", Lin(KIND_LIN2, 0x6A, -1, 0), false, {}},
        {"LIN status B", Lin(KIND_LIN2, 0x6A, 3, 0x0800), false, {}},
        {"LIN byte error", Lin(KIND_LIN2, 0x6A, 3, 0x0004), false, {}},
        {"LIN headerless run", Lin(KIND_LIN2, 0x6A, 3, 0, 2), false, {}},
        {"LIN form 1", Lin(KIND_LIN2, 0x6A, 3, 0, 1), false, {4}},
        // LIN with all frames: bFrame 0, cCount at least -1, not all of 0xF800.
        {"LIN all, header only", Lin(KIND_LIN2, 0x6A, -1, 0), true, {4}},
        {"LIN all, break and sync only", Lin(KIND_LIN2, 0x6A, -2, 0), true, {}},
        {"LIN all, cCount -128", Lin(KIND_LIN2, 0x6A, -128, 0), true, {}},
        {"LIN all, byte error", Lin(KIND_LIN2, 0x6A, 3, 0x0004), true, {4}},
        {"LIN all, B S P C", Lin(KIND_LIN2, 0x6A, 3, 0x7800), true, {4}},
        {"LIN all, every frame status", Lin(KIND_LIN2, 0x6A, 3, 0xF800), true, {}},
        {"LIN all, form 1", Lin(KIND_LIN2, 0x6A, 3, 0, 1), true, {}},
        {"LIN all, headerless run", Lin(KIND_LIN2, 0x6A, 3, 0, 2), true, {}},
        // Other kinds are never matched, whatever their fields look like.
        {"kind 5", Can(5, 0x123, false, kGoodStd), true, {}},
        {"kind 0x10", Can(0x10, 0x123, false, kGoodStd), false, {}},
        {"kind 0x40", Can(KIND_OVERRUN, 0x123, false, kGoodStd), false, {}},
        {"kind 0x51", Can(0x51, 0x123, false, kGoodStd), false, {}},
        // Kinds at or below 2 as a signed byte are CAN, but channel 0 or 0x90 fits no row.
        {"kind 0x90", Can(0x90, 0x123, false, kGoodStd), false, {}},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        WatchTable table;
        SetRows(table);
        table.setAllFrame(c.allFrame);
        table.MatchWatchRecords(&c.record, 1);
        for (int r = 0; r < kWatchRowCount; ++r) {
            SCOPED_TRACE(r);
            bool receives = false;
            for (int want : c.receivers)
                receives = receives || want == r;
            const WatchRowSnapshot s = table.Row(r);
            EXPECT_EQ(receives ? SameRecord(s.latest, c.record) : IsZeroRecord(s.latest), true);
            const bool enabled = s.entry.enabled == 1u;
            EXPECT_EQ(s.entry.hasRecord, receives && enabled ? 1u : 0u);
        }
    }
}

TEST(MatchWatchRecords, StandardIdentifierIsTheBaseIdentifierField) {
    // Bits 17-0 below a standard identifier do not take part; a bit above 28 does.
    WatchTable table;
    SetRows(table);
    CAPTURE_RECORD low = Can(KIND_CAN1, 0x123, false, kGoodStd);
    low.dwId = (0x123u << 18) | 0x3FFFF;
    CAPTURE_RECORD high = Can(KIND_CAN2, 0x123, false, kGoodStd);
    high.dwId = (0x123u << 18) | 0x20000000;
    const CAPTURE_RECORD records[] = {low, high};
    table.MatchWatchRecords(records, 2);
    EXPECT_TRUE(SameRecord(table.Row(0).latest, low));
    EXPECT_EQ(table.Row(1).entry.hasRecord, 0u);
}

TEST(MatchWatchRecords, LatestRecordWinsAndFlagsFollowMonitoring) {
    WatchTable table;
    SetRows(table);
    const CAPTURE_RECORD first = Can(KIND_CAN1, 0x123, false, kGoodStd);
    CAPTURE_RECORD second = first;
    second.abData[0] = 0x99;
    const CAPTURE_RECORD other = Can(KIND_CAN2, 0x7FF, false, kGoodStd);
    const CAPTURE_RECORD block[] = {first, other, second};
    table.MatchWatchRecords(block, 3);
    EXPECT_TRUE(SameRecord(table.Row(0).latest, second));
    EXPECT_EQ(table.Row(0).entry.hasRecord, 1u);

    // A new monitoring run clears the flags but keeps the old frames on show.
    table.ClearWatchRecords();
    for (int r = 0; r < kWatchRowCount; ++r)
        EXPECT_EQ(table.Row(r).entry.hasRecord, 0u) << r;
    EXPECT_TRUE(SameRecord(table.Row(0).latest, second));

    // Loading the profile changes the keys but neither flags nor records.
    table.MatchWatchRecords(&first, 1);
    TempDir dir;
    const IniFile profile =
        Profile(dir, "[WatchDataFuctor]\nNo0ch=Ch-2\nNo0frametype=Extended\nNo0id=5\n");
    table.LoadWatchList(profile);
    const WatchRowSnapshot s = table.Row(0);
    EXPECT_EQ(s.entry.channel, 2);
    EXPECT_EQ(s.entry.identifier, 5u);
    EXPECT_EQ(s.entry.hasRecord, 1u);
    EXPECT_TRUE(SameRecord(s.latest, first));
}

TEST(MatchWatchRecords, SampleFlagCopiesTheLatestSample) {
    WatchTable table;
    SetRows(table);
    EXPECT_FALSE(table.LatestSample().has_value());

    CAPTURE_RECORD sample = make_record(KIND_SAMPLE);
    sample.sAnalog1 = 100;
    CAPTURE_RECORD canSample = Can(0x11, 0x123, false, kGoodStd);
    canSample.sAnalog2 = -7;
    CAPTURE_RECORD lostSample = make_record(0x51);
    lostSample.sAnalog3 = 3;
    const CAPTURE_RECORD plain = Can(KIND_CAN1, 0x123, false, kGoodStd);

    table.MatchWatchRecords(&plain, 1);
    EXPECT_FALSE(table.LatestSample().has_value());
    const struct {
        CAPTURE_RECORD record;
        CAPTURE_RECORD expected;
    } steps[] = {{sample, sample},
                 {plain, sample},
                 {canSample, canSample},
                 {lostSample, lostSample},
                 {make_record(0x41), lostSample}};
    for (const auto& step : steps) {
        table.MatchWatchRecords(&step.record, 1);
        const auto latest = table.LatestSample();
        ASSERT_TRUE(latest.has_value());
        EXPECT_TRUE(SameRecord(*latest, step.expected));
    }
    // The flagged CAN frame is also watched as a frame.
    EXPECT_TRUE(SameRecord(table.Row(0).latest, canSample));
}

TEST(MatchWatchRecords, BlockOfBytesMatchesWholeRecordsOnly) {
    WatchTable table;
    SetRows(table);
    const CAPTURE_RECORD a = Can(KIND_CAN1, 0x123, false, kGoodStd);
    const CAPTURE_RECORD b = Can(KIND_CAN2, 0x123, false, kGoodStd);
    const CAPTURE_RECORD c = Can(KIND_CAN1, 0x123, true, kGoodExt);
    std::vector<uint8_t> bytes(1); // start at an odd address
    for (const CAPTURE_RECORD* r : {&a, &b, &c})
        bytes.insert(bytes.end(), BytesOf(*r), BytesOf(*r) + sizeof *r);
    bytes.resize(bytes.size() - 1); // the third record is cut short
    table.MatchWatchRecords(std::span<const uint8_t>(bytes).subspan(1));
    EXPECT_TRUE(SameRecord(table.Row(0).latest, a));
    EXPECT_TRUE(SameRecord(table.Row(1).latest, b));
    EXPECT_EQ(table.Row(2).entry.hasRecord, 0u);
}

// Records arrive on one thread while the view takes snapshots on another: every snapshot must
// hold one whole record. Each record's free bytes all carry the same counter byte.
TEST(MatchWatchRecords, SnapshotsNeverTearARow) {
    WatchTable table;
    SetRows(table);
    constexpr int kRecords = 200000;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> snapshots{0};

    auto freeBytes = [](const CAPTURE_RECORD& r) {
        std::vector<uint8_t> v;
        const uint8_t* p = BytesOf(r);
        v.push_back(p[1]);
        v.insert(v.end(), p + 4, p + 11); // time, analog 1, cCount
        v.insert(v.end(), p + 16, p + 32);
        return v;
    };
    std::thread reader([&] {
        while (!done.load()) {
            const WatchRowSnapshot s = table.Row(0);
            if (s.entry.hasRecord != 1u) continue;
            const std::vector<uint8_t> v = freeBytes(s.latest);
            for (uint8_t byte : v)
                if (byte != v[0]) {
                    ++torn;
                    break;
                }
            ++snapshots;
        }
    });
    CAPTURE_RECORD r = Can(KIND_CAN1, 0x123, false, kGoodStd);
    for (int i = 0; i < kRecords; ++i) {
        const uint8_t n = static_cast<uint8_t>(i);
        uint8_t* p = BytesOf(r);
        p[1] = n;
        std::memset(p + 4, n, 7);
        std::memset(p + 16, n, 16);
        table.MatchWatchRecords(&r, 1);
    }
    // Let the reader see the last record at least once.
    while (snapshots.load() == 0)
        std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(freeBytes(table.Row(0).latest)[0], static_cast<uint8_t>(kRecords - 1));
}

// ---------------------------------------------------------------------------------------------
// The profile

TEST(LoadWatchList, RowsFromTheProfile) {
    TempDir dir;
    const IniFile profile = Profile(dir, "[WatchDataFuctor]\n"
                                         "No0ch=Ch-2\nNo0frametype=Extended\nNo0id=1abcdef\n"
                                         "No1ch=Ch-1\nNo1frametype=Standard\nNo1id=7FF\n"
                                         "No2ch=ch-2\nNo2frametype=extended\nNo2id=2A\n"
                                         "No3ch=Ch-2\nNo3frametype=Extended\nNo3id=\n"
                                         "No4ch=2\nNo4frametype=1\nNo4id=0x12\n"
                                         "No5ch=Ch-2\nNo5frametype=Standard\nNo5id=800\n"
                                         "No6id=FFFFFFFFF\n"
                                         "No7id=-3\n"
                                         "No8id=12zz\n");
    WatchTable table;
    // Start from rows that differ in every field, so that nothing read can be a leftover.
    for (int r = 0; r < kWatchRowCount; ++r)
        table.SetEntry(r, Entry(true, 2, X, 0xABCDE));
    table.LoadWatchList(profile);
    struct Expected {
        uint32_t enabled;
        uint8_t channel;
        uint8_t frameType;
        uint32_t identifier;
    };
    const Expected expected[kWatchRowCount] = {
        {1, 2, X, 0x1ABCDEF},
        {1, 1, S, 0x7FF},
        {1, 1, S, 0x2A},       // "ch-2", "extended": compared
                               // exactly
        {0, 2, X, 0},          // empty identifier: disabled whatever channel and type say
        {1, 1, S, 0x12},       // "2" and "1" are neither "Ch-2" nor "Extended"
        {1, 2, S, 0x800},      // the profile's value is not clamped to the row's range
        {1, 1, S, 0xFFFFFFFF}, // beyond 32 bits: the largest value
        {1, 1, S, 0},          // negative: 0
        {1, 1, S, 0x12},       // read up to the first character that is no digit
        {0, 1, S, 0},
        {0, 1, S, 0},
        {0, 1, S, 0},
        {0, 1, S, 0}, // missing keys
        {0, 1, S, 0},
        {0, 1, S, 0},
        {0, 1, S, 0},
    };
    for (int r = 0; r < kWatchRowCount; ++r) {
        SCOPED_TRACE(r);
        const WatchEntry e = table.Row(r).entry;
        EXPECT_EQ(e.enabled, expected[r].enabled);
        EXPECT_EQ(e.channel, expected[r].channel);
        EXPECT_EQ(e.frameType, expected[r].frameType);
        EXPECT_EQ(e.identifier, expected[r].identifier);
    }
}

TEST(LoadWatchList, AllFrameOption) {
    const struct {
        const char* line; // nullptr: no AllFrame key
        bool on;
    } cases[] = {{nullptr, false},     {"AllFrame=", false},   {"AllFrame=0", false},
                 {"AllFrame=1", true}, {"AllFrame=yes", true}, {"AllFrame=00", true},
                 {"AllFrame=no", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "(missing)");
        TempDir dir;
        std::string text = "[WatchDataFuctor]\nNo0id=1\n";
        if (c.line) text += std::string(c.line) + "\n";
        const IniFile profile = Profile(dir, text);
        WatchTable table;
        table.setAllFrame(!c.on);
        table.LoadWatchList(profile);
        EXPECT_EQ(table.allFrame(), c.on);
    }
}

// ---------------------------------------------------------------------------------------------
// The dialog

TEST(WatchDialog, OpeningShowsTheProfile) {
    TempDir dir;
    const IniFile profile = Profile(dir, "[WatchDataFuctor]\n"
                                         "No0ch=Ch-2\nNo0frametype=Extended\nNo0id=1abcdef\n"
                                         "No1ch=Ch-1\nNo1frametype=Standard\nNo1id=00a\n"
                                         "No3ch=Ch-2\nNo3frametype=Extended\nNo3id=\n"
                                         "AllFrame=1\n");
    WatchTable table;
    const WatchDialogCopy copy = OpenWatchDialog(table, profile);
    EXPECT_TRUE(copy.allFrame);
    EXPECT_TRUE(table.allFrame());
    EXPECT_EQ(table.Row(0).entry.identifier, 0x1ABCDEFu); // the live table was loaded too
    const struct {
        int row;
        int channel;
        int frameType;
        const char* text;
    } expected[] = {{0, 1, 1, "1ABCDEF"}, {1, 0, 0, "A"}, {2, 0, 0, ""}, {3, 1, 1, ""}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.row);
        const WatchDialogRow shown = ShowWatchRow(copy.rows[static_cast<size_t>(e.row)]);
        EXPECT_EQ(shown.channelSelection, e.channel);
        EXPECT_EQ(shown.frameTypeSelection, e.frameType);
        EXPECT_EQ(shown.identifierText, e.text);
    }
}

TEST(WatchDialog, OkWritesKeysThatReadBackTheSame) {
    TempDir dir;
    IniFile profile =
        Profile(dir, "; watch list\n[WatchDataFuctor]\nNo0ch=Ch-1\nNo0id=123\nNo1ch=Ch-2\n"
                     "No1id=5\n[other]\nkey=kept\n");
    WatchTable table;
    SetRows(table);
    const CAPTURE_RECORD r0 = Can(KIND_CAN1, 0x123, false, kGoodStd);
    table.MatchWatchRecords(&r0, 1);
    WatchDialogCopy copy = OpenWatchDialog(table, profile);
    ASSERT_EQ(copy.rows[0].hasRecord, 1u);
    copy.allFrame = true;

    std::array<WatchDialogRow, kWatchRowCount> rows;
    rows[0] = {1, 1, "1ABCDEF"};
    rows[1] = {0, 0, "0123"}; // written as typed, read as 0x123
    rows[2] = {1, 0, ""};     // channel and type are kept although the row is disabled
    rows[15] = {1, 0, "7FF"};
    // Meanwhile monitoring set row 1's flag; OK takes the flags of the copy.
    const CAPTURE_RECORD r1 = Can(KIND_CAN2, 0x5, false, kGoodStd);
    table.MatchWatchRecords(&r1, 1);
    ASSERT_EQ(table.Row(1).entry.hasRecord, 1u);

    ASSERT_FALSE(ApplyWatchDialog(table, copy, rows, profile));
    EXPECT_TRUE(table.allFrame());
    EXPECT_EQ(table.Row(0).entry.hasRecord, 1u);
    EXPECT_TRUE(SameRecord(table.Row(0).latest, r0));
    EXPECT_EQ(table.Row(1).entry.hasRecord, 0u);

    const IniFile reread(dir / "profile.ini");
    const auto key = [&](const std::string& name) {
        return reread.read("WatchDataFuctor", name, "(missing)");
    };
    EXPECT_EQ(key("No0ch"), "Ch-2");
    EXPECT_EQ(key("No0frametype"), "Extended");
    EXPECT_EQ(key("No0id"), "1ABCDEF");
    EXPECT_EQ(key("No1ch"), "Ch-1");
    EXPECT_EQ(key("No1frametype"), "Standard");
    EXPECT_EQ(key("No1id"), "0123");
    EXPECT_EQ(key("No2ch"), "Ch-2");
    EXPECT_EQ(key("No2id"), "");
    EXPECT_EQ(key("No15ch"), "Ch-2");
    EXPECT_EQ(key("No15id"), "7FF");
    EXPECT_EQ(key("AllFrame"), "1");
    EXPECT_EQ(reread.read("other", "key"), "kept");

    // Loading what was written gives the rows OK stored in the live table.
    WatchTable loaded;
    loaded.LoadWatchList(reread);
    EXPECT_TRUE(loaded.allFrame());
    for (int r = 0; r < kWatchRowCount; ++r) {
        SCOPED_TRACE(r);
        const WatchEntry a = table.Row(r).entry;
        const WatchEntry b = loaded.Row(r).entry;
        EXPECT_EQ(a.enabled, b.enabled);
        EXPECT_EQ(a.channel, b.channel);
        EXPECT_EQ(a.frameType, b.frameType);
        EXPECT_EQ(a.identifier, b.identifier);
    }
    EXPECT_EQ(table.Row(1).entry.identifier, 0x123u);
    EXPECT_EQ(table.Row(2).entry.enabled, 0u);

    // Switching the option off writes "0".
    copy.allFrame = false;
    ASSERT_FALSE(ApplyWatchDialog(table, copy, rows, profile));
    EXPECT_FALSE(table.allFrame());
    EXPECT_EQ(IniFile(dir / "profile.ini").read("WatchDataFuctor", "AllFrame"), "0");
}

// ---------------------------------------------------------------------------------------------
// The identifier edit

TEST(WatchIdentifierEdit, FocusLossReadsClampsAndShows) {
    const struct {
        const char* text;
        uint8_t frameType;
        bool enabled;
        uint32_t identifier;
        const char* shown;
    } cases[] = {
        {"800", S, true, 0x7FF, "7FF"},
        {"7FF", S, true, 0x7FF, "7FF"},
        {"800", X, true, 0x800, "800"},
        {"", S, false, 0, ""},
        {"", X, false, 0, ""},
        {"0", S, true, 0, "0"},
        {"00001", S, true, 1, "1"},
        {"1a", S, true, 0x1A, "1A"},
        {"1FFFFFFF", X, true, 0x1FFFFFFF, "1FFFFFFF"},
        {"20000000", X, true, 0x1FFFFFFF, "1FFFFFFF"},
        {"FFFFFFFF", X, true, 0x1FFFFFFF, "1FFFFFFF"},
        // Overlong texts that do not fit 32 bits clamp to the maximum, never wrap around.
        {"100000000", X, true, 0x1FFFFFFF, "1FFFFFFF"},
        {"100000001", S, true, 0x7FF, "7FF"},
        {"123456789ABCDEF0123", X, true, 0x1FFFFFFF, "1FFFFFFF"},
        {"-5", S, true, 0, "0"},
        {"-FFFFFFFFFFFF", X, true, 0, "0"},
        {"12G4", S, true, 0x12, "12"},
        {"G", S, true, 0, "0"},
        {" 1F", S, true, 0x1F, "1F"},
        {"0x1F", X, true, 0x1F, "1F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.frameType == X ? " extended" : " standard"));
        const WatchIdentifierEdit edit = ReadWatchIdentifierEdit(c.text, c.frameType);
        EXPECT_EQ(edit.enabled, c.enabled);
        EXPECT_EQ(edit.identifier, c.identifier);
        EXPECT_EQ(edit.text, c.shown);

        WatchEntry row = Entry(!c.enabled, 2, c.frameType, 0xABC);
        EXPECT_EQ(WatchIdentifierFocusLost(row, c.text), c.shown);
        EXPECT_EQ(row.enabled, c.enabled ? 1u : 0u);
        EXPECT_EQ(row.identifier, c.identifier);
        EXPECT_EQ(row.channel, 2);
    }
}

TEST(WatchIdentifierEdit, FrameTypeChangeSetsTypeLimitAndClamps) {
    WatchEntry row = Entry(true, 1, X, 0x1ABCDEF);
    EXPECT_EQ(WatchFrameTypeChanged(row, 0, "1ABCDEF"), "7FF");
    EXPECT_EQ(row.frameType, S);
    EXPECT_EQ(row.identifier, 0x7FFu);
    EXPECT_EQ(WatchIdentifierLimit(row.frameType), 3);
    EXPECT_EQ(WatchFrameTypeChanged(row, 1, "7FF"), "7FF");
    EXPECT_EQ(row.frameType, X);
    EXPECT_EQ(WatchIdentifierLimit(row.frameType), 8);
    EXPECT_EQ(WatchFrameTypeChanged(row, 0, ""), "");
    EXPECT_EQ(row.enabled, 0u);
}

TEST(WatchIdentifierEdit, CharacterFilter) {
    const struct {
        char32_t in;
        std::optional<char32_t> out;
    } cases[] = {
        {22, std::nullopt}, // Ctrl+V
        {8, 8},             // backspace
        {3, 3},             // Ctrl+C
        {24, 24},           // Ctrl+X
        {1, 1},             // Ctrl+A
        {0, 0},
        {31, 31},
        {127, 127}, // DEL
        {'0', '0'},
        {'9', '9'},
        {'A', 'A'},
        {'F', 'F'},
        {'a', 'A'},
        {'f', 'F'},
        {'/', std::nullopt},
        {':', std::nullopt},
        {'@', std::nullopt},
        {'G', std::nullopt},
        {'`', std::nullopt},
        {'g', std::nullopt},
        {'x', std::nullopt},
        {' ', std::nullopt},
        {'-', std::nullopt},
        {U'\u00E4', std::nullopt},
        {U'\uFF21', std::nullopt}, // full-width A
        {U'\u0661', std::nullopt}, // Arabic-Indic digit one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.in));
        EXPECT_EQ(FilterWatchIdentifierChar(c.in), c.out);
    }
}

TEST(WatchIdentifierEdit, StoredIdentifierIsNotClamped) {
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {{"", 0},
                 {"7ff", 0x7FF},
                 {"800", 0x800},
                 {"FFFFFFFF", 0xFFFFFFFF},
                 {"100000000", 0xFFFFFFFF},
                 {"-1", 0},
                 {"+10", 0x10},
                 {"0x10", 0x10},
                 {"0x", 0},
                 {"zz", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseWatchIdentifier(c.text), c.value);
    }
}

} // namespace
} // namespace quibran
