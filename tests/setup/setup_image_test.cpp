// The setup image: record and body defaults as stored bytes, block images, the ID entry table,
// and the values derived from setup records.
#include "setup/setup_blocks.h"
#include "setup/setup_defaults.h"
#include "setup/setup_derived.h"
#include "support/setup_builder.h"

#include <gtest/gtest.h>
#include <string>

namespace quibran {
namespace {

using namespace test;

// A zero byte image that expectations are written into by offset.
struct Image {
    explicit Image(size_t n) : b(n, 0) {}
    void u8(size_t o, uint8_t v) { b.at(o) = v; }
    void u16(size_t o, uint16_t v) { set_u16_le(b, o, v); }
    void u32(size_t o, uint32_t v) { set_u32_le(b, o, v); }
    Bytes b;
};

// "" when equal, else the first offset that differs and both bytes there.
std::string FirstDifference(const Bytes& expected, const Bytes& actual) {
    if (expected.size() != actual.size())
        return "size " + std::to_string(actual.size()) + " instead of " +
               std::to_string(expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i])
            return "offset " + std::to_string(i) + ": " + std::to_string(actual[i]) +
                   " instead of " + std::to_string(expected[i]);
    return "";
}

void ExpectCanChannelDefault(Image& m, size_t at) {
    m.u32(at, 296);
    m.u8(at + 4, 5); // "125k"
    m.u32(at + 8, 15000000);
    m.u8(at + 12, 5);
    m.u8(at + 13, 3);
    m.u8(at + 14, 3);
    m.u8(at + 15, 1);
    m.u32(at + 36, 260);
    for (int e = 0; e < 16; ++e) { // pass and cut entries of eight pairs
        m.u32(at + 40 + 16 * e, 16);
        m.u32(at + 40 + 16 * e + 12, 0xFFFFFFFFu);
    }
}

void ExpectLinChannelDefault(Image& m, size_t at) {
    m.u32(at, 288);
    m.u32(at + 4, 96000);
    m.u32(at + 12, 6);
    m.u32(at + 24, 264);
    for (int id = 0; id < 64; ++id)
        m.u8(at + 28 + 4 * id, id < 0x20 ? 2 : id < 0x30 ? 4 : 8);
}

// The default main setup body, written from the record tables field by field.
Bytes ExpectedDefaultMain(uint8_t analogInputs) {
    Image m(3268);
    m.u32(0, 3268);
    m.u32(4, 8); // FunctionSelect: ONLINE, two CAN and two LIN channels
    m.u8(8, 0);
    m.u8(9, 9);
    m.u32(12, 1192);
    m.u8(19, 2);
    m.u32(20, 600);
    m.u8(27, 2);
    ExpectCanChannelDefault(m, 28);
    ExpectCanChannelDefault(m, 324);
    m.u32(620, 584);
    m.u8(627, 2);
    ExpectLinChannelDefault(m, 628);
    ExpectLinChannelDefault(m, 916);
    m.u32(1204, 24); // FunctionParams
    m.u8(1211, 3);
    m.u32(1212, 4);
    m.u32(1216, 4);
    m.u32(1220, 8);
    m.u8(1226, 9);
    m.u32(1228, 1340); // TriggerSetup
    m.u8(1233, 8);
    m.u8(1234, 4);
    m.u8(1235, 4);
    for (int c = 0; c < 8; ++c) {
        const size_t at = 1236 + 156 * c;
        m.u32(at, 156);
        m.u32(at + 8, 124);
        for (int d = 0; d < 8; ++d)
            m.u8(at + 8 + 40 + 4 * d + 1, 0xFF); // data pattern value
        m.u32(at + 132, 24);
        m.u8(at + 132 + 17, 1);
        m.u8(at + 132 + 19, 1);
    }
    for (int c = 0; c < 4; ++c) {
        m.u32(2484 + 12 * c, 12);
        m.u32(2484 + 12 * c + 4, 1);
        m.u8(2484 + 12 * c + 8, 1);
    }
    for (int v = 0; v < 4; ++v) {
        m.u32(2532 + 8 * v, 8);
        m.u32(2532 + 8 * v + 4, 1);
    }
    m.u32(2564, 4);
    m.u32(2568, 4);
    m.u32(2572, 24); // protocol container and ProtocolSelect
    m.u8(2579, 1);
    m.u32(2580, 16);
    m.u8(2584, 1);
    m.u8(2585, 1);
    m.u32(2596, 20); // MonitorOptions
    m.u16(2610, 3);
    m.u32(2616, 240); // IdEntryTable
    m.u8(2622, analogInputs);
    m.u32(2856, 16);
    m.u32(2872, 136);
    m.u32(3008, 4);
    m.u32(3012, 20); // text record
    for (int i = 0; i < 8; ++i)
        m.u8(3016 + i, 0x20);
    m.u32(3028, 1);
    m.u32(3032, 48); // MiscOptions
    m.u16(3038, 80);
    m.u16(3040, 66);
    m.u8(3043, 1);
    m.u8(3044, 4);
    m.u8(3045, 1);
    m.u8(3055, 1);
    m.u8(3059, 1);
    m.u8(3060, 1);
    m.u8(3061, 1);
    m.u32(3064, 1);
    m.u32(3080, 36); // PanelOptions
    m.u8(3085, 9);
    m.u8(3086, 1);
    m.u16(3088, 1);
    m.u8(3092, 1);
    m.u32(3116, 152); // LinSchedule
    m.u32(3128, 20);
    m.u32(3132, 1);
    m.u8(3136, 1);
    for (int s = 0; s < 16; ++s) {
        m.u8(3137 + 8 * s, static_cast<uint8_t>(s));
        m.u8(3137 + 8 * s + 1, 0xFF);
    }
    return m.b;
}

TEST(SetupImage, TheDefaultMainSetupIsTheDescribedImage) {
    EXPECT_EQ(FirstDifference(ExpectedDefaultMain(1), bytes_of(Defaulted<SetupMain>())), "");
}

TEST(SetupImage, TheDefaultMainSetupSetsTheAnalogInputsFlagByModel) {
    const struct {
        uint32_t model;
        uint8_t flag;
    } cases[] = {{0x20503, 1}, {0x20903, 1}, {0x12022, 1}, {0x12023, 1}, {0x10012, 0},
                 {0x10013, 0}, {0x10014, 0}, {0x10022, 0}, {0x10024, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(FirstDifference(ExpectedDefaultMain(c.flag), bytes_of(DefaultSetupMain(c.model))),
                  "");
    }
    // Without a model the table itself says 1, as both served models have the inputs.
    EXPECT_EQ(Defaulted<IdEntryTable>().analogInputsPresent, 1);
}

TEST(SetupImage, TheDefaultFrameTablesAreTheDescribedImages) {
    Image can(32656);
    can.u32(0, 8); // the container header counts only itself
    can.u8(7, 16);
    for (int e = 0; e < 16; ++e) {
        const size_t at = 8 + 440 * e;
        can.u32(at, 440);
        can.u32(at + 4, 1);
        can.u32(at + 8, 100);
        can.u32(at + 32, 408);
        can.u8(at + 32 + 8, 4);
    }
    can.u32(7048, 8);
    can.u8(7055, 16);
    for (int s = 0; s < 256; ++s) {
        const size_t at = 7056 + 100 * s;
        can.u32(at, 100);
        can.u32(at + 8, 1);
        can.u32(at + 12, 1);
        can.u32(at + 16, 100);
        can.u32(at + 40, 60);
        can.u8(at + 40 + 8, 4);
    }
    EXPECT_EQ(FirstDifference(can.b, bytes_of(Defaulted<CanFrameTable>())), "");

    Image lin(6920);
    lin.u32(0, 8);
    lin.u8(7, 16);
    for (int e = 0; e < 16; ++e) {
        const size_t at = 8 + 432 * e;
        lin.u32(at, 432);
        lin.u32(at + 24, 408);
        lin.u8(at + 24 + 8, 4);
    }
    EXPECT_EQ(FirstDifference(lin.b, bytes_of(Defaulted<LinFrameTable>())), "");
}

TEST(SetupImage, BareRecordDefaultsThatDifferFromTheirPlaceInTheMainSetup) {
    const FunctionSelect f = Defaulted<FunctionSelect>();
    EXPECT_EQ(f.size, 8u);
    EXPECT_EQ(f.function, 0xFF) << "a bare function select is invalid";
    EXPECT_EQ(f.configuration, 0xFF);
    const IdFilterEntry e = Defaulted<IdFilterEntry>();
    EXPECT_EQ(bytes_of(e), (Bytes{16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(SetupImage, BlockImagesCarryTagBodySizeAndDefaultBody) {
    const SetupMainBlock main = DefaultSetupMainBlock(0x10012);
    const CanFrameTableBlock can = DefaultCanFrameTableBlock();
    const LinFrameTableBlock lin = DefaultLinFrameTableBlock();
    const DeviceInfoChunk dinf = DefaultDeviceInfoChunk();
    const Bytes mb = bytes_of(main);
    const Bytes cb = bytes_of(can);
    const Bytes lb = bytes_of(lin);
    const Bytes db = bytes_of(dinf);
    EXPECT_EQ(std::string(mb.begin(), mb.begin() + 4), "SUP2");
    EXPECT_EQ(std::string(cb.begin(), cb.begin() + 4), "STBC");
    EXPECT_EQ(std::string(lb.begin(), lb.begin() + 4), "STBL");
    EXPECT_EQ(std::string(db.begin(), db.begin() + 4), "DINF");
    EXPECT_EQ(get_u32_le(mb, 4), 3268u);
    EXPECT_EQ(get_u32_le(cb, 4), 32656u);
    EXPECT_EQ(get_u32_le(lb, 4), 6920u);
    EXPECT_EQ(get_u32_le(db, 4), 1752u);
    EXPECT_EQ(mb.size() + cb.size() + lb.size(), 42868u) << "the three blocks of a setup file";
    EXPECT_EQ(FirstDifference(ExpectedDefaultMain(0), Bytes(mb.begin() + 8, mb.end())), "")
        << "the main block image follows the model";
    EXPECT_EQ(Bytes(cb.begin() + 8, cb.end()), bytes_of(Defaulted<CanFrameTable>()));
    EXPECT_EQ(Bytes(lb.begin() + 8, lb.end()), bytes_of(Defaulted<LinFrameTable>()));
    EXPECT_EQ(Bytes(db.begin() + 8, db.end()), bytes_of(Defaulted<DeviceInfoBlock>()));
}

TEST(SetupImage, TheDeviceInformationDefaultsHaveSizesModelAndNoProtocols) {
    const DeviceInfoBlock d = Defaulted<DeviceInfoBlock>();
    const struct {
        size_t offset;
        uint32_t size;
    } sizes[] = {{0, 1752}, {4, 1480},  {12, 8},    {20, 240},  {260, 1188}, {1448, 12}, {1452, 4},
                 {1460, 4}, {1464, 20}, {1468, 16}, {1484, 76}, {1500, 12},  {1516, 12}, {1532, 8},
                 {1544, 8}, {1552, 4},  {1560, 52}, {1612, 12}, {1624, 72},  {1696, 56}};
    for (const auto& s : sizes)
        EXPECT_EQ(u32_at(d, s.offset), s.size) << "size at " << s.offset;
    EXPECT_EQ(u8_at(d, 1468 + 4), 0) << "channel 1 protocol CAN low speed";
    EXPECT_EQ(u8_at(d, 1468 + 5), 0) << "channel 2 protocol CAN low speed";
    EXPECT_EQ(u32_at(d, 1560 + 24), 0x20503u) << "model";
    EXPECT_EQ(u32_at(d, 1500 + 4), 1u) << "counter copy preset";
    EXPECT_EQ(u8_at(d, 1500 + 8), 1) << "counter copy mode";
    EXPECT_EQ(u32_at(d, 1532 + 4), 1u) << "value copy";
    for (size_t at : {272u, 568u, 872u, 1160u}) // no channel records are known
        for (size_t i = 4; i < (at < 872 ? 296u : 288u); ++i)
            ASSERT_EQ(u8_at(d, at + i), 0) << "channel record at " << at << " byte " << i;
}

TEST(SetupImage, TheLastIdEntryHasTwelveBytesAndNothingIsWrittenPastTheTable) {
    SetupMain m = DefaultSetupMain();
    const Bytes before = bytes_of(m);
    IdEntry all;
    std::memset(&all, 0xAB, sizeof all);
    SetIdEntry(m.idEntries, 13, all);
    const Bytes after = bytes_of(m);
    for (size_t i = 0; i < after.size(); ++i) {
        const bool inLastEntry = i >= 2616 + 228 && i < 2616 + 240;
        ASSERT_EQ(after[i], inLastEntry ? 0xAB : before[i]) << "offset " << i;
    }
    const IdEntry back = GetIdEntry(m.idEntries, 13);
    const Bytes b = bytes_of(back);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 12), Bytes(12, 0xAB));
    EXPECT_EQ(Bytes(b.begin() + 12, b.end()), Bytes(4, 0)) << "the missing bytes read as zero";

    // The other entries are 16 bytes at +20 + 16 i.
    IdEntry e{};
    e.enabled = 1;
    e.channel = 1;
    e.linId = 0x3F;
    e.format = 1;
    e.standardId = 0x7FF;
    e.extendedId = 0x1FFFFFFF;
    SetIdEntry(m.idEntries, 5, e);
    EXPECT_EQ(u8_at(m, 2616 + 20 + 16 * 5), 1);
    EXPECT_EQ(u8_at(m, 2616 + 20 + 16 * 5 + 4), 0x3F);
    EXPECT_EQ(u16_at(m, 2616 + 20 + 16 * 5 + 6), 0x7FF);
    EXPECT_EQ(u32_at(m, 2616 + 20 + 16 * 5 + 8), 0x1FFFFFFFu);
    EXPECT_EQ(bytes_of(GetIdEntry(m.idEntries, 5)), bytes_of(e));
    // Out-of-range indices change nothing and read as an all-zero entry.
    const Bytes beforeOut = bytes_of(m);
    SetIdEntry(m.idEntries, 14, all);
    SetIdEntry(m.idEntries, -1, all);
    EXPECT_EQ(bytes_of(m), beforeOut);
    EXPECT_EQ(bytes_of(GetIdEntry(m.idEntries, 14)), Bytes(16, 0));
}

TEST(SetupDerived, PresetBaudChoicesUseTheirBaseClockAndTwelveQuanta) {
    // Bit rates in 0.1 bit/s: the base clock list over 12 quanta.
    const struct {
        uint8_t choice;
        uint32_t clock;
        int64_t rate;
    } cases[] = {{1, 4000000, 333333},   {2, 6000000, 500000},    {3, 10000000, 833333},
                 {4, 12000000, 1000000}, {5, 15000000, 1250000},  {6, 30000000, 2500000},
                 {7, 60000000, 5000000}, {8, 120000000, 10000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        EXPECT_EQ(CanPresetBaseClock(c.choice), c.clock);
        // The stored timing is not used for a preset.
        CanChannelSetup ch = Defaulted<CanChannelSetup>();
        ch.baudChoice = c.choice;
        ch.baseClock = 2500000;
        ch.pts = 1;
        ch.pbs1 = 3;
        ch.pbs2 = 2;
        EXPECT_EQ(CanBitRate(ch), c.rate);
    }
    EXPECT_EQ(CanPresetBaseClock(0), std::nullopt);
    EXPECT_EQ(CanPresetBaseClock(9), std::nullopt);
    CanChannelSetup unknown = Defaulted<CanChannelSetup>();
    unknown.baudChoice = 9;
    EXPECT_EQ(CanBitRate(unknown), std::nullopt);
}

TEST(SetupDerived, CustomBitRateIsTheSignedQuotientOfClockAndQuanta) {
    const struct {
        uint32_t clock;
        int8_t pts, pbs1, pbs2;
        std::optional<int64_t> rate;
    } cases[] = {
        {15000000, 5, 3, 3, 1250000}, // the default: 125 kbit/s
        {2500000, 1, 3, 3, 312500},   // the slowest clock over the shortest custom bit (8 quanta)
        {120000000, 8, 8, 8, 4800000},
        {15000000, -56, 100, 3, 312500},      // signed bytes: 0xC8 is -56, not 200
        {15000000, -1, 0, 0, std::nullopt},   // zero quanta
        {15000000, -100, 3, 3, std::nullopt}, // negative quanta
        {0x80000000u, 5, 3, 3, std::nullopt}, // a clock that is negative as a signed value
        {0xFFFFFFF4u, 5, 3, 3, std::nullopt}, // -12 / 12
        {0, 5, 3, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.clock << " " << int(c.pts) << " " << int(c.pbs1) << " " << int(c.pbs2));
        CanChannelSetup ch = Defaulted<CanChannelSetup>();
        ch.baudChoice = 0;
        ch.baseClock = c.clock;
        ch.pts = c.pts;
        ch.pbs1 = c.pbs1;
        ch.pbs2 = c.pbs2;
        EXPECT_EQ(CanCustomBitRate(ch), c.rate);
        EXPECT_EQ(CanBitRate(ch), c.rate);
    }
}

TEST(SetupDerived, ModelTextOnlyForTheTwoServedModels) {
    EXPECT_EQ(ModelText(0x20503), "ZX-7100 + KB-54");
    EXPECT_EQ(ModelText(132355), "ZX-7100 + KB-54");
    EXPECT_EQ(ModelText(0x20903), "ZX-7100A + KB-54");
    for (uint32_t other : {0x10012u, 0x10013u, 0x10014u, 0x10022u, 0x10023u, 0x10024u, 0x12022u,
                           0x12023u, 0u, 0x20504u})
        EXPECT_EQ(ModelText(other), "") << other;
}

TEST(SetupDerived, DefaultLinFrameEndTimeFromTheBaud) {
    const struct {
        uint32_t baud; // 0.1 bit/s
        uint32_t ms;
    } cases[] = {
        {96000, 6},  // 9600 bit/s: the default
        {192000, 3}, // t = 52 * 124 = 6448, 1.4 t = 9027.2
        {4000, 125}, // t = 2500 * 124 = 310000
        {260000, 2}, // t = 38 * 124 = 4712
        {24000, 21}, // t = 416 * 124 = 51584
        {16000, 32}, // t = 77500: 1.4 t is exactly 108500, the difference exactly 31000
        {96009, 6},  // the baud is cut to whole bit/s first
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultLinFrameEndTime(c.baud), c.ms) << c.baud;
    EXPECT_EQ(DefaultLinFrameEndTime(9), std::nullopt) << "below 1 bit/s";
}

TEST(SetupDerived, FilterFlagsAreKeptConsistentInTheOrderOfTheRules) {
    const struct {
        uint8_t acceptance, mode;
        uint8_t wantAcceptance, wantMode;
    } cases[] = {
        {1, 0, 1, 4}, {1, 3, 1, 7}, {1, 4, 1, 4}, {1, 7, 1, 7}, // byte 1 adds bit 2 to 0..3
        {1, 1, 0, 0}, {1, 2, 0, 0}, // 5 and 6 are then unknown modes and are reset
        {0, 4, 0, 0}, {0, 7, 0, 3}, // byte 0 removes bit 2 from 4 and 7
        {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 2, 0, 2}, {0, 3, 0, 3}, {0, 5, 0, 0},
        {0, 6, 0, 0}, {1, 5, 0, 0}, {1, 6, 0, 0}, {0, 8, 0, 0}, {1, 0xFF, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.acceptance) << "/" << int(c.mode));
        CanChannelSetup ch = Defaulted<CanChannelSetup>();
        ch.acceptanceOn = c.acceptance;
        ch.filterMode = c.mode;
        NormalizeFilterFlags(ch);
        EXPECT_EQ(ch.acceptanceOn, c.wantAcceptance);
        EXPECT_EQ(ch.filterMode, c.wantMode);
    }
}

} // namespace
} // namespace quibran
