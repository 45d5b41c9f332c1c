#include "remote/wire/messages.h"

#include "wire_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

namespace quibran::wire {
namespace {

using test::Bytes;
using test::put_u16_le;
using test::put_u32_le;
using test::put_u8;

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// Bulk bytes the view-holding messages point at; they outlive every test.
const Bytes kData = Pattern(300, 1);
const Bytes kRecords = Pattern(3 * 32, 2);
const Bytes kImage = Pattern(ScreenImage::kSize, 3);

Bytes Cat(std::initializer_list<std::function<void(Bytes&)>> parts) {
    Bytes b;
    for (const auto& p : parts)
        p(b);
    return b;
}
auto U8(uint8_t v) {
    return [v](Bytes& b) { put_u8(b, v); };
}
auto U16(uint16_t v) {
    return [v](Bytes& b) { put_u16_le(b, v); };
}
auto U32(uint32_t v) {
    return [v](Bytes& b) { put_u32_le(b, v); };
}
auto Raw(const Bytes& bytes) {
    return [&bytes](Bytes& b) { b.insert(b.end(), bytes.begin(), bytes.end()); };
}
auto Text(std::string s) {
    return [s](Bytes& b) { test::put_text(b, s); };
}
auto Zeros(size_t n) {
    return [n](Bytes& b) { test::put_zeros(b, n); };
}

struct Layout {
    Message message;
    Bytes payload;
};

// Every message with fields that differ from each other, and its payload built by hand from
// the protocol's table: a field in the wrong place or of the wrong width shows here, which a
// round trip alone would not.
std::vector<Layout> Layouts() {
    return {
        {Hello{1, 0x00012345, "quibran 0.1"},
         Cat({U16(1), U16(0), U32(0x00012345), U8(11), Text("quibran 0.1")})},
        {Hello{1, 77, ""}, Cat({U16(1), U16(0), U32(77), U8(0)})},
        {Identify{0x20903, 0x0102, 0x51, "SN0042", 0x8000, 250},
         Cat({U32(0x20903), U32(0x0102), U32(0x51), Text("SN0042"), Zeros(10), U32(0x8000),
              U16(250), U16(0)})},
        {Identify{1, 2, 3, "0123456789ABCDEF", 4, 60000},
         Cat({U32(1), U32(2), U32(3), Text("0123456789ABCDEF"), U32(4), U16(60000), U16(0)})},
        {Ping{0xA1B2C3D4}, Cat({U32(0xA1B2C3D4)})},
        {Pong{0x01020304}, Cat({U32(0x01020304)})},
        {Goodbye{GoodbyeReason::ModelRefused}, Cat({U32(2)})},
        {Goodbye{GoodbyeReason::DeviceBusy}, Cat({U32(3)})},
        {Request{17, RequestCommand::Receive, 0x8102, 11, 12, 13, 0x100000},
         Cat({U32(17), U32(5), U32(0x8102), U32(11), U32(12), U32(13), U32(0x100000)})},
        {Request{18, RequestCommand::KeyPress, 0x41, 1, 0, 0, 0},
         Cat({U32(18), U32(12), U32(0x41), U32(1), U32(0), U32(0), U32(0)})},
        {SendData{19, 4096, kData}, Cat({U32(19), U32(4096), Raw(kData)})},
        {SendData{20, 0xFFFFFFFFu, {}}, Cat({U32(20), U32(0xFFFFFFFFu)})},
        {Cancel{21}, Cat({U32(21)})},
        {ScreenInterval{-1}, Cat({U32(0xFFFFFFFFu)})},
        {ScreenInterval{500}, Cat({U32(500)})},
        {RequestData{22, 128, kData}, Cat({U32(22), U32(128), Raw(kData)})},
        {RequestProgress{23, 1000, 5000}, Cat({U32(23), U32(1000), U32(5000)})},
        {RequestDone{24, static_cast<int32_t>(0x800700EA), 77, 1, 9},
         Cat({U32(24), U32(0x800700EA), U32(77), U32(1), U32(9)})},
        {MonitorData{0xFFE0, kRecords}, Cat({U16(0xFFE0), U16(0), Raw(kRecords)})},
        {DeviceStatus{0x100}, Cat({U32(0x100)})},
        {DeviceValues{0xE000, {{0x5200, 12345}, {0xE101, 0xFFFFFFFFu}}},
         Cat({U32(0xE000), U16(2), U16(0), U16(0x5200), U32(12345), U16(0xE101),
              U32(0xFFFFFFFFu)})},
        {DeviceValues{0xE000, {}}, Cat({U32(0xE000), U16(0), U16(0)})},
        {ScreenImage{kImage}, kImage},
        {PanelReset{}, {}},
    };
}

TEST(WireMessages, EncodeToTheProtocolsLayoutAndDecodeBack) {
    std::set<MessageType> covered;
    for (const Layout& c : Layouts()) {
        const MessageType type = TypeOf(c.message);
        SCOPED_TRACE(MessageTypeName(static_cast<uint8_t>(type)));
        covered.insert(type);
        std::visit(
            [&](const auto& m) {
                using M = std::decay_t<decltype(m)>;
                EXPECT_EQ(m.Encode(), c.payload);
                const auto back = M::Decode(c.payload);
                ASSERT_TRUE(back.has_value());
                EXPECT_TRUE(*back == m);
            },
            c.message);
        const auto any = DecodeMessage(static_cast<uint8_t>(type), c.payload);
        ASSERT_TRUE(any.has_value());
        EXPECT_EQ(any->index(), c.message.index());
    }
    EXPECT_EQ(covered.size(), KnownTypes().size());
}

TEST(WireMessages, WholeFramesOfEveryMessageDecodeThroughTheFrameDecoder) {
    Bytes stream;
    const std::vector<Layout> layouts = Layouts();
    for (size_t i = 0; i < layouts.size(); ++i) {
        AppendMessage(stream, layouts[i].message, static_cast<uint32_t>(i));
    }
    EXPECT_EQ(EncodeMessage(Ping{5}, 3), EncodeFrame(0x03, 3, Bytes{5, 0, 0, 0}));

    FrameDecoder d;
    d.setKnownTypes(KnownTypes());
    const auto r = test::decode_stream(d, stream, [] { return size_t{97}; });
    EXPECT_EQ(r.error, FrameError::None);
    ASSERT_EQ(r.frames.size(), layouts.size());
    for (size_t i = 0; i < layouts.size(); ++i) {
        EXPECT_EQ(r.frames[i].type, static_cast<uint8_t>(TypeOf(layouts[i].message)));
        const auto m = DecodeMessage(r.frames[i]);
        ASSERT_TRUE(m.has_value()) << i;
        EXPECT_TRUE(*m == layouts[i].message) << i;
    }
}

TEST(WireMessages, MonitorDataRecordsPointIntoThePayload) {
    const Bytes payload = Cat({U16(64), U16(0), Raw(kRecords)});
    const auto m = MonitorData::Decode(payload);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->records.data(), payload.data() + 4); // handed on, not copied
    EXPECT_EQ(m->recordCount(), 3u);
    EXPECT_EQ(m->streamPosition, 64u);
}

// ---- refusals -------------------------------------------------------------------------------

// Which cuts of a good payload still make a good message: only the bulk-data ones shrink.
bool CutStaysValid(MessageType type, size_t n) {
    switch (type) {
    case MessageType::SendData:
    case MessageType::RequestData:
        return n >= 8;
    case MessageType::MonitorData:
        return n > 4 && (n - 4) % 32 == 0;
    default:
        return false;
    }
}

TEST(WireMessages, EveryTruncationAndEveryExtraByteIsRefused) {
    for (const Layout& c : Layouts()) {
        const MessageType type = TypeOf(c.message);
        const uint8_t code = static_cast<uint8_t>(type);
        SCOPED_TRACE(MessageTypeName(code));
        for (size_t n = 0; n < c.payload.size(); ++n) {
            const bool decoded = DecodeMessage(code, std::span(c.payload).first(n)).has_value();
            EXPECT_EQ(decoded, CutStaysValid(type, n)) << "cut to " << n;
        }
        Bytes longer = c.payload;
        longer.push_back(0);
        const bool growable = type == MessageType::SendData || type == MessageType::RequestData;
        // An extra byte is more data only where data has no fixed size; SEND_DATA at offset
        // 0xFFFFFFFF cannot take one more byte.
        const bool atEnd =
            type == MessageType::SendData && std::get<SendData>(c.message).offset == 0xFFFFFFFFu;
        EXPECT_EQ(DecodeMessage(code, longer).has_value(), growable && !atEnd);
    }
}

struct Refusal {
    const char* what;
    MessageType type;
    Bytes payload;
    bool accepted = false; ///< the edge that is still good, next to the one that is not
};

TEST(WireMessages, BadCountsLengthsAndFieldsAreRefusedAndTheirEdgesAccepted) {
    const Bytes name64(64, 'n');
    const Bytes name65(65, 'n');
    const Refusal cases[] = {
        {"HELLO name of 64", MessageType::Hello, Cat({U16(1), U16(0), U32(1), U8(64), Raw(name64)}),
         true},
        {"HELLO name length 65", MessageType::Hello,
         Cat({U16(1), U16(0), U32(1), U8(65), Raw(name65)})},
        {"HELLO name length past the payload", MessageType::Hello,
         Cat({U16(1), U16(0), U32(1), U8(5), Text("abcd")})},
        {"HELLO bytes after the name", MessageType::Hello,
         Cat({U16(1), U16(0), U32(1), U8(3), Text("abcd")})},
        {"HELLO version 2", MessageType::Hello, Cat({U16(2), U16(0), U32(1), U8(0)})},
        {"HELLO reserved not 0", MessageType::Hello, Cat({U16(1), U16(1), U32(1), U8(0)})},

        {"IDENTIFY keep-alive 100", MessageType::Identify,
         Cat({U32(1), U32(2), U32(3), Zeros(16), U32(4), U16(100), U16(0)}), true},
        {"IDENTIFY keep-alive 99", MessageType::Identify,
         Cat({U32(1), U32(2), U32(3), Zeros(16), U32(4), U16(99), U16(0)})},
        {"IDENTIFY keep-alive 60001", MessageType::Identify,
         Cat({U32(1), U32(2), U32(3), Zeros(16), U32(4), U16(60001), U16(0)})},
        {"IDENTIFY keep-alive 0", MessageType::Identify,
         Cat({U32(1), U32(2), U32(3), Zeros(16), U32(4), U16(0), U16(0)})},
        {"IDENTIFY reserved not 0", MessageType::Identify,
         Cat({U32(1), U32(2), U32(3), Zeros(16), U32(4), U16(1000), U16(1)})},
        {"IDENTIFY text after the serial number's NUL", MessageType::Identify,
         Cat({U32(1), U32(2), U32(3), Text("AB"), Zeros(1), Text("C"), Zeros(12), U32(4), U16(1000),
              U16(0)})},

        {"GOODBYE reason 4", MessageType::Goodbye, Cat({U32(4)})},
        {"GOODBYE reason 0x80000000", MessageType::Goodbye, Cat({U32(0x80000000u)})},

        {"REQUEST command 1 (connect)", MessageType::Request, Cat({U32(1), U32(1), Zeros(20)})},
        {"REQUEST command 2 (disconnect)", MessageType::Request, Cat({U32(1), U32(2), Zeros(20)})},
        {"REQUEST command 7", MessageType::Request, Cat({U32(1), U32(7), Zeros(20)})},
        {"REQUEST command 0", MessageType::Request, Cat({U32(1), U32(0), Zeros(20)})},

        {"SEND_DATA last byte at offset 0xFFFFFFFE", MessageType::SendData,
         Cat({U32(1), U32(0xFFFFFFFEu), U8(9)}), true},
        {"SEND_DATA past offset 2^32", MessageType::SendData,
         Cat({U32(1), U32(0xFFFFFFFFu), U8(9)})},
        {"REQUEST_DATA past offset 2^32", MessageType::RequestData,
         Cat({U32(1), U32(0xFFFFFF00u), Zeros(512)})},

        {"MONITOR_DATA 1 record", MessageType::MonitorData, Cat({U16(0), U16(0), Zeros(32)}), true},
        {"MONITOR_DATA 1024 records", MessageType::MonitorData,
         Cat({U16(0), U16(0), Zeros(1024 * 32)}), true},
        {"MONITOR_DATA no record", MessageType::MonitorData, Cat({U16(0), U16(0)})},
        {"MONITOR_DATA 1025 records", MessageType::MonitorData,
         Cat({U16(0), U16(0), Zeros(1025 * 32)})},
        {"MONITOR_DATA 33 bytes", MessageType::MonitorData, Cat({U16(0), U16(0), Zeros(33)})},
        {"MONITOR_DATA 31 bytes", MessageType::MonitorData, Cat({U16(0), U16(0), Zeros(31)})},
        {"MONITOR_DATA reserved not 0", MessageType::MonitorData,
         Cat({U16(0), U16(0x100), Zeros(32)})},

        {"DEVICE_VALUES count 2 with one item", MessageType::DeviceValues,
         Cat({U32(0xE000), U16(2), U16(0), U16(1), U32(2)})},
        {"DEVICE_VALUES count 1 with two items", MessageType::DeviceValues,
         Cat({U32(0xE000), U16(1), U16(0), U16(1), U32(2), U16(3), U32(4)})},
        {"DEVICE_VALUES count 0 with a byte", MessageType::DeviceValues,
         Cat({U32(0xE000), U16(0), U16(0), U8(1)})},
        {"DEVICE_VALUES count 0xFFFF with one item", MessageType::DeviceValues,
         Cat({U32(0xE000), U16(0xFFFF), U16(0), U16(1), U32(2)})},
        {"DEVICE_VALUES reserved not 0", MessageType::DeviceValues,
         Cat({U32(0xE000), U16(1), U16(7), U16(1), U32(2)})},

        {"SCREEN_IMAGE one byte short", MessageType::ScreenImage, Bytes(77367)},
        {"SCREEN_IMAGE one byte over", MessageType::ScreenImage, Bytes(77369)},
        {"PANEL_RESET with a byte", MessageType::PanelReset, Bytes(1)},
    };
    for (const Refusal& c : cases) {
        EXPECT_EQ(DecodeMessage(static_cast<uint8_t>(c.type), c.payload).has_value(), c.accepted)
            << c.what;
    }
    EXPECT_FALSE(DecodeMessage(0x99, {}).has_value());
    EXPECT_FALSE(DecodeMessage(0x00, Bytes(4)).has_value());
}

TEST(WireMessages, EncodeRefusesWhatTheLayoutCannotCarry) {
    EXPECT_THROW(Hello{.name = std::string(65, 'x')}.Encode(), std::invalid_argument);
    EXPECT_NO_THROW(Hello{.name = std::string(64, 'x')}.Encode());
    EXPECT_THROW(Identify{.serialNumber = std::string(17, '1')}.Encode(), std::invalid_argument);
    EXPECT_THROW(Identify{.serialNumber = std::string("A\0B", 3)}.Encode(), std::invalid_argument);
    EXPECT_THROW(Identify{.keepAliveMs = 99}.Encode(), std::invalid_argument);
    EXPECT_THROW(Goodbye{static_cast<GoodbyeReason>(4)}.Encode(), std::invalid_argument);
    EXPECT_THROW(Request{.command = static_cast<RequestCommand>(1)}.Encode(),
                 std::invalid_argument);
    EXPECT_THROW(MonitorData{.records = {}}.Encode(), std::invalid_argument);
    EXPECT_THROW(MonitorData{.records = std::span(kRecords).first(33)}.Encode(),
                 std::invalid_argument);
    EXPECT_THROW(ScreenImage{std::span(kImage).first(100)}.Encode(), std::invalid_argument);
    EXPECT_THROW((SendData{1, 0xFFFFFFFFu, std::span(kData).first(1)}.Encode()),
                 std::invalid_argument);
}

// ---- types and directions -------------------------------------------------------------------

TEST(WireMessages, EachTypeGoesTheDirectionsOfTheProtocolTable) {
    // type, name, a client sends it, a device sends it
    struct Row {
        uint8_t type;
        const char* name;
        bool fromClient;
        bool fromDevice;
    };
    const Row rows[] = {
        {0x01, "HELLO", true, false},
        {0x02, "IDENTIFY", false, true},
        {0x03, "PING", true, true},
        {0x04, "PONG", true, true},
        {0x05, "GOODBYE", true, true},
        {0x10, "REQUEST", true, false},
        {0x11, "SEND_DATA", true, false},
        {0x12, "CANCEL", true, false},
        {0x13, "SCREEN_INTERVAL", true, false},
        {0x20, "REQUEST_DATA", false, true},
        {0x21, "REQUEST_PROGRESS", false, true},
        {0x22, "REQUEST_DONE", false, true},
        {0x30, "MONITOR_DATA", false, true},
        {0x31, "DEVICE_STATUS", false, true},
        {0x32, "DEVICE_VALUES", false, true},
        {0x33, "SCREEN_IMAGE", false, true},
        {0x34, "PANEL_RESET", false, true},
    };
    auto has = [](std::span<const uint8_t> types, uint8_t t) {
        return std::find(types.begin(), types.end(), t) != types.end();
    };
    ASSERT_EQ(KnownTypes().size(), std::size(rows));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(has(KnownTypes(), r.type));
        EXPECT_EQ(MessageTypeName(r.type), r.name);
        EXPECT_EQ(has(TypesAcceptedBy(Side::Device), r.type), r.fromClient);
        EXPECT_EQ(has(TypesAcceptedBy(Side::Client), r.type), r.fromDevice);
    }
    for (int t = 0; t < 256; ++t) {
        if (!has(KnownTypes(), static_cast<uint8_t>(t))) {
            EXPECT_EQ(MessageTypeName(static_cast<uint8_t>(t)), "") << t;
        }
    }
}

} // namespace
} // namespace quibran::wire
