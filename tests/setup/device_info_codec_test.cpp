// Device information blocks: the full decoder, the capture reader's extractor and the block
// built from a main setup. Offsets in expectations are those of the block body.
#include "setup/device_info_codec.h"

#include "setup/setup_defaults.h"
#include "support/setup_builder.h"

#include <gtest/gtest.h>

namespace quibran {
namespace {

using namespace test;

Bytes Range(const Bytes& b, size_t from, size_t to) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(to));
}

template <typename Record>
Bytes Range(const Record& r, size_t from, size_t to) {
    return Bytes(BytesOf(r) + from, BytesOf(r) + to);
}

// A block from a setup whose every value differs from its default, as the parts it is
// stored in.
DinfParts Parts(uint8_t function = kFunctionOnline, uint8_t configuration = 9, uint8_t kind = 32,
                uint32_t seed = 5) {
    return DinfParts(scrambled_device_info(seed, function, configuration, kind));
}

struct Decoded {
    size_t consumed;
    DeviceInfoBlock block;
};

Decoded Decode(const Bytes& body) {
    const ExactBuffer in(body);
    Decoded d{};
    std::memset(&d.block, 0x5A, sizeof d.block);
    d.consumed = DecodeDeviceInfoBody(d.block, in.span());
    return d;
}

struct Extracted {
    bool ok;
    DeviceInfoBlock block;
};

Extracted Extract(const Bytes& body) {
    const ExactBuffer in(body);
    Extracted e{};
    SetCursorDefaults(e.block);
    e.ok = ExtractCaptureDeviceInfo(e.block, in.span());
    return e;
}

DeviceInfoBlock CursorDefaults() {
    DeviceInfoBlock d;
    SetCursorDefaults(d);
    return d;
}

// The channel records' bytes after their sizes: CAN 1 and 2, LIN 1 and 2.
std::vector<Bytes> ChannelPayloads(const DeviceInfoBlock& d) {
    const Bytes b = bytes_of(d);
    return {Range(b, 276, 568), Range(b, 572, 864), Range(b, 876, 1160), Range(b, 1164, 1448)};
}

// The trigger state's values, as the extractor takes them (payloads, not record sizes): +4,
// +8, then per counter its u32, preset and mode, then per value its u32 and value.
std::vector<uint32_t> TriggerStateFields(const DeviceInfoBlock& d) {
    const TriggerStateRecord& t = d.triggerState;
    std::vector<uint32_t> f{t.value4, t.value8};
    for (const auto& c : t.counters)
        f.insert(f.end(), {c.value, c.counter.preset, c.counter.mode});
    for (const auto& v : t.values)
        f.insert(f.end(), {v.value, v.record.value});
    return f;
}

// The full decoder -------------------------------------------------------------------------

TEST(DeviceInfoDecode, ChannelRecordsOnlyForConfiguration9) {
    const std::vector<Bytes> zero{Bytes(292, 0), Bytes(292, 0), Bytes(284, 0), Bytes(284, 0)};
    for (uint8_t configuration : {9, 7, 0, 8, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(configuration));
        DinfParts p = Parts(kFunctionOnline, 9);
        const DeviceInfoBlock stored = scrambled_device_info(5, kFunctionOnline, 9);
        set_u8(p.functionSelect, 5, configuration);
        const Decoded d = Decode(p.body());
        ASSERT_EQ(d.consumed, 1752u);
        EXPECT_EQ(ChannelPayloads(d.block), configuration == 9 ? ChannelPayloads(stored) : zero);
        // The parts after the channel part are found by its size.
        EXPECT_EQ(bytes_of(d.block.setup.protocol), bytes_of(stored.setup.protocol));
        EXPECT_EQ(bytes_of(d.block.device), bytes_of(stored.device));
    }
}

TEST(DeviceInfoDecode, ProtocolsOnlyForInformationKinds32And33) {
    for (uint8_t kind : {32, 33, 0, 1, 31, 34, 255}) {
        SCOPED_TRACE(static_cast<int>(kind));
        DinfParts p = Parts();
        p.kind = kind;
        set_u8(p.protocolPart, 8, kProtocolLin); // channel 1
        set_u8(p.protocolPart, 9, kProtocolLin); // channel 2
        set_u8(p.protocolPart, 16, 1);           // current channel
        const Decoded d = Decode(p.body());
        ASSERT_EQ(d.consumed, 1752u);
        EXPECT_EQ(d.block.setup.informationKind, kind);
        const bool taken = kind == 32 || kind == 33;
        EXPECT_EQ(d.block.setup.protocol.protocol.protocol[0], taken ? 2 : 0);
        EXPECT_EQ(d.block.setup.protocol.protocol.protocol[1], taken ? 2 : 0);
        EXPECT_EQ(d.block.setup.protocol.protocol.currentChannel, taken ? 1 : 0);
    }
}

TEST(DeviceInfoDecode, TheFunctionParameterRecordFollowsTheFunction) {
    const Bytes analog8{12, 0, 0, 0, 8, 0, 0, 0, 0, 0, 3, 0};
    const Bytes analog6{12, 0, 0, 0, 6, 0, 0, 0, 0, 0, 3, 0};
    const Bytes broken{12, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0}; // a record of size 3
    const struct {
        uint8_t function;
        const Bytes& part;
        size_t consumed;
        uint32_t size;
        uint8_t interval;
    } cases[] = {
        {kFunctionAnalog, analog8, 1752, 8, 3},
        {kFunctionAnalog, analog6, 1752, 8, 9},
        {kFunctionOnline, analog8, 1752, 4, 0},
        {kFunctionManual, analog8, 1752, 4, 0},
        {1, analog8, 1752, 4, 0},
        {0xFF, analog8, 1752, 4, 0},
        // The record is decoded, and so can fail, only for the three functions.
        {kFunctionOnline, broken, 0, 0, 0},
        {kFunctionManual, broken, 0, 0, 0},
        {kFunctionAnalog, broken, 0, 0, 0},
        {1, broken, 1752, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.function) << " " << int(c.part[4]));
        DinfParts p = Parts();
        set_u8(p.functionSelect, 4, c.function);
        p.paramPart = c.part;
        const Decoded d = Decode(p.body());
        ASSERT_EQ(d.consumed, c.consumed);
        if (c.consumed == 0) continue;
        EXPECT_EQ(d.block.setup.functionParams.record.size, c.size);
        EXPECT_EQ(d.block.setup.functionParams.record.intervalChoice, c.interval);
    }
}

TEST(DeviceInfoDecode, TheRecordAt68IsReadForOnlineAndManualOnly) {
    const struct {
        uint8_t function;
        uint32_t storedSize; // of the +68 record
        size_t consumed;
    } cases[] = {{kFunctionOnline, 4, 1752}, {kFunctionManual, 4, 1752},
                 {kFunctionOnline, 3, 0},    {kFunctionManual, 9, 0},
                 {kFunctionAnalog, 3, 1752}, {kFunctionAnalog, 8, 1752}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.function) << " " << c.storedSize);
        DinfParts p = Parts(c.function);
        const Bytes analog{8, 0, 0, 0, 0, 0, 7, 0};
        std::copy(analog.begin(), analog.end(), p.triggerState.begin() + 68);
        set_u32_le(p.triggerState, 68, c.storedSize);
        const Decoded d = Decode(p.body());
        EXPECT_EQ(d.consumed, c.consumed);
        if (c.consumed != 0) {
            EXPECT_EQ(bytes_of(d.block.triggerState.functionRecord),
                      (Bytes{4, 0, 0, 0, 0, 0, 0, 0}))
                << "the ANALOG record is not read; an empty record is taken as empty";
        }
    }
}

TEST(DeviceInfoDecode, AShortSetupCopyTakesWhatItCoversAndTheLaterRecordsAreStillRead) {
    const DeviceInfoBlock stored = scrambled_device_info(5, kFunctionOnline, 9, 33);
    const struct {
        size_t size;
        bool kind;
        bool functionSelect;
    } cases[] = {{4, false, false}, {6, false, false}, {7, true, false},
                 {11, true, false}, {16, true, true},  {19, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        DinfParts p(stored);
        Bytes copy = p.setupCopy();
        copy.resize(c.size);
        set_u32_le(copy, 0, static_cast<uint32_t>(c.size));
        Bytes body{0, 0, 0, 0};
        append(body, copy);
        for (const Bytes* part :
             {&p.triggerState, &p.device, &p.record12, &p.record72, &p.record56})
            append(body, *part);
        set_u32_le(body, 0, static_cast<uint32_t>(body.size()));
        const Decoded d = Decode(body);
        ASSERT_EQ(d.consumed, body.size());
        EXPECT_EQ(d.block.setup.informationKind, c.kind ? 33 : 0);
        EXPECT_EQ(
            bytes_of(d.block.setup.functionSelect),
            bytes_of(c.functionSelect ? stored.setup.functionSelect : Defaulted<FunctionSelect>()));
        EXPECT_EQ(bytes_of(d.block.setup.idEntries), bytes_of(Defaulted<IdEntryTable>()));
        EXPECT_EQ(Range(d.block, 1484, 1552), Range(stored, 1484, 1552)) << "trigger state";
        EXPECT_EQ(Range(d.block, 1560, 1752), Range(stored, 1560, 1752)) << "later records";
    }
}

TEST(DeviceInfoDecode, AShorterTriggerStateTakesWhatItCovers) {
    const DeviceInfoBlock stored = scrambled_device_info(17, kFunctionOnline, 9);
    const Bytes def = bytes_of(Defaulted<DeviceInfoBlock>());
    const struct {
        size_t size;  // stored size of the trigger state record
        size_t taken; // bytes of it taken; 0: the block is rejected
    } cases[] = {
        {4, 4},
        {8, 8},
        {11, 8},
        {12, 12},
        {15, 12},
        {16, 16},
        {19, 16},
        {28, 28},
        {32, 32},
        {44, 44},
        {48, 48},
        {50, 48},
        {56, 56},
        {60, 60},
        {68, 68},
        {70, 68},
        {72, 72},
        {76, 76},
        {20, 0}, // counter record 1 is there (more than 3
                 // bytes) but cut
        {54, 0}, // value record 1 cut
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The trigger state is the last record, ending where the buffer ends.
        DinfParts p(stored);
        p.triggerState.resize(c.size);
        set_u32_le(p.triggerState, 0, static_cast<uint32_t>(c.size));
        p.device.clear();
        p.record12.clear();
        p.record72.clear();
        p.record56.clear();
        const Bytes body = p.body();
        const Decoded d = Decode(body);
        ASSERT_EQ(d.consumed, c.taken ? body.size() : 0u);
        if (c.taken == 0) continue;
        const Bytes got = bytes_of(d.block);
        const size_t end = 1484 + c.taken;
        EXPECT_EQ(Range(got, 1488, end), Range(bytes_of(stored), 1488, end));
        EXPECT_EQ(Range(got, end, 1752), Range(def, end, 1752));
    }
}

TEST(DeviceInfoDecode, ABodyThatEndsEarlyLeavesTheLaterRecordsAtTheirDefaults) {
    const DeviceInfoBlock stored = scrambled_device_info(6, kFunctionManual, 9);
    const Bytes full = bytes_of(stored);
    const Bytes def = bytes_of(Defaulted<DeviceInfoBlock>());
    for (size_t end : {1484u, 1487u, 1560u, 1563u, 1612u, 1624u, 1696u, 1752u}) {
        SCOPED_TRACE(end);
        Bytes body = Range(full, 0, end);
        set_u32_le(body, 0, static_cast<uint32_t>(end));
        const Decoded d = Decode(body);
        ASSERT_EQ(d.consumed, end);
        const Bytes got = bytes_of(d.block);
        const size_t read = end == 1487 ? 1484 : end == 1563 ? 1560 : end;
        EXPECT_EQ(Range(got, 4, read), Range(full, 4, read));
        EXPECT_EQ(Range(got, read, 1752), Range(def, read, 1752));
    }
    // A setup copy whose parts end after the ID entry table: the rest of it keeps defaults.
    DinfParts p(stored);
    p.channelPart.clear();
    p.paramPart.clear();
    p.empty.clear();
    p.protocolPart.clear();
    const Decoded d = Decode(p.body());
    ASSERT_EQ(d.consumed, 4u + 256 + 192 + 76);
    EXPECT_EQ(bytes_of(d.block.setup.idEntries), bytes_of(stored.setup.idEntries));
    EXPECT_EQ(Range(d.block, 260, 1484), Range(Defaulted<DeviceInfoBlock>(), 260, 1484));
    EXPECT_EQ(bytes_of(d.block.device), bytes_of(stored.device));
}

TEST(DeviceInfoDecode, RejectedBlocks) {
    const DinfParts good = Parts();
    auto with = [&](auto change) {
        DinfParts p = good;
        change(p);
        return p.body();
    };
    const Bytes body = good.body();
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"seven bytes", Bytes{7, 0, 0, 0, 3, 0, 0}},
        {"size 3",
         [&] {
             Bytes b = body;
             set_u32_le(b, 0, 3);
             return b;
         }()},
        {"size beyond the bytes",
         [&] {
             Bytes b = body;
             set_u32_le(b, 0, 1753);
             return b;
         }()},
        {"setup copy beyond the body",
         [&] {
             Bytes b = body;
             set_u32_le(b, 4, 1749);
             return b;
         }()},
        {"setup copy of size 3",
         [&] {
             Bytes b = body;
             set_u32_le(b, 4, 3);
             return b;
         }()},
        {"function select of size 2",
         with([](DinfParts& p) { set_u32_le(p.functionSelect, 0, 2); })},
        {"ID entry table of size 0", with([](DinfParts& p) { set_u32_le(p.idEntries, 0, 0); })},
        {"channel part beyond the setup copy",
         with([](DinfParts& p) { set_u32_le(p.channelPart, 0, 1480 - 256 + 1); })},
        {"CAN container of size 2", with([](DinfParts& p) { set_u32_le(p.channelPart, 4, 2); })},
        {"ANALOG record beyond its part", with([](DinfParts& p) {
             set_u8(p.functionSelect, 4, kFunctionAnalog);
             set_u32_le(p.paramPart, 4, 9);
         })},
        {"empty record of size 1", with([](DinfParts& p) { set_u32_le(p.empty, 0, 1); })},
        {"protocol record of size 3", with([](DinfParts& p) { set_u32_le(p.protocolPart, 4, 3); })},
        {"trigger state beyond the body",
         with([](DinfParts& p) { set_u32_le(p.triggerState, 0, 77 + 192); })},
        {"counter record of size 2", with([](DinfParts& p) { set_u32_le(p.triggerState, 16, 2); })},
        {"value record of size 0", with([](DinfParts& p) { set_u32_le(p.triggerState, 60, 0); })},
        {"device record of size 3", with([](DinfParts& p) { set_u32_le(p.device, 0, 3); })},
        {"last record beyond the body", with([](DinfParts& p) { set_u32_le(p.record56, 0, 57); })},
        {"device record beyond the body's size, its bytes after it",
         [&] {
             Bytes b = body;
             set_u32_le(b, 0, 1580);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decode(c.bytes).consumed, 0u);
    }
}

TEST(DeviceInfoDecode, OnlyTheCanContainerFailsTheChannelPartAndAProtocolPartNotReadCannotFail) {
    const DeviceInfoBlock stored = scrambled_device_info(7, kFunctionOnline, 9);
    {
        DinfParts p(stored);
        set_u32_le(p.channelPart, 604, 2); // the LIN container
        const Decoded d = Decode(p.body());
        EXPECT_EQ(d.consumed, 1752u);
        EXPECT_EQ(bytes_of(d.block.setup.channels.can), bytes_of(stored.setup.channels.can));
        EXPECT_EQ(bytes_of(d.block.setup.protocol), bytes_of(stored.setup.protocol));
    }
    {
        DinfParts p(stored);
        p.kind = 0;
        set_u32_le(p.protocolPart, 4, 3);
        EXPECT_EQ(Decode(p.body()).consumed, 1752u);
    }
}

TEST(DeviceInfoDecode, AFailingRecordLeavesWhatWasDecodedBeforeIt) {
    const DeviceInfoBlock stored = scrambled_device_info(8, kFunctionOnline, 9);
    DinfParts p(stored);
    set_u32_le(p.record12, 0, 2);
    const Decoded d = Decode(p.body());
    ASSERT_EQ(d.consumed, 0u);
    EXPECT_EQ(Range(d.block, 4, 1612), Range(stored, 4, 1612))
        << "the setup copy, trigger state and device record stay decoded";
    EXPECT_EQ(Range(d.block, 1612, 1752), Range(Defaulted<DeviceInfoBlock>(), 1612, 1752));
}

// The capture reader's extractor ------------------------------------------------------------

TEST(DeviceInfoExtract, Configuration7GivesTheCanRecordsAndTheFullDecoderNone) {
    const DeviceInfoBlock stored = scrambled_device_info(9, kFunctionOnline, 9);
    const std::vector<Bytes> want = ChannelPayloads(stored);
    const std::vector<Bytes> cursor = ChannelPayloads(CursorDefaults());
    for (uint8_t configuration : {7, 9}) {
        SCOPED_TRACE(static_cast<int>(configuration));
        DinfParts p(stored);
        set_u8(p.functionSelect, 5, configuration);
        const Extracted e = Extract(p.body());
        ASSERT_TRUE(e.ok);
        const std::vector<Bytes> got = ChannelPayloads(e.block);
        EXPECT_EQ(got[0], want[0]);
        EXPECT_EQ(got[1], want[1]);
        EXPECT_EQ(got[2], configuration == 9 ? want[2] : cursor[2]);
        EXPECT_EQ(got[3], configuration == 9 ? want[3] : cursor[3]);
        const std::vector<Bytes> decoded = ChannelPayloads(Decode(p.body()).block);
        EXPECT_EQ(decoded[0], configuration == 9 ? want[0] : Bytes(292, 0));
        EXPECT_EQ(decoded[2], configuration == 9 ? want[2] : Bytes(284, 0));
    }
}

TEST(DeviceInfoExtract, OnlyKnownFunctionsAndConfigurationsAreTaken) {
    const DeviceInfoBlock stored = scrambled_device_info(10, kFunctionOnline, 9);
    const struct {
        size_t size; // of the function select record
        uint8_t function, configuration;
        bool ok;
    } cases[] = {
        {8, 0, 9, true},     {8, 4, 7, true},    {8, 16, 9, true},      {8, 1, 9, false},
        {8, 0xFF, 9, false}, {8, 0, 8, false},   {8, 0, 0, false},      {8, 16, 0xFF, false},
        {6, 16, 3, false},   {5, 4, 0xEE, true}, {4, 0xEE, 0xEE, true}, {12, 4, 9, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.size << " " << int(c.function) << " " << int(c.configuration));
        DinfParts p(stored);
        p.functionSelect = stored_record(Defaulted<FunctionSelect>(), c.size, 0x21);
        if (c.size > 4) set_u8(p.functionSelect, 4, c.function);
        if (c.size > 5) set_u8(p.functionSelect, 5, c.configuration);
        const Extracted e = Extract(p.body());
        EXPECT_EQ(e.ok, c.ok);
        // The ID entry table after it is taken only when the function select was.
        EXPECT_EQ(bytes_of(e.block.setup.idEntries),
                  bytes_of(c.ok ? stored.setup.idEntries : CursorDefaults().setup.idEntries));
        if (c.ok && c.size > 4) {
            EXPECT_EQ(e.block.setup.functionSelect.function, c.function);
        }
        EXPECT_EQ(e.block.setup.informationKind, 32) << "the kind is taken first";
    }
}

TEST(DeviceInfoExtract, ProtocolsOnlyForInformationKinds32And33) {
    for (uint8_t kind : {32, 33, 0, 31, 34, 255}) {
        SCOPED_TRACE(static_cast<int>(kind));
        DinfParts p = Parts(kFunctionOnline, 9, kind);
        set_u8(p.protocolPart, 8, kProtocolLin);
        set_u8(p.protocolPart, 9, kProtocolCanHighSpeed);
        const Extracted e = Extract(p.body());
        ASSERT_TRUE(e.ok);
        const bool taken = kind == 32 || kind == 33;
        EXPECT_EQ(e.block.setup.protocol.protocol.protocol[0], taken ? 2 : 0);
        EXPECT_EQ(e.block.setup.protocol.protocol.protocol[1], taken ? 1 : 0);
    }
}

TEST(DeviceInfoExtract, FunctionRecordsAndTheTriggerState) {
    for (uint8_t function : {kFunctionOnline, kFunctionManual, kFunctionAnalog}) {
        SCOPED_TRACE(static_cast<int>(function));
        const DeviceInfoBlock stored = scrambled_device_info(11, function, 9);
        DinfParts p(stored);
        // 8-byte records in the parameter part and at +68 whatever the function: only ANALOG
        // takes their bytes.
        const Bytes analog{8, 0, 0, 0, 0x31, 0x32, 7, 0x34};
        std::copy(analog.begin(), analog.end(), p.triggerState.begin() + 68);
        std::copy(analog.begin(), analog.end(), p.paramPart.begin() + 4);
        const Extracted e = Extract(p.body());
        ASSERT_TRUE(e.ok);
        const bool isAnalog = function == kFunctionAnalog;
        EXPECT_EQ(Range(e.block, 1456, 1460), isAnalog ? Range(analog, 4, 8) : Bytes(4, 0))
            << "the parameter record's payload";
        EXPECT_EQ(TriggerStateFields(e.block), TriggerStateFields(stored))
            << "+4, +8, two counters and two values";
        EXPECT_EQ(Range(e.block, 1556, 1560), isAnalog ? Range(analog, 4, 8) : Bytes(4, 0));
        EXPECT_EQ(Range(e.block, 1560, 1752), Range(CursorDefaults(), 1560, 1752))
            << "the device record and the later records are not extracted";
    }
}

TEST(DeviceInfoExtract, SizesOutOfRangeFailAndAbsentPartsEndWithSuccess) {
    const DeviceInfoBlock stored = scrambled_device_info(12, kFunctionOnline, 9);
    const DinfParts good(stored);
    auto with = [&](auto change) {
        DinfParts p = good;
        change(p);
        return p.body();
    };
    const Bytes body = good.body();
    const struct {
        const char* what;
        Bytes bytes;
        bool ok;
    } cases[] = {
        {"seven bytes", Bytes{7, 0, 0, 0, 4, 0, 0}, false},
        {"setup copy of size 3",
         [&] {
             Bytes b = body;
             set_u32_le(b, 4, 3);
             return b;
         }(),
         false},
        {"setup copy beyond the body",
         [&] {
             Bytes b = body;
             set_u32_le(b, 4, 1749);
             return b;
         }(),
         false},
        {"setup copy ending after the ID entry table", with([](DinfParts& p) {
             p.channelPart.clear();
             p.paramPart.clear();
             p.empty.clear();
             p.protocolPart.clear();
         }),
         true},
        {"no trigger state", with([](DinfParts& p) {
             p.triggerState.clear();
             p.device.clear();
             p.record12.clear();
             p.record72.clear();
             p.record56.clear();
         }),
         true},
        {"ID entry table of size 2", with([](DinfParts& p) { set_u32_le(p.idEntries, 0, 2); }),
         false},
        {"channel part beyond the setup copy",
         with([](DinfParts& p) { set_u32_le(p.channelPart, 0, 1480 - 256 + 1); }), false},
        {"CAN container of size 2", with([](DinfParts& p) { set_u32_le(p.channelPart, 4, 2); }),
         false},
        {"LIN container beyond the channel part",
         with([](DinfParts& p) { set_u32_le(p.channelPart, 604, 585); }), false},
        {"parameter part of size 3", with([](DinfParts& p) { set_u32_le(p.paramPart, 0, 3); }),
         false},
        {"empty record of size 3", with([](DinfParts& p) { set_u32_le(p.empty, 0, 3); }), false},
        {"protocol part beyond the setup copy",
         with([](DinfParts& p) { set_u32_le(p.protocolPart, 0, 21); }), false},
        {"trigger state beyond the body",
         with([](DinfParts& p) { set_u32_le(p.triggerState, 0, 76 + 192 + 1); }), false},
        {"counter record of size 2", with([](DinfParts& p) { set_u32_le(p.triggerState, 32, 2); }),
         false},
        {"device record of size 3 (not extracted)",
         with([](DinfParts& p) { set_u32_le(p.device, 0, 3); }), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Extract(c.bytes).ok, c.ok);
    }
}

TEST(DeviceInfoExtract, LongerAndShorterRecordsAreStepOverByTheirSizes) {
    const DeviceInfoBlock stored = scrambled_device_info(13, kFunctionOnline, 9);
    DinfParts p(stored);
    // A longer ID entry table: only its first 240 bytes count.
    p.idEntries.resize(256, 0x99);
    set_u32_le(p.idEntries, 0, 256);
    // A longer empty record.
    p.empty = Bytes{12, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    // A shorter counter record 1 (preset only) inside a shorter trigger state.
    Bytes ts = Range(p.triggerState, 0, 16);
    append(ts, Bytes{8, 0, 0, 0, 0x10, 0x20, 0x30, 0x40});
    append(ts, Range(p.triggerState, 28, 76));
    set_u32_le(ts, 0, static_cast<uint32_t>(ts.size()));
    p.triggerState = ts;
    set_u8(p.protocolPart, 8, kProtocolLin);
    const Extracted e = Extract(p.body());
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(Range(e.block.setup.idEntries, 4, 240), Range(stored.setup.idEntries, 4, 240));
    EXPECT_EQ(e.block.setup.protocol.protocol.protocol[0], kProtocolLin)
        << "the protocol part is found after both longer records";
    EXPECT_EQ(e.block.triggerState.counters[0].counter.preset, 0x40302010u);
    EXPECT_EQ(e.block.triggerState.counters[0].counter.mode, 0) << "not stored: cursor default";
    const std::vector<uint32_t> got = TriggerStateFields(e.block);
    const std::vector<uint32_t> want = TriggerStateFields(stored);
    EXPECT_EQ(std::vector<uint32_t>(got.begin() + 5, got.end()),
              std::vector<uint32_t>(want.begin() + 5, want.end()))
        << "counter 2 and the values after the shorter counter 1";
}

TEST(DeviceInfoExtract, ABuiltBlockIsExtractedAsBuilt) {
    for (uint8_t function : {kFunctionOnline, kFunctionAnalog}) {
        SCOPED_TRACE(static_cast<int>(function));
        const DeviceInfoBlock built = scrambled_device_info(14, function, 9);
        const ExactBuffer in(bytes_of(built));
        DeviceInfoBlock e = CursorDefaults();
        ASSERT_TRUE(ExtractCaptureDeviceInfo(e, in.span()));
        EXPECT_EQ(e.setup.informationKind, 32);
        EXPECT_EQ(Range(e, 16, 260), Range(built, 16, 260)) << "function select and ID table";
        EXPECT_EQ(Range(e, 268, 864), Range(built, 268, 864)) << "CAN container";
        EXPECT_EQ(Range(e, 868, 1448), Range(built, 868, 1448)) << "LIN container";
        EXPECT_EQ(Range(e, 1456, 1460), Range(built, 1456, 1460)) << "parameter record";
        EXPECT_EQ(Range(e, 1472, 1484), Range(built, 1472, 1484)) << "protocol record";
        EXPECT_EQ(TriggerStateFields(e), TriggerStateFields(built)) << "trigger state";
        EXPECT_EQ(Range(e, 1556, 1560), Range(built, 1556, 1560)) << "+68 record";
    }
}

// The block built from a main setup ---------------------------------------------------------

TEST(DeviceInfoBuild, WithoutASetupEveryRecordHasItsDefaultAndKind32) {
    const DeviceInfoBlock d = BuildDeviceInfoBlock(nullptr);
    Bytes want = bytes_of(Defaulted<DeviceInfoBlock>());
    want[10] = 32;
    EXPECT_EQ(bytes_of(d), want);
    EXPECT_EQ(d.setup.functionSelect.function, 0xFF);
    EXPECT_EQ(d.setup.functionSelect.configuration, 0xFF);
    EXPECT_EQ(d.setup.protocol.protocol.protocol[0], kProtocolCanLowSpeed);
    EXPECT_EQ(d.setup.protocol.protocol.protocol[1], kProtocolCanLowSpeed);
    EXPECT_EQ(d.device.modelType, 0x20503u);
}

TEST(DeviceInfoBuild, CopiesTheDescribedRecordsFromTheMainSetup) {
    const struct {
        uint8_t function, configuration;
    } cases[] = {
        {kFunctionOnline, 9}, {kFunctionManual, 9}, {kFunctionAnalog, 9}, {kFunctionOnline, 7}};
    const Bytes def = bytes_of(Defaulted<DeviceInfoBlock>());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.function) << " " << int(c.configuration));
        SetupMain m = scrambled_setup_main(15);
        m.functionSelect.function = c.function;
        m.functionSelect.configuration = c.configuration;
        const Bytes s = bytes_of(m);
        const Bytes d = bytes_of(BuildDeviceInfoBlock(&m));
        EXPECT_EQ(d[10], 32) << "information kind";
        EXPECT_EQ(Range(d, 12, 20), Range(s, 4, 12)) << "function select";
        EXPECT_EQ(Range(d, 20, 260), Range(s, 2616, 2856)) << "ID entry table";
        if (c.configuration == 9) {
            EXPECT_EQ(Range(d, 264, 864), Range(s, 20, 620)) << "CAN container";
            EXPECT_EQ(Range(d, 864, 1448), Range(s, 620, 1204)) << "LIN container";
        } else {
            EXPECT_EQ(Range(d, 260, 1448), Range(def, 260, 1448)) << "no channel records";
        }
        const size_t param = c.function == kFunctionOnline   ? 1212
                             : c.function == kFunctionManual ? 1216
                                                             : 1220;
        const size_t paramSize = c.function == kFunctionAnalog ? 8 : 4;
        EXPECT_EQ(Range(d, 1448, 1452), Range(def, 1448, 1452)) << "parameter part size";
        EXPECT_EQ(Range(d, 1452, 1452 + paramSize), Range(s, param, param + paramSize));
        EXPECT_EQ(Range(d, 1452 + paramSize, 1460), Bytes(8 - paramSize, 0));
        EXPECT_EQ(Range(d, 1460, 1464), Range(s, 2568, 2572)) << "empty record";
        EXPECT_EQ(Range(d, 1468, 1484), Range(s, 2580, 2596)) << "protocol record";
        EXPECT_EQ(Range(d, 1500, 1512), Range(s, 2484, 2496)) << "counter 1";
        EXPECT_EQ(Range(d, 1516, 1528), Range(s, 2496, 2508)) << "counter 2";
        EXPECT_EQ(Range(d, 1532, 1540), Range(s, 2532, 2540)) << "value 1";
        EXPECT_EQ(Range(d, 1544, 1552), Range(s, 2540, 2548)) << "value 2";
        if (c.function == kFunctionAnalog) {
            EXPECT_EQ(Range(d, 1552, 1560), Range(s, 1220, 1228)) << "+68: the ANALOG record";
        } else {
            EXPECT_EQ(Range(d, 1552, 1560), (Bytes{4, 0, 0, 0, 0, 0, 0, 0})) << "+68: empty";
        }
        for (size_t at : {1488u, 1492u, 1496u, 1512u, 1528u, 1540u})
            EXPECT_EQ(get_u32_le(d, at), 0u) << "trigger state value at " << at;
        EXPECT_EQ(Range(d, 1560, 1752), Range(def, 1560, 1752)) << "device and statistics";
    }
}

TEST(DeviceInfoBuild, ALinChannelStaysLinThroughBuildWriteAndDecode) {
    SetupMain m = DefaultSetupMain();
    m.protocol.protocol.protocol[0] = kProtocolLin;
    m.protocol.protocol.protocol[1] = kProtocolCanLowSpeed;
    m.protocol.protocol.currentChannel = 1;
    const DeviceInfoBlock built = BuildDeviceInfoBlock(&m);
    const Decoded d = Decode(bytes_of(built));
    ASSERT_EQ(d.consumed, 1752u);
    EXPECT_EQ(d.block.setup.protocol.protocol.protocol[0], kProtocolLin);
    EXPECT_EQ(d.block.setup.protocol.protocol.protocol[1], kProtocolCanLowSpeed);
    EXPECT_EQ(d.block.setup.protocol.protocol.currentChannel, 1);
    EXPECT_EQ(bytes_of(d.block), bytes_of(built));
}

// No read past the given bytes --------------------------------------------------------------

TEST(DeviceInfoPrefixes, EveryPrefixThroughTheDecoderAndTheExtractor) {
    for (uint8_t function : {kFunctionOnline, kFunctionAnalog}) {
        const Bytes valid = bytes_of(scrambled_device_info(16, function, 9));
        for (size_t n = 0; n <= valid.size(); ++n) {
            SCOPED_TRACE(n);
            // As given, and with the body's and the setup copy's sizes cut to the prefix.
            Bytes cut = Range(valid, 0, n);
            if (n >= 4) set_u32_le(cut, 0, static_cast<uint32_t>(n));
            if (n >= 8 && n < 1484) set_u32_le(cut, 4, static_cast<uint32_t>(n - 4));
            for (const Bytes* b : {&valid, static_cast<const Bytes*>(&cut)}) {
                const ExactBuffer in(*b, n);
                DeviceInfoBlock d;
                ASSERT_LE(DecodeDeviceInfoBody(d, in.span()), n);
                DeviceInfoBlock e = CursorDefaults();
                (void)ExtractCaptureDeviceInfo(e, in.span());
            }
        }
    }
}

} // namespace
} // namespace quibran
