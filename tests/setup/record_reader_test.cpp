// The tolerant record readers: leaf records shorter or longer than this program's own, the
// containers and their child counts, the trigger container and its conditions, and the
// frame-table entries with their nested variation records.
#include "setup/record_reader.h"

#include "setup/setup_defaults.h"
#include "support/setup_builder.h"

#include <gtest/gtest.h>

namespace quibran {
namespace {

using namespace test;

// A destination full of bytes that no default has, so a reader that skips setting defaults
// shows.
template <typename Record>
Record Garbage() {
    Record r;
    std::memset(&r, 0x5A, sizeof r);
    return r;
}

template <typename Record>
Record Scrambled(uint32_t seed = 7) {
    Record r = Defaulted<Record>();
    scramble(r, seed);
    return r;
}

template <typename Record>
Bytes Field(const Record& r, size_t offset, size_t width) {
    return Bytes(BytesOf(r) + offset, BytesOf(r) + offset + width);
}

// One field of a leaf record read back from a stored record of size s: taken from the stored
// record, or left at its default because s does not cover all of its bytes.
struct FieldCase {
    size_t s;
    size_t offset;
    size_t width;
    bool taken;
};

template <typename Record>
void ExpectFields(std::initializer_list<FieldCase> cases) {
    const Record source = Scrambled<Record>();
    const Record def = Defaulted<Record>();
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored size " << c.s << ", field +" << c.offset);
        ASSERT_NE(Field(source, c.offset, c.width), Field(def, c.offset, c.width));
        const ExactBuffer in(stored_record(source, c.s));
        Record r = Garbage<Record>();
        ASSERT_EQ(ReadRecord(r, in.span()), c.s);
        EXPECT_EQ(Field(r, c.offset, c.width), Field(c.taken ? source : def, c.offset, c.width));
        EXPECT_EQ(r.size, sizeof(Record)) << "the record keeps its own size";
    }
}

TEST(LeafRecord, AFieldIsTakenOnlyWhenTheStoredSizeCoversAllOfIt) {
    ExpectFields<CanChannelSetup>({{10, 4, 4, true},  // baud choice .. reserved byte
                                   {10, 8, 4, false}, // base clock cut
                                   {12, 8, 4, true},
                                   {13, 12, 1, true},  // PTS
                                   {13, 13, 1, false}, // PBS1 not stored
                                   {38, 35, 1, true},  // filter mode
                                   {38, 36, 4, false}, // filter list size cut
                                   {40, 36, 4, true},
                                   {42, 40, 4, false}, // size of pass entry 1
                                   {52, 44, 1, true},  // its ID format
                                   {51, 48, 4, false}, // its care mask
                                   {52, 48, 4, true},
                                   {55, 52, 4, false}, // its value
                                   {56, 52, 4, true},
                                   {295, 292, 4, false}, // the last cut entry's value
                                   {296, 292, 4, true}});
    ExpectFields<LinChannelSetup>({{6, 4, 4, false},
                                   {8, 4, 4, true},
                                   {8, 8, 1, false},
                                   {9, 8, 1, true},
                                   {15, 12, 4, false},
                                   {16, 12, 4, true},
                                   {17, 16, 1, true},
                                   {27, 24, 4, false},
                                   {29, 28, 1, true}, // ID table entry 0: data length
                                   {29, 29, 1, false},
                                   {287, 284, 3, true}});
    ExpectFields<AnalogParams>({{5, 4, 1, true}, {6, 6, 1, false}, {7, 6, 1, true}});
    ExpectFields<MonitorOptions>({{15, 13, 1, true}, {15, 14, 2, false}, {16, 14, 2, true}});
    ExpectFields<IdEntryTable>({{6, 5, 1, true}, // time stamp mode
                                {6, 6, 1, false},
                                {27, 26, 2, false}, // entry 1 standard ID
                                {28, 26, 2, true},
                                {31, 28, 4, false}, // entry 1 extended ID
                                {32, 28, 4, true},
                                {239, 236, 4, false}, // entry 14 extended ID
                                {240, 236, 4, true}});
    ExpectFields<ActionBody>({{9, 8, 2, false},
                              {10, 8, 2, true},
                              {11, 10, 2, false},
                              {17, 17, 1, false},
                              {18, 17, 1, true}});
    ExpectFields<CounterRecord>({{7, 4, 4, false}, {8, 4, 4, true}, {8, 8, 1, false}});
    ExpectFields<ValueRecord>({{6, 4, 4, false}, {8, 4, 4, true}});
    ExpectFields<TextRecord>({{12, 4, 8, true}, {18, 16, 4, false}});
    ExpectFields<MiscOptions>({{7, 6, 2, false},
                               {8, 6, 2, true},
                               {9, 8, 2, false},
                               {35, 32, 4, false},
                               {36, 32, 4, true}});
    ExpectFields<PanelOptions>({{9, 8, 2, false}, {10, 8, 2, true}, {11, 10, 2, false}});
    ExpectFields<LinSchedule>({{14, 12, 4, false},
                               {16, 12, 4, true},
                               {18, 16, 4, false},
                               {21, 20, 1, true},
                               {151, 149, 2, true}});
    ExpectFields<DataVariation>({{9, 8, 1, true}, // the byte that defaults to 4
                                 {14, 12, 4, false},
                                 {16, 12, 4, true},
                                 {19, 16, 4, false},
                                 {407, 404, 4, false}});
    ExpectFields<StepVariation>({{9, 8, 1, true}, {58, 56, 4, false}, {60, 56, 4, true}});
    ExpectFields<DeviceInfo>({{11, 10, 2, false}, // start year
                              {12, 10, 2, true},
                              {27, 24, 4, false}, // model
                              {28, 24, 4, true},
                              {40, 32, 16, false}, // serial number
                              {48, 32, 16, true},
                              {51, 48, 4, false}});
    ExpectFields<StatisticsRecord72>({{18, 16, 4, false}, {21, 20, 1, true}});
}

// Over every stored size from empty to longer than the record: the reader returns the stored
// size, never touches what the stored size does not reach, takes only stored or default bytes,
// and takes everything once the size covers the whole record.
template <typename Record>
void ExpectEveryStoredSizeTolerated() {
    const Record source = Scrambled<Record>(11);
    const Bytes src = bytes_of(source);
    const Bytes def = bytes_of(Defaulted<Record>());
    for (size_t s = 4; s <= sizeof(Record) + 8; ++s) {
        SCOPED_TRACE(s);
        const ExactBuffer in(stored_record(source, s));
        Record r = Garbage<Record>();
        ASSERT_EQ(ReadRecord(r, in.span()), s);
        const Bytes got = bytes_of(r);
        EXPECT_EQ(get_u32_le(got, 0), sizeof(Record));
        for (size_t i = 4; i < got.size(); ++i) {
            if (i >= s)
                ASSERT_EQ(got[i], def[i]) << "byte " << i << " is past the stored record";
            else if (s >= sizeof(Record))
                ASSERT_EQ(got[i], src[i]) << "byte " << i << " of a complete record";
            else
                ASSERT_TRUE(got[i] == src[i] || got[i] == def[i]) << "byte " << i;
        }
    }
}

TEST(LeafRecord, EveryShorterOrLongerStoredSizeIsTolerated) {
    ExpectEveryStoredSizeTolerated<CanChannelSetup>();
    ExpectEveryStoredSizeTolerated<LinChannelSetup>();
    ExpectEveryStoredSizeTolerated<IdEntryTable>();
    ExpectEveryStoredSizeTolerated<ConditionBody>();
    ExpectEveryStoredSizeTolerated<ReservedConditionRecord>();
    ExpectEveryStoredSizeTolerated<MiscOptions>();
    ExpectEveryStoredSizeTolerated<LinSchedule>();
    ExpectEveryStoredSizeTolerated<DeviceInfo>();
    ExpectEveryStoredSizeTolerated<StatisticsRecord56>();
}

TEST(LeafRecord, SizesOutOfRangeFailAndLeaveTheDefaults) {
    const Bytes full = bytes_of(Scrambled<LinChannelSetup>());
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"no bytes", {}},
        {"three bytes", {0x20, 0x01, 0}},
        {"size 0",
         [&] {
             Bytes b = full;
             set_u32_le(b, 0, 0);
             return b;
         }()},
        {"size 3",
         [&] {
             Bytes b = full;
             set_u32_le(b, 0, 3);
             return b;
         }()},
        {"size beyond the bytes",
         [&] {
             Bytes b = full;
             set_u32_le(b, 0, 289);
             return b;
         }()},
        {"size 0xFFFFFFFF",
         [&] {
             Bytes b = full;
             set_u32_le(b, 0, 0xFFFFFFFFu);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ExactBuffer in(c.bytes);
        LinChannelSetup r = Garbage<LinChannelSetup>();
        EXPECT_EQ(ReadRecord(r, in.span()), 0u);
        EXPECT_EQ(bytes_of(r), bytes_of(Defaulted<LinChannelSetup>()));
    }
}

TEST(LeafRecord, AnEmptyRecordStoredLongerIsSkippedAsAWhole) {
    const ExactBuffer in(Bytes{12, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    EmptyRecord e{};
    EXPECT_EQ(ReadRecord(e, in.span()), 12u);
    EXPECT_EQ(e.size, 4u);
}

// Containers ---------------------------------------------------------------------------------

TEST(Container, TheChildCountIsClampedToTheChildrenKnown) {
    const CanChannelSetup a = Scrambled<CanChannelSetup>(1);
    const CanChannelSetup b = Scrambled<CanChannelSetup>(2);
    const CanChannelSetup def = Defaulted<CanChannelSetup>();
    const Bytes extra = stored_record(Scrambled<CanChannelSetup>(3), 40);
    const struct {
        uint8_t count;
        bool third; // a further child after the two known ones
        const CanChannelSetup& want1;
        const CanChannelSetup& want2;
    } cases[] = {{0, false, def, def},
                 {1, false, a, def},
                 {2, false, a, b},
                 {3, true, a, b},
                 {255, true, a, b}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.count));
        const Bytes stored = c.third ? container(c.count, {bytes_of(a), bytes_of(b), extra})
                                     : container(c.count, {bytes_of(a), bytes_of(b)});
        const ExactBuffer in(stored);
        CanContainer r = Garbage<CanContainer>();
        EXPECT_EQ(ReadRecord(r, in.span()), stored.size());
        EXPECT_EQ(bytes_of(r.channel[0]), bytes_of(c.want1));
        EXPECT_EQ(bytes_of(r.channel[1]), bytes_of(c.want2));
        EXPECT_EQ(r.header.size, 600u);
        EXPECT_EQ(r.header.count7, 2) << "the container holds both children";
    }
}

TEST(Container, ChildrenAreFoundByTheirStoredSizes) {
    // An older (shorter) first child and a newer (longer) second child.
    const LinChannelSetup a = Scrambled<LinChannelSetup>(4);
    const LinChannelSetup b = Scrambled<LinChannelSetup>(5);
    const Bytes stored = container(2, {stored_record(a, 100), stored_record(b, 300)});
    const ExactBuffer in(stored);
    LinContainer r = Garbage<LinContainer>();
    ASSERT_EQ(ReadRecord(r, in.span()), 8u + 100 + 300);
    EXPECT_EQ(Field(r.channel[0], 4, 96), Field(a, 4, 96));
    EXPECT_EQ(Field(r.channel[0], 100, 188), Field(Defaulted<LinChannelSetup>(), 100, 188));
    EXPECT_EQ(Field(r.channel[1], 4, 284), Field(b, 4, 284));
}

TEST(Container, ShortContainersAndFailingChildren) {
    const Bytes a = bytes_of(Scrambled<CanChannelSetup>(1));
    const Bytes b = bytes_of(Scrambled<CanChannelSetup>(2));
    const Bytes good = container(2, {a, b});
    auto withSize = [](Bytes bytes, uint32_t size) {
        set_u32_le(bytes, 0, size);
        return bytes;
    };
    const struct {
        const char* what;
        Bytes bytes;
        size_t want;
    } cases[] = {
        {"size 4: defaults only", withSize(good, 4), 4},
        {"size 7: defaults only", withSize(good, 7), 7},
        {"size 3", withSize(good, 3), 0},
        {"size beyond the bytes", withSize(good, static_cast<uint32_t>(good.size() + 1)), 0},
        // The second child's size reaches past the container although the bytes go on.
        {"child beyond the container", withSize(good, 8 + 296 + 200), 0},
        {"count 2 with one child inside", withSize(good, 8 + 296), 0},
        {"child of size 2", container(2, {a, withSize(b, 2)}), 0},
        {"only the header with count 1", container(1, {}), 0},
        {"only the header with count 0", container(0, {}), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ExactBuffer in(c.bytes);
        CanContainer r = Garbage<CanContainer>();
        EXPECT_EQ(ReadRecord(r, in.span()), c.want);
        if (c.want != 0) {
            EXPECT_EQ(bytes_of(r), bytes_of(Defaulted<CanContainer>()));
        }
    }
}

TEST(Container, TheAnalogRecordOfSizeSixKeepsItsDefaultInterval) {
    AnalogParams analog = Defaulted<AnalogParams>();
    analog.intervalChoice = 3;
    const Bytes empty{4, 0, 0, 0};
    const struct {
        size_t s;
        uint8_t want;
    } cases[] = {{6, 9}, {7, 3}, {8, 3}, {12, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        const Bytes stored = container(3, {empty, empty, stored_record(analog, c.s)});
        const ExactBuffer in(stored);
        FunctionParams r = Garbage<FunctionParams>();
        ASSERT_EQ(ReadRecord(r, in.span()), 16 + c.s);
        EXPECT_EQ(r.analog.intervalChoice, c.want);
        EXPECT_EQ(r.analog.size, 8u);
    }
}

TEST(Container, NestedChannelSetupAndProtocolContainer) {
    const SetupMain m = scrambled_setup_main(21);
    {
        const ExactBuffer in(bytes_of(m.channels));
        ChannelSetup r = Garbage<ChannelSetup>();
        EXPECT_EQ(ReadRecord(r, in.span()), 1192u);
        EXPECT_EQ(bytes_of(r), bytes_of(m.channels));
    }
    {
        // Count 1 of the outer container: the LIN container keeps its defaults.
        Bytes b = bytes_of(m.channels);
        set_u8(b, 7, 1);
        const ExactBuffer in(b);
        ChannelSetup r = Garbage<ChannelSetup>();
        EXPECT_EQ(ReadRecord(r, in.span()), 1192u);
        EXPECT_EQ(bytes_of(r.can), bytes_of(m.channels.can));
        EXPECT_EQ(bytes_of(r.lin), bytes_of(Defaulted<LinContainer>()));
    }
    for (uint8_t count : {0, 1, 2}) {
        SCOPED_TRACE(static_cast<int>(count));
        Bytes b = bytes_of(m.protocol);
        set_u8(b, 7, count);
        const ExactBuffer in(b);
        ProtocolContainer r = Garbage<ProtocolContainer>();
        EXPECT_EQ(ReadRecord(r, in.span()), 24u);
        EXPECT_EQ(bytes_of(r.protocol),
                  bytes_of(count == 0 ? Defaulted<ProtocolSelect>() : m.protocol.protocol));
    }
}

// The trigger container ----------------------------------------------------------------------

struct TriggerParts {
    TriggerCondition conditions[8];
    CounterRecord counters[4];
    ValueRecord values[4];
};

TriggerParts ScrambledTriggerParts() {
    const SetupMain m = scrambled_setup_main(31);
    TriggerParts p;
    std::memcpy(&p.conditions, &m.trigger.conditions, sizeof p.conditions);
    std::memcpy(&p.counters, &m.trigger.counters, sizeof p.counters);
    std::memcpy(&p.values, &m.trigger.values, sizeof p.values);
    return p;
}

// Stored lists: the first nc conditions (then the further ones given), counters and values.
Bytes TriggerBytes(const TriggerParts& p, uint8_t c5, uint8_t c6, uint8_t c7, int nc, int nk,
                   int nv, const Bytes& extraCondition = {}, const Bytes& extraCounter = {},
                   const Bytes& extraValue = {}) {
    Bytes body;
    for (int i = 0; i < nc; ++i)
        append(body, bytes_of(p.conditions[i]));
    append(body, extraCondition);
    for (int i = 0; i < nk; ++i)
        append(body, bytes_of(p.counters[i]));
    append(body, extraCounter);
    for (int i = 0; i < nv; ++i)
        append(body, bytes_of(p.values[i]));
    append(body, extraValue);
    append(body, Bytes{4, 0, 0, 0}); // the closing record
    return container(c5, c6, c7, {body});
}

void ExpectTrigger(const TriggerSetup& r, const TriggerParts& p, int nc, int nk, int nv) {
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bytes_of(r.conditions[i]),
                  bytes_of(i < nc ? p.conditions[i] : Defaulted<TriggerCondition>()))
            << "condition " << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bytes_of(r.counters[i]),
                  bytes_of(i < nk ? p.counters[i] : Defaulted<CounterRecord>()))
            << "counter " << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bytes_of(r.values[i]), bytes_of(i < nv ? p.values[i] : Defaulted<ValueRecord>()))
            << "value " << i;
}

TEST(TriggerContainer, ChildrenBeyondTheKnownNumberAreSkippedBySize) {
    const TriggerParts p = ScrambledTriggerParts();
    // A ninth condition, a fifth counter and a fifth and sixth value of their own sizes.
    const Bytes ninth = stored_record(Defaulted<TriggerCondition>(), 60, 0x77);
    const Bytes fifth = stored_record(Defaulted<CounterRecord>(), 20, 0x66);
    Bytes values56 = stored_record(Defaulted<ValueRecord>(), 8, 0);
    append(values56, stored_record(Defaulted<ValueRecord>(), 4));
    const Bytes stored = TriggerBytes(p, 9, 5, 6, 8, 4, 4, ninth, fifth, values56);
    const ExactBuffer in(stored);
    TriggerSetup r = Garbage<TriggerSetup>();
    ASSERT_EQ(ReadRecord(r, in.span()), stored.size());
    ExpectTrigger(r, p, 8, 4, 4);
    EXPECT_EQ(r.header.count5, 8);
    EXPECT_EQ(r.closing.size, 4u);
}

TEST(TriggerContainer, FewerChildrenLeaveTheRestAtTheirDefaults) {
    const TriggerParts p = ScrambledTriggerParts();
    const struct {
        int nc, nk, nv;
    } cases[] = {{0, 0, 0}, {2, 1, 0}, {8, 0, 3}, {1, 4, 4}, {8, 4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nc << " " << c.nk << " " << c.nv);
        const Bytes stored = TriggerBytes(p, static_cast<uint8_t>(c.nc), static_cast<uint8_t>(c.nk),
                                          static_cast<uint8_t>(c.nv), c.nc, c.nk, c.nv);
        const ExactBuffer in(stored);
        TriggerSetup r = Garbage<TriggerSetup>();
        ASSERT_EQ(ReadRecord(r, in.span()), stored.size());
        ExpectTrigger(r, p, c.nc, c.nk, c.nv);
    }
}

TEST(TriggerContainer, Rejections) {
    const TriggerParts p = ScrambledTriggerParts();
    const Bytes ninthOfSize3 = TriggerBytes(p, 9, 4, 4, 8, 4, 4, Bytes{3, 0, 0, 0});
    const Bytes tooLongNinth = [&] {
        // The ninth condition's size reaches past the container.
        Bytes b = TriggerBytes(p, 9, 0, 0, 8, 0, 0, Bytes{0x40, 0, 0, 0});
        return b;
    }();
    const Bytes badCounter = [&] {
        Bytes b = TriggerBytes(p, 8, 1, 0, 8, 1, 0);
        set_u32_le(b, 8 + 8 * 156, 2);
        return b;
    }();
    const Bytes badCondition = [&] {
        Bytes b = TriggerBytes(p, 8, 0, 0, 8, 0, 0);
        set_u32_le(b, 8 + 3 * 156, 0);
        return b;
    }();
    // Six values, four stored: the closing record is skipped as the fifth, the sixth has no bytes.
    const Bytes missingValue = TriggerBytes(p, 8, 4, 6, 8, 4, 4);
    // The container's size ends inside the fourth condition; the bytes go on.
    const Bytes cutCondition = [&] {
        Bytes b = TriggerBytes(p, 8, 4, 4, 8, 4, 4);
        set_u32_le(b, 0, 8 + 3 * 156 + 50);
        return b;
    }();
    const struct {
        const char* what;
        const Bytes& bytes;
    } cases[] = {{"ninth condition of size 3", ninthOfSize3},
                 {"ninth condition beyond the container", tooLongNinth},
                 {"counter of size 2", badCounter},
                 {"condition of size 0", badCondition},
                 {"a sixth value without its bytes", missingValue},
                 {"a condition beyond the container's size", cutCondition}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ExactBuffer in(c.bytes);
        TriggerSetup r = Garbage<TriggerSetup>();
        EXPECT_EQ(ReadRecord(r, in.span()), 0u);
    }
    for (uint32_t s : {4u, 7u}) {
        Bytes b = TriggerBytes(p, 8, 4, 4, 8, 4, 4);
        set_u32_le(b, 0, s);
        const ExactBuffer in(b);
        TriggerSetup r = Garbage<TriggerSetup>();
        EXPECT_EQ(ReadRecord(r, in.span()), s);
        EXPECT_EQ(bytes_of(r), bytes_of(Defaulted<TriggerSetup>())) << s;
    }
}

TEST(TriggerCondition, StoredSizesAndTheTwoBodies) {
    TriggerCondition src = ScrambledTriggerParts().conditions[0];
    src.enabled = 1;
    const TriggerCondition def = Defaulted<TriggerCondition>();
    const Bytes full = bytes_of(src);
    auto WithSize = [](Bytes b, uint32_t s) {
        set_u32_le(b, 0, s);
        return b;
    };
    auto cut = [&](size_t s) {
        Bytes b(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(std::min(s, full.size())));
        b.resize(s, 0xEE);
        set_u32_le(b, 0, static_cast<uint32_t>(s));
        return b;
    };
    enum Want { None, Enabled, Condition, Both };
    const struct {
        const char* what;
        Bytes bytes;
        size_t consumed;
        Want want;
    } cases[] = {
        {"size 4", cut(4), 4, None},
        {"size 5", cut(5), 5, Enabled},
        {"size 7", cut(7), 7, Enabled},
        {"size 8: the condition body has no bytes", cut(8), 0, None},
        {"condition body only", cut(132), 132, Condition},
        {"three bytes after the condition body", cut(135), 135, Condition},
        {"full", cut(156), 156, Both},
        {"longer: excess after the action", cut(170), 170, Both},
        {"action body beyond the record", cut(150), 0, None},
        {"action body beyond the record, its bytes after it", WithSize(full, 150), 0, None},
        {"condition body beyond the record, its bytes after it", WithSize(full, 100), 0, None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ExactBuffer in(c.bytes);
        TriggerCondition r = Garbage<TriggerCondition>();
        ASSERT_EQ(ReadRecord(r, in.span()), c.consumed);
        if (c.consumed == 0) continue;
        EXPECT_EQ(r.size, 156u);
        EXPECT_EQ(r.enabled, c.want >= Enabled ? 1 : 0);
        EXPECT_EQ(bytes_of(r.condition),
                  bytes_of(c.want >= Condition ? src.condition : def.condition));
        EXPECT_EQ(bytes_of(r.action), bytes_of(c.want == Both ? src.action : def.action));
    }
}

TEST(TriggerCondition, TheActionBodyFollowsALongerConditionBody) {
    TriggerCondition src = ScrambledTriggerParts().conditions[1];
    Bytes b(BytesOf(src), BytesOf(src) + 8);
    append(b, stored_record(src.condition, 130, 0x11));
    append(b, stored_record(src.action, 12));
    set_u32_le(b, 0, static_cast<uint32_t>(b.size()));
    const ExactBuffer in(b);
    TriggerCondition r = Garbage<TriggerCondition>();
    ASSERT_EQ(ReadRecord(r, in.span()), b.size());
    EXPECT_EQ(bytes_of(r.condition), bytes_of(src.condition));
    EXPECT_EQ(Field(r.action, 4, 8), Field(src.action, 4, 8)) << "kind .. word10";
    EXPECT_EQ(Field(r.action, 12, 12), Field(Defaulted<ActionBody>(), 12, 12));
}

// Frame-table entries: a head copied field by field, then a nested variation record ---------

// An entry with a non-default head and variation record (whose size stays its own).
template <typename Entry>
Entry ScrambledEntry(size_t head, uint32_t seed = 41) {
    Entry e = Defaulted<Entry>();
    scramble(e, seed, 4, head);
    scramble(e.variation, seed + 1);
    return e;
}

template <typename Entry>
void ExpectHeadAndVariation(size_t head) {
    const Entry src = ScrambledEntry<Entry>(head);
    const Entry def = Defaulted<Entry>();
    const size_t vsize = sizeof src.variation;
    auto stored = [&](size_t s, size_t nestedSize) {
        Bytes b = stored_record(src, s);
        if (s >= head + 4) {
            b.resize(head);
            append(b, stored_record(src.variation, nestedSize));
            b.resize(s, 0xEE);
            set_u32_le(b, 0, static_cast<uint32_t>(s));
        }
        return b;
    };
    enum Want { HeadPart, Head, HeadAndVariation };
    const struct {
        size_t s, nested;
        size_t consumed;
        Want want;
    } cases[] = {
        {head - 1, 0, head - 1, HeadPart},
        {head, 0, head, Head},
        {head + 3, 0, head + 3, Head},
        {head + 4, 4, head + 4, Head}, // an empty variation record
        {head + 4, vsize, 0, Head},    // its size reaches past the entry
        {head + vsize, vsize, head + vsize, HeadAndVariation},
        {head + vsize + 16, vsize + 16, head + vsize + 16, HeadAndVariation},
        {head + vsize + 16, vsize, head + vsize + 16, HeadAndVariation},
    };
    {
        // The entry's size ends inside its variation record; the bytes go on.
        Bytes b = bytes_of(src);
        set_u32_le(b, 0, static_cast<uint32_t>(head + 4));
        const ExactBuffer in(b);
        Entry r;
        EXPECT_EQ(ReadRecord(r, in.span()), 0u) << "variation beyond the entry's size";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.s << ", nested " << c.nested);
        const ExactBuffer in(stored(c.s, c.nested));
        Entry r = Garbage<Entry>();
        ASSERT_EQ(ReadRecord(r, in.span()), c.consumed);
        if (c.consumed == 0) continue;
        EXPECT_EQ(r.size, sizeof(Entry));
        if (c.want == HeadPart) {
            // The head ends in single data or reserved bytes: all but the last are stored.
            EXPECT_EQ(Field(r, 4, head - 5), Field(src, 4, head - 5));
            EXPECT_EQ(u8_at(r, head - 1), u8_at(def, head - 1));
        } else {
            EXPECT_EQ(Field(r, 4, head - 4), Field(src, 4, head - 4));
        }
        EXPECT_EQ(bytes_of(r.variation),
                  bytes_of(c.want == HeadAndVariation ? src.variation : def.variation));
    }
}

TEST(FrameEntry, CanFrameEntryHeadAndDataVariation) {
    ExpectHeadAndVariation<CanFrameEntry>(32);
    // The standard ID (+16, 2 bytes) is taken only whole.
    const CanFrameEntry src = ScrambledEntry<CanFrameEntry>(32);
    const ExactBuffer in(stored_record(src, 17));
    CanFrameEntry r = Garbage<CanFrameEntry>();
    ASSERT_EQ(ReadRecord(r, in.span()), 17u);
    EXPECT_EQ(r.extendedId, src.extendedId);
    EXPECT_EQ(r.standardId, 0u);
    EXPECT_EQ(r.frameType, 0u);
}

TEST(FrameEntry, CanFrameStepHeadAndStepVariation) {
    ExpectHeadAndVariation<CanFrameStep>(40);
}

TEST(FrameEntry, LinFrameEntryHeadAndDataVariation) {
    ExpectHeadAndVariation<LinFrameEntry>(24);
}

// No reader looks past the bytes it is given -------------------------------------------------

// Every prefix of a valid stored record, as given and with its size cut to the prefix: the
// reader takes at most the prefix (the buffer ends where the allocation ends).
template <typename Record>
void ExpectPrefixesInBounds(const Bytes& valid) {
    for (size_t n = 0; n <= valid.size(); ++n) {
        SCOPED_TRACE(n);
        {
            const ExactBuffer in(valid, n);
            Record r;
            const size_t c = ReadRecord(r, in.span());
            ASSERT_EQ(c, n == valid.size() ? valid.size() : 0u);
        }
        if (n >= 4) {
            Bytes cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n));
            set_u32_le(cut, 0, static_cast<uint32_t>(n));
            const ExactBuffer in(cut);
            Record r;
            const size_t c = ReadRecord(r, in.span());
            ASSERT_TRUE(c == 0 || c == n) << c;
        }
    }
}

TEST(RecordBounds, EveryPrefixOfEveryKindOfRecord) {
    const SetupMain m = scrambled_setup_main(51);
    ExpectPrefixesInBounds<ChannelSetup>(bytes_of(m.channels));
    ExpectPrefixesInBounds<FunctionParams>(bytes_of(m.functionParams));
    ExpectPrefixesInBounds<TriggerSetup>(bytes_of(m.trigger));
    ExpectPrefixesInBounds<TriggerCondition>(bytes_of(m.trigger.conditions[0]));
    ExpectPrefixesInBounds<ProtocolContainer>(bytes_of(m.protocol));
    ExpectPrefixesInBounds<IdEntryTable>(bytes_of(m.idEntries));
    ExpectPrefixesInBounds<CanFrameEntry>(bytes_of(ScrambledEntry<CanFrameEntry>(32)));
    ExpectPrefixesInBounds<CanFrameStep>(bytes_of(ScrambledEntry<CanFrameStep>(40)));
    ExpectPrefixesInBounds<LinFrameEntry>(bytes_of(ScrambledEntry<LinFrameEntry>(24)));
    ExpectPrefixesInBounds<DeviceInfo>(bytes_of(Scrambled<DeviceInfo>()));
}

} // namespace
} // namespace quibran
