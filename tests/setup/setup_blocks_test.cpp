// The tagged setup blocks: written bytes, lossless write/read round trips, the main setup
// body that ends early, the CAN frame table with and without its step grid, child counts of
// the frame tables, every rejected block, and no read past the given bytes.
#include "setup/setup_blocks.h"

#include "setup/device_info_codec.h"
#include "setup/setup_defaults.h"
#include "support/setup_builder.h"

#include <gtest/gtest.h>
#include <string>

namespace quibran {
namespace {

using namespace test;

template <typename Body>
Bytes Written(const Body& body) {
    Bytes out;
    AppendBlock(out, body);
    return out;
}

template <typename Body>
Bytes BodyPart(const Bytes& b, size_t from, size_t n = sizeof(Body)) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

Bytes WithU32(Bytes b, size_t at, uint32_t v) {
    set_u32_le(b, at, v);
    return b;
}

Bytes Cut(const Bytes& b, size_t n) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

// Writing -------------------------------------------------------------------------------------

TEST(SetupBlockWrite, AHeaderOfTagAndBodySizeThenTheBodyBytesAsTheyLie) {
    const SetupMain m = scrambled_setup_main(1);
    Bytes out{0xAA}; // writers append
    AppendBlock(out, m);
    ASSERT_EQ(out.size(), 1u + 3276);
    EXPECT_EQ(std::string(out.begin() + 1, out.begin() + 5), "SUP2");
    EXPECT_EQ(get_u32_le(out, 5), 3268u);
    EXPECT_EQ(BodyPart<SetupMain>(out, 9), bytes_of(m));

    const struct {
        Bytes bytes;
        const char* tag;
        uint32_t size;
    } cases[] = {{Written(Defaulted<CanFrameTable>()), "STBC", 32656},
                 {Written(Defaulted<LinFrameTable>()), "STBL", 6920},
                 {Written(Defaulted<DeviceInfoBlock>()), "DINF", 1752}};
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(c.bytes.begin(), c.bytes.begin() + 4), c.tag);
        EXPECT_EQ(get_u32_le(c.bytes, 4), c.size);
        EXPECT_EQ(c.bytes.size(), 8u + c.size);
    }
    Bytes raw;
    AppendBlock(raw, kTagLinFrameTable, Bytes{1, 2, 3});
    EXPECT_EQ(raw, (Bytes{'S', 'T', 'B', 'L', 3, 0, 0, 0, 1, 2, 3}));
}

// Round trips --------------------------------------------------------------------------------

TEST(SetupBlockRoundTrip, NonDefaultValuesOfAllThreeSetupBlocksComeBackUnchanged) {
    for (uint32_t seed : {3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        const SetupMain m = scrambled_setup_main(seed);
        const CanFrameTable can = scrambled_can_frame_table(seed);
        const LinFrameTable lin = scrambled_lin_frame_table(seed);
        // Back to back as a setup file holds them, the buffer ending with the last block.
        Bytes file;
        AppendBlock(file, m);
        AppendBlock(file, can);
        AppendBlock(file, lin);
        ASSERT_EQ(file.size(), 42868u);
        const ExactBuffer in(file);

        SetupMain m2 = DefaultSetupMain();
        CanFrameTable can2;
        LinFrameTable lin2;
        ASSERT_EQ(ReadSetupMainBlock(m2, in.span()), 3276u);
        ASSERT_EQ(ReadCanFrameTableBlock(can2, in.span().from(3276)), 32664u);
        ASSERT_EQ(ReadLinFrameTableBlock(lin2, in.span().from(3276 + 32664)), 6928u);
        EXPECT_EQ(bytes_of(m2), bytes_of(m));
        EXPECT_EQ(bytes_of(can2), bytes_of(can));
        EXPECT_EQ(bytes_of(lin2), bytes_of(lin));
    }
}

TEST(SetupBlockRoundTrip, DeviceInformationBlocksComeBackUnchanged) {
    const struct {
        uint8_t function, configuration, kind;
    } cases[] = {{kFunctionOnline, 9, 32},
                 {kFunctionManual, 9, 33},
                 {kFunctionOnline, 7, 32},
                 {kFunctionManual, 7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.function) << " " << int(c.configuration) << " " << int(c.kind));
        DeviceInfoBlock d = scrambled_device_info(9, c.function, c.configuration, c.kind);
        if (!HasProtocolPart(c.kind)) {
            // Without a protocol part its record is not read: it keeps both protocols 0.
            d.setup.protocol = Defaulted<ProtocolPart>();
        }
        const ExactBuffer in(Written(d));
        DeviceInfoBlock back;
        ASSERT_EQ(ReadDeviceInfoBlock(back, in.span()), 1760u);
        EXPECT_EQ(bytes_of(back), bytes_of(d));
    }
}

TEST(SetupBlockRoundTrip, AnAnalogDeviceInformationBlockKeepsTheDefaultFunctionRecordAt68) {
    const DeviceInfoBlock d = scrambled_device_info(10, kFunctionAnalog, 9);
    ASSERT_EQ(d.triggerState.functionRecord.size, 8u);
    const ExactBuffer in(Written(d));
    DeviceInfoBlock back;
    ASSERT_EQ(ReadDeviceInfoBlock(back, in.span()), 1760u);
    EXPECT_EQ(bytes_of(back.setup), bytes_of(d.setup)) << "the ANALOG parameters are read";
    EXPECT_EQ(back.setup.functionParams.record.intervalChoice,
              d.setup.functionParams.record.intervalChoice);
    EXPECT_EQ(bytes_of(back.triggerState.functionRecord),
              bytes_of(Defaulted<TriggerStateRecord>().functionRecord));
    EXPECT_EQ(BodyPart<DeviceInfoBlock>(bytes_of(back), 1560, 192),
              BodyPart<DeviceInfoBlock>(bytes_of(d), 1560, 192))
        << "the records after the trigger state are read";
}

// The main setup body ------------------------------------------------------------------------

TEST(SetupMainBody, ABodyEndingAfterAnyRecordIsAcceptedAndTheRestKeepsTheDefaults) {
    const SetupMain m = scrambled_setup_main(12);
    const Bytes full = bytes_of(m);
    // Dest holds the default of an older model: its analog inputs flag must survive where the
    // stored body does not reach the ID entry table.
    const SetupMain dest = DefaultSetupMain(0x10012);
    const Bytes def = bytes_of(dest);
    const size_t ends[] = {12,   1204, 1207, 1228, 2568, 2572, 2596, 2616,
                           2856, 2872, 3008, 3012, 3032, 3080, 3116, 3268};
    for (size_t end : ends) {
        SCOPED_TRACE(end);
        Bytes body(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(end));
        set_u32_le(body, 0, static_cast<uint32_t>(end));
        if (end == 1207) // three spare bytes after the channel setup end the body too
            std::fill(body.begin() + 1204, body.end(), 0xEE);
        const ExactBuffer in(block("SUP2", body));
        SetupMain r = dest;
        ASSERT_EQ(ReadSetupMainBlock(r, in.span()), 8 + end);
        const Bytes got = bytes_of(r);
        const size_t read = end == 1207 ? 1204 : end;
        EXPECT_EQ(BodyPart<SetupMain>(got, 4, read - 4), BodyPart<SetupMain>(full, 4, read - 4));
        EXPECT_EQ(BodyPart<SetupMain>(got, read, 3268 - read),
                  BodyPart<SetupMain>(def, read, 3268 - read));
        EXPECT_EQ(r.size, 3268u);
    }
}

TEST(SetupMainBody, LongerRecordsOfANewerWriterAreSkippedByTheirSize) {
    const SetupMain m = scrambled_setup_main(13);
    const Bytes full = bytes_of(m);
    // MonitorOptions (2596, 20 bytes) stored as 28 bytes, everything after moved by 8.
    Bytes body = BodyPart<SetupMain>(full, 0, 2596);
    append(body, stored_record(m.monitorOptions, 28, 0x33));
    append(body, BodyPart<SetupMain>(full, 2616, 3268 - 2616));
    set_u32_le(body, 0, static_cast<uint32_t>(body.size()));
    const ExactBuffer in(block("SUP2", body));
    SetupMain r = DefaultSetupMain();
    ASSERT_EQ(ReadSetupMainBlock(r, in.span()), 8u + 3276);
    EXPECT_EQ(bytes_of(r), full);
}

TEST(SetupMainBody, ARecordThatFailsFailsTheBody) {
    const Bytes full = bytes_of(scrambled_setup_main(14));
    // The body's size ends inside a record: the record fails although the bytes go on.
    for (uint32_t s : {8u, 1300u, 2600u, 3200u}) {
        SCOPED_TRACE(s);
        const ExactBuffer in(block("SUP2", WithU32(full, 0, s)));
        SetupMain r = DefaultSetupMain();
        EXPECT_EQ(ReadSetupMainBlock(r, in.span()), 0u);
    }
    const size_t records[] = {4, 12, 1204, 1228, 2568, 2572, 2596, 2616, 2856, 3116};
    for (size_t at : records) {
        SCOPED_TRACE(at);
        Bytes body = full;
        set_u32_le(body, at, 3); // below 4
        const ExactBuffer in(block("SUP2", body));
        SetupMain r = DefaultSetupMain();
        EXPECT_EQ(ReadSetupMainBlock(r, in.span()), 0u);
        // A size beyond the body's end fails as well.
        set_u32_le(body, at, static_cast<uint32_t>(3268 - at + 1));
        const ExactBuffer in2(block("SUP2", body));
        EXPECT_EQ(ReadSetupMainBlock(r, in2.span()), 0u);
    }
}

// Block rejections ---------------------------------------------------------------------------

struct BlockCase {
    const char* what;
    Bytes bytes;
    size_t want;
};

template <typename Body, typename Read>
void ExpectBlockCases(Read read, std::initializer_list<BlockCase> cases) {
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ExactBuffer in(c.bytes);
        Body r = Defaulted<Body>();
        EXPECT_EQ(read(r, in.span()), c.want);
    }
}

TEST(SetupBlockRead, SizedBlocksSup2AndDinf) {
    const Bytes main = Written(scrambled_setup_main(15));
    Bytes mainLonger = main; // eight bytes more than the body's own size
    append(mainLonger, Bytes(8, 0x44));
    set_u32_le(mainLonger, 4, 3276);
    ExpectBlockCases<SetupMain>(
        [](SetupMain& r, ByteSpan in) { return ReadSetupMainBlock(r, in); },
        {
            {"valid", main, 3276},
            {"block size above the body's own: 8 + the body's size", mainLonger, 3276},
            {"no bytes", {}, 0},
            {"seven bytes", Cut(main, 7), 0},
            {"header only, body size 0", WithU32(Cut(main, 8), 4, 0), 0},
            {"three body bytes", WithU32(Cut(main, 11), 4, 3), 0},
            {"wrong tag", WithU32(main, 0, FourCc("SUP1")), 0},
            {"tag of another block", WithU32(main, 0, kTagDeviceInfo), 0},
            {"lower-case tag", WithU32(main, 0, FourCc("sup2")), 0},
            {"block size beyond the bytes", WithU32(main, 4, 3269), 0},
            {"block size below the body's own", WithU32(main, 4, 3267), 0},
            {"body size below 4", WithU32(WithU32(main, 8, 3), 4, 3268), 0},
            {"body size 0", WithU32(main, 8, 0), 0},
        });

    const Bytes dinf = Written(scrambled_device_info(16, kFunctionOnline, 9));
    Bytes dinfLonger = dinf;
    append(dinfLonger, Bytes(12, 0x44));
    set_u32_le(dinfLonger, 4, 1764);
    ExpectBlockCases<DeviceInfoBlock>(
        [](DeviceInfoBlock& r, ByteSpan in) { return ReadDeviceInfoBlock(r, in); },
        {
            {"valid", dinf, 1760},
            {"block size above the body's own", dinfLonger, 1760},
            {"header only", WithU32(Cut(dinf, 8), 4, 0), 0},
            {"three body bytes", WithU32(Cut(dinf, 11), 4, 3), 0},
            {"wrong tag", WithU32(dinf, 0, FourCc("DINX")), 0},
            {"block size beyond the bytes", WithU32(dinf, 4, 1753), 0},
            {"block size below the body's own", WithU32(dinf, 4, 1751), 0},
            {"body size 3", WithU32(dinf, 8, 3), 0},
        });
}

TEST(SetupBlockRead, FrameTableBlocksStbcAndStbl) {
    const Bytes can = Written(scrambled_can_frame_table(17));
    // The entries alone: a table without the step grid.
    const Bytes canEntries = WithU32(Cut(can, 8 + 7048), 4, 7048);
    ExpectBlockCases<CanFrameTable>(
        [](CanFrameTable& r, ByteSpan in) { return ReadCanFrameTableBlock(r, in); },
        {
            {"valid", can, 32664},
            {"entries only", canEntries, 8 + 7048},
            {"body size below 7048", WithU32(can, 4, 7047), 0},
            {"entries only, body size below 7048", WithU32(canEntries, 4, 7047), 0},
            {"body size beyond the bytes", WithU32(can, 4, 32657), 0},
            {"seven bytes", Cut(can, 7), 0},
            {"wrong tag", WithU32(can, 0, kTagLinFrameTable), 0},
            {"first container header of size 3", WithU32(can, 8, 3), 0},
            {"an entry of size 3", WithU32(can, 16 + 440 * 5, 3), 0},
            {"a step of size 0", WithU32(can, 8 + 7056 + 100 * 77, 0), 0},
        });

    const Bytes lin = Written(scrambled_lin_frame_table(18));
    ExpectBlockCases<LinFrameTable>(
        [](LinFrameTable& r, ByteSpan in) { return ReadLinFrameTableBlock(r, in); },
        {
            {"valid", lin, 6928},
            {"body size below 6920", WithU32(lin, 4, 6919), 0},
            {"body size beyond the bytes", WithU32(lin, 4, 6921), 0},
            {"wrong tag", WithU32(lin, 0, kTagCanFrameTable), 0},
            {"container header of size 3", WithU32(lin, 8, 3), 0},
            {"an entry beyond the bytes", WithU32(lin, 16 + 432 * 15, 433), 0},
        });
}

// The CAN frame table body -------------------------------------------------------------------

struct CanTableParts {
    CanFrameTable table = scrambled_can_frame_table(19);
    Bytes bytes = bytes_of(table);
    Bytes entries() const { return Cut(bytes, 7048); }
};

TEST(CanFrameTableBody, WithoutTheSecondHeaderTheGridKeepsItsDefaults) {
    const CanTableParts p;
    const CanFrameTable def = Defaulted<CanFrameTable>();
    auto expectEntriesOnly = [&](const CanFrameTable& r) {
        EXPECT_EQ(BodyPart<CanFrameTable>(bytes_of(r), 0, 7048), p.entries());
        EXPECT_EQ(BodyPart<CanFrameTable>(bytes_of(r), 7048, 32656 - 7048),
                  BodyPart<CanFrameTable>(bytes_of(def), 7048, 32656 - 7048));
    };
    {
        SCOPED_TRACE("alone");
        const ExactBuffer in(block("STBC", p.entries()));
        CanFrameTable r;
        ASSERT_EQ(ReadCanFrameTableBlock(r, in.span()), 7056u);
        expectEntriesOnly(r);
    }
    {
        SCOPED_TRACE("followed by the LIN frame table block");
        const LinFrameTable lin = scrambled_lin_frame_table(20);
        Bytes file = block("STBC", p.entries());
        AppendBlock(file, lin);
        const ExactBuffer in(file);
        CanFrameTable r;
        ASSERT_EQ(ReadCanFrameTableBlock(r, in.span()), 7056u);
        expectEntriesOnly(r);
        LinFrameTable l;
        ASSERT_EQ(ReadLinFrameTableBlock(l, in.span().from(7056)), 6928u);
        EXPECT_EQ(bytes_of(l), bytes_of(lin));
    }
}

TEST(CanFrameTableBody, TheSecondHeaderDecidesWhetherTheGridIsRead) {
    const CanTableParts p;
    const CanFrameTable def = Defaulted<CanFrameTable>();
    auto entriesThen = [&](const Bytes& more) {
        Bytes b(7048 + more.size());
        std::copy(p.bytes.begin(), p.bytes.begin() + 7048, b.begin());
        std::copy(more.begin(), more.end(), b.begin() + 7048);
        return b;
    };
    Bytes grid = BodyPart<CanFrameTable>(p.bytes, 7056, 32656 - 7056);
    Bytes header0{0, 0, 0, 0, 0, 0, 0, 16};
    append(header0, grid);
    Bytes headerTooBig{0xFF, 0x7F, 0, 0, 0, 0, 0, 16};
    append(headerTooBig, grid);
    const struct {
        const char* what;
        Bytes body;
        size_t consumed;
    } cases[] = {
        {"a header of 4 bytes at the very end", entriesThen({4, 0, 0, 0}), 7052},
        {"a header of 7 bytes at the very end", entriesThen({7, 0, 0, 0, 0, 0, 0}), 7055},
        {"a header claiming more than the bytes at the end", entriesThen({8, 0, 0, 0, 0}), 7048},
        {"a header below 4", entriesThen(header0), 7048},
        {"a header beyond the bytes", entriesThen(headerTooBig), 7048},
        {"a complete header with nothing after it", entriesThen({8, 0, 0, 0, 0, 0, 0, 16}), 7056},
        {"three bytes after the entries", entriesThen({8, 0, 0}), 7048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ExactBuffer in(c.body);
        CanFrameTable r;
        ASSERT_EQ(ReadCanFrameTableBody(r, in.span()), c.consumed);
        EXPECT_EQ(BodyPart<CanFrameTable>(bytes_of(r), 0, 7048), p.entries());
        EXPECT_EQ(BodyPart<CanFrameTable>(bytes_of(r), 7048, 32656 - 7048),
                  BodyPart<CanFrameTable>(bytes_of(def), 7048, 32656 - 7048));
        // As a block, the reader reports 8 + the body bytes it consumed.
        const ExactBuffer blk(block("STBC", c.body));
        CanFrameTable r2;
        EXPECT_EQ(ReadCanFrameTableBlock(r2, blk.span()), 8 + c.consumed);
    }
}

TEST(CanFrameTableBody, TheGridIsReadRowByRowIntoTheFirstKColumnsOfTheFirstKRows) {
    const CanTableParts p;
    const CanFrameTable def = Defaulted<CanFrameTable>();
    const struct {
        uint8_t count;
        int k;
    } cases[] = {{2, 2}, {16, 16}, {17, 16}, {127, 16}, {128, 0}, {255, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.count));
        // The steps stored back to back in grid order; only the first k * k are read.
        Bytes body = p.bytes;
        set_u8(body, 7055, c.count);
        const ExactBuffer in(body);
        CanFrameTable r;
        const size_t steps = static_cast<size_t>(c.k * c.k);
        ASSERT_EQ(ReadCanFrameTableBody(r, in.span()), 7056 + 100 * steps);
        EXPECT_EQ(BodyPart<CanFrameTable>(bytes_of(r), 0, 7048), p.entries());
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 16; ++col) {
                const bool read = row < c.k && col < c.k;
                const CanFrameStep& want =
                    read ? p.table.steps[(row * c.k + col) / 16][(row * c.k + col) % 16]
                         : def.steps[row][col];
                ASSERT_EQ(bytes_of(r.steps[row][col]), bytes_of(want))
                    << "step " << row << "/" << col;
            }
    }
}

TEST(CanFrameTableBody, EntryCountsAreClampedAndCountsOf128OrMoreReadNone) {
    const CanTableParts p;
    const CanFrameTable def = Defaulted<CanFrameTable>();
    const struct {
        uint8_t count;
        int entries;
    } cases[] = {{1, 1}, {16, 16}, {17, 16}, {127, 16}, {128, 0}, {200, 0}, {255, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.count));
        // Only the entries the count says are stored, then the second header and the grid.
        Bytes body = Cut(p.bytes, 8 + 440 * static_cast<size_t>(c.entries));
        set_u8(body, 7, c.count);
        append(body, BodyPart<CanFrameTable>(p.bytes, 7048, 32656 - 7048));
        const ExactBuffer in(body);
        CanFrameTable r;
        ASSERT_NE(ReadCanFrameTableBody(r, in.span()), 0u);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(bytes_of(r.entries[i]),
                      bytes_of(i < c.entries ? p.table.entries[i] : def.entries[i]))
                << "entry " << i;
        if (c.entries < 16) {
            // Fewer than sixteen entries end before byte 7052: the grid is not read.
            EXPECT_EQ(BodyPart<CanFrameTable>(bytes_of(r), 7056, 32656 - 7056),
                      BodyPart<CanFrameTable>(bytes_of(def), 7056, 32656 - 7056));
        } else {
            EXPECT_EQ(bytes_of(r), p.bytes);
        }
    }
}

TEST(CanFrameTableBody, ShortFirstHeadersAndTheDefaultsFirst) {
    const CanTableParts p;
    for (uint32_t s : {4u, 7u}) {
        SCOPED_TRACE(s);
        const ExactBuffer in(WithU32(p.bytes, 0, s));
        CanFrameTable r = scrambled_can_frame_table(99); // not a default table
        EXPECT_EQ(ReadCanFrameTableBody(r, in.span()), s);
        EXPECT_EQ(bytes_of(r), bytes_of(Defaulted<CanFrameTable>()));
    }
}

// The LIN frame table body -------------------------------------------------------------------

TEST(LinFrameTableBody, EntryCountsAndTheBytesConsumed) {
    const LinFrameTable t = scrambled_lin_frame_table(21);
    const LinFrameTable def = Defaulted<LinFrameTable>();
    const struct {
        uint8_t count;
        int entries;
    } cases[] = {{0, 0}, {1, 1}, {16, 16}, {17, 16}, {127, 16}, {128, 0}, {255, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.count));
        Bytes body = bytes_of(t);
        set_u8(body, 7, c.count);
        const ExactBuffer in(block("STBL", body));
        LinFrameTable r;
        ASSERT_EQ(ReadLinFrameTableBlock(r, in.span()),
                  8 + 8 + 432 * static_cast<size_t>(c.entries));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(bytes_of(r.entries[i]),
                      bytes_of(i < c.entries ? t.entries[i] : def.entries[i]))
                << "entry " << i;
    }
    // Sizes 4..7 of the container header return at once with the defaults.
    const ExactBuffer in(WithU32(bytes_of(t), 0, 6));
    LinFrameTable r = t;
    EXPECT_EQ(ReadLinFrameTableBody(r, in.span()), 6u);
    EXPECT_EQ(bytes_of(r), bytes_of(def));
}

// No read past the given bytes ---------------------------------------------------------------

// Every prefix of a valid block as given (rejected, since the body size exceeds it), and with
// the block's body size (and, for "SUP2" and "DINF", the body's own size) cut to the prefix,
// each in a buffer that ends where its allocation ends. The reader never reports more than
// the prefix.
template <typename Body, typename Read>
void ExpectBlockPrefixesInBounds(const Bytes& valid, Read read, bool sizedBody) {
    for (size_t n = 0; n <= valid.size(); ++n) {
        {
            const ExactBuffer in(valid, n);
            Body r;
            ASSERT_EQ(read(r, in.span()), n == valid.size() ? n : 0u) << n;
        }
        if (n >= 8) {
            Bytes cut = Cut(valid, n);
            set_u32_le(cut, 4, static_cast<uint32_t>(n - 8));
            if (sizedBody && n >= 12) set_u32_le(cut, 8, static_cast<uint32_t>(n - 8));
            const ExactBuffer in(cut);
            Body r;
            ASSERT_LE(read(r, in.span()), n) << n;
        }
    }
}

TEST(SetupBlockBounds, EveryPrefixOfEveryBlock) {
    ExpectBlockPrefixesInBounds<SetupMain>(
        Written(scrambled_setup_main(22)),
        [](SetupMain& r, ByteSpan in) {
            r = DefaultSetupMain();
            return ReadSetupMainBlock(r, in);
        },
        true);
    ExpectBlockPrefixesInBounds<LinFrameTable>(
        Written(scrambled_lin_frame_table(23)),
        [](LinFrameTable& r, ByteSpan in) { return ReadLinFrameTableBlock(r, in); }, false);
    ExpectBlockPrefixesInBounds<DeviceInfoBlock>(
        Written(scrambled_device_info(24, kFunctionAnalog, 9)),
        [](DeviceInfoBlock& r, ByteSpan in) { return ReadDeviceInfoBlock(r, in); }, true);
    ExpectBlockPrefixesInBounds<CanFrameTable>(
        Written(scrambled_can_frame_table(25)),
        [](CanFrameTable& r, ByteSpan in) { return ReadCanFrameTableBlock(r, in); }, false);
}

TEST(SetupBlockBounds, TheFrameTableBodiesOverEveryPrefix) {
    // The frame table bodies have no size of their own: every prefix is a table that ends
    // early somewhere, in an entry, a header or a step.
    const Bytes can = bytes_of(scrambled_can_frame_table(26));
    for (size_t n = 0; n <= can.size(); ++n) {
        const ExactBuffer in(can, n);
        CanFrameTable r;
        ASSERT_LE(ReadCanFrameTableBody(r, in.span()), n) << n;
    }
    const Bytes lin = bytes_of(scrambled_lin_frame_table(27));
    for (size_t n = 0; n <= lin.size(); ++n) {
        const ExactBuffer in(lin, n);
        LinFrameTable r;
        ASSERT_LE(ReadLinFrameTableBody(r, in.span()), n) << n;
    }
}

} // namespace
} // namespace quibran
