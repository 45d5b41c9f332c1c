#include "remote/wire/messages.h"

#include "platform/le_types.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

namespace quibran::wire {

namespace detail {
namespace {

/// Appends little-endian fields to a payload.
class PayloadWriter {
public:
    explicit PayloadWriter(size_t size) { out_.reserve(size); }
    PayloadWriter& u16(uint16_t v) {
        uint8_t b[2];
        StoreLe(b, v);
        out_.insert(out_.end(), b, b + 2);
        return *this;
    }
    PayloadWriter& u32(uint32_t v) {
        uint8_t b[4];
        StoreLe(b, v);
        out_.insert(out_.end(), b, b + 4);
        return *this;
    }
    PayloadWriter& s32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    PayloadWriter& u8(uint8_t v) {
        out_.push_back(v);
        return *this;
    }
    PayloadWriter& bytes(std::span<const uint8_t> b) {
        out_.insert(out_.end(), b.begin(), b.end());
        return *this;
    }
    PayloadWriter& text(std::string_view s, size_t padTo) {
        out_.insert(out_.end(), s.begin(), s.end());
        out_.resize(out_.size() + (padTo - s.size()), 0);
        return *this;
    }
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
};

/// Reads fields at fixed offsets of a payload whose size the caller checked first.
class PayloadReader {
public:
    explicit PayloadReader(std::span<const uint8_t> p) : p_(p) {}
    uint16_t u16(size_t at) const { return LoadLe16(p_.data() + at); }
    uint32_t u32(size_t at) const { return LoadLe32(p_.data() + at); }
    int32_t s32(size_t at) const { return LoadLeS32(p_.data() + at); }

private:
    std::span<const uint8_t> p_;
};

[[noreturn]] void Unencodable(const char* what) {
    throw std::invalid_argument(what);
}

/// Payloads of one fixed size: the size is the whole check of the layout.
std::optional<PayloadReader> Fixed(std::span<const uint8_t> payload, size_t size) {
    if (payload.size() != size) return std::nullopt;
    return PayloadReader(payload);
}

bool SameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool FitsAtOffset(uint32_t offset, size_t size) {
    return uint64_t{offset} + size <= uint64_t{UINT32_MAX};
}

constexpr std::array<uint8_t, 17> kAllTypes = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x10, 0x11, 0x12, 0x13,
    0x20, 0x21, 0x22, 0x30, 0x31, 0x32, 0x33, 0x34,
};
// What a device receives: the "C" types and the two-way ones.
constexpr std::array<uint8_t, 8> kDeviceReceives = {
    0x01, 0x03, 0x04, 0x05, 0x10, 0x11, 0x12, 0x13,
};
// What a client receives: the "D" types and the two-way ones.
constexpr std::array<uint8_t, 12> kClientReceives = {
    0x02, 0x03, 0x04, 0x05, 0x20, 0x21, 0x22, 0x30, 0x31, 0x32, 0x33, 0x34,
};

} // namespace
} // namespace detail

using detail::PayloadReader;
using detail::PayloadWriter;

std::span<const uint8_t> KnownTypes() {
    return detail::kAllTypes;
}

std::span<const uint8_t> TypesAcceptedBy(Side receiver) {
    if (receiver == Side::Device) return detail::kDeviceReceives;
    return detail::kClientReceives;
}

std::string_view MessageTypeName(uint8_t type) {
    switch (static_cast<MessageType>(type)) {
    case MessageType::Hello:
        return "HELLO";
    case MessageType::Identify:
        return "IDENTIFY";
    case MessageType::Ping:
        return "PING";
    case MessageType::Pong:
        return "PONG";
    case MessageType::Goodbye:
        return "GOODBYE";
    case MessageType::Request:
        return "REQUEST";
    case MessageType::SendData:
        return "SEND_DATA";
    case MessageType::Cancel:
        return "CANCEL";
    case MessageType::ScreenInterval:
        return "SCREEN_INTERVAL";
    case MessageType::RequestData:
        return "REQUEST_DATA";
    case MessageType::RequestProgress:
        return "REQUEST_PROGRESS";
    case MessageType::RequestDone:
        return "REQUEST_DONE";
    case MessageType::MonitorData:
        return "MONITOR_DATA";
    case MessageType::DeviceStatus:
        return "DEVICE_STATUS";
    case MessageType::DeviceValues:
        return "DEVICE_VALUES";
    case MessageType::ScreenImage:
        return "SCREEN_IMAGE";
    case MessageType::PanelReset:
        return "PANEL_RESET";
    }
    return {};
}

// ---- HELLO: u16 version; u16 0; u32 max payload; u8 name length; name ----------------------

std::vector<uint8_t> Hello::Encode() const {
    if (name.size() > kMaxNameLength) detail::Unencodable("HELLO name longer than 64 bytes");
    return PayloadWriter(9 + name.size())
        .u16(version)
        .u16(0)
        .u32(maxPayload)
        .u8(static_cast<uint8_t>(name.size()))
        .text(name, name.size())
        .take();
}

std::optional<Hello> Hello::Decode(std::span<const uint8_t> payload) {
    if (payload.size() < 9) return std::nullopt;
    const PayloadReader r(payload);
    const size_t nameLength = payload[8];
    if (nameLength > kMaxNameLength || payload.size() != 9 + nameLength) return std::nullopt;
    if (r.u16(0) != 1 || r.u16(2) != 0) return std::nullopt;
    Hello m;
    m.version = r.u16(0);
    m.maxPayload = r.u32(4);
    m.name.assign(payload.begin() + 9, payload.end());
    return m;
}

// ---- IDENTIFY: u32 model; u32 firmware; u32 option board; char[16] serial number;
//      u32 max payload; u16 keep-alive ms; u16 0 ----------------------------------------------

std::vector<uint8_t> Identify::Encode() const {
    if (serialNumber.size() > kSerialNumberSize || serialNumber.find('\0') != std::string::npos) {
        detail::Unencodable("IDENTIFY serial number longer than 16 bytes or with a NUL");
    }
    if (keepAliveMs < kMinKeepAliveMs || keepAliveMs > kMaxKeepAliveMs) {
        detail::Unencodable("IDENTIFY keep-alive interval outside 100..60000 ms");
    }
    return PayloadWriter(kSize)
        .u32(modelCode)
        .u32(firmwareVersion)
        .u32(optionBoardCode)
        .text(serialNumber, kSerialNumberSize)
        .u32(maxPayload)
        .u16(keepAliveMs)
        .u16(0)
        .take();
}

std::optional<Identify> Identify::Decode(std::span<const uint8_t> payload) {
    const auto r = detail::Fixed(payload, kSize);
    if (!r) return std::nullopt;
    const std::span<const uint8_t> serial = payload.subspan(12, kSerialNumberSize);
    const auto end = std::find(serial.begin(), serial.end(), uint8_t{0});
    // NUL padding is padding only: text after it would be lost in a round trip.
    if (std::any_of(end, serial.end(), [](uint8_t b) { return b != 0; })) return std::nullopt;
    const uint16_t keepAlive = r->u16(32);
    if (keepAlive < kMinKeepAliveMs || keepAlive > kMaxKeepAliveMs) return std::nullopt;
    if (r->u16(34) != 0) return std::nullopt;
    Identify m;
    m.modelCode = r->u32(0);
    m.firmwareVersion = r->u32(4);
    m.optionBoardCode = r->u32(8);
    m.serialNumber.assign(serial.begin(), end);
    m.maxPayload = r->u32(28);
    m.keepAliveMs = keepAlive;
    return m;
}

// ---- PING, PONG, GOODBYE ---------------------------------------------------------------------

std::vector<uint8_t> Ping::Encode() const {
    return PayloadWriter(4).u32(token).take();
}
std::optional<Ping> Ping::Decode(std::span<const uint8_t> payload) {
    const auto r = detail::Fixed(payload, 4);
    if (!r) return std::nullopt;
    return Ping{r->u32(0)};
}

std::vector<uint8_t> Pong::Encode() const {
    return PayloadWriter(4).u32(token).take();
}
std::optional<Pong> Pong::Decode(std::span<const uint8_t> payload) {
    const auto r = detail::Fixed(payload, 4);
    if (!r) return std::nullopt;
    return Pong{r->u32(0)};
}

std::vector<uint8_t> Goodbye::Encode() const {
    if (static_cast<uint32_t>(reason) > static_cast<uint32_t>(GoodbyeReason::DeviceBusy)) {
        detail::Unencodable("GOODBYE reason outside 0..3");
    }
    return PayloadWriter(4).u32(static_cast<uint32_t>(reason)).take();
}
std::optional<Goodbye> Goodbye::Decode(std::span<const uint8_t> payload) {
    const auto r = detail::Fixed(payload, 4);
    if (!r) return std::nullopt;
    const uint32_t reason = r->u32(0);
    if (reason > static_cast<uint32_t>(GoodbyeReason::DeviceBusy)) return std::nullopt;
    return Goodbye{static_cast<GoodbyeReason>(reason)};
}

// ---- REQUEST: u32 id; u32 command; u32 kind; u32 word1..3; u32 length -----------------------

namespace {
bool IsWireCommand(uint32_t command) {
    switch (static_cast<RequestCommand>(command)) {
    case RequestCommand::DeviceCommand:
    case RequestCommand::MeasurementRun:
    case RequestCommand::Receive:
    case RequestCommand::Send:
    case RequestCommand::FourWordCommand:
    case RequestCommand::StatusQuery:
    case RequestCommand::KeyPress:
        return true;
    }
    return false;
}
} // namespace

std::vector<uint8_t> Request::Encode() const {
    if (!IsWireCommand(static_cast<uint32_t>(command))) {
        detail::Unencodable("REQUEST command that does not go on the wire");
    }
    return PayloadWriter(kSize)
        .u32(requestId)
        .u32(static_cast<uint32_t>(command))
        .u32(kind)
        .u32(word1)
        .u32(word2)
        .u32(word3)
        .u32(length)
        .take();
}

std::optional<Request> Request::Decode(std::span<const uint8_t> payload) {
    const auto r = detail::Fixed(payload, kSize);
    if (!r || !IsWireCommand(r->u32(4))) return std::nullopt;
    Request m;
    m.requestId = r->u32(0);
    m.command = static_cast<RequestCommand>(r->u32(4));
    m.kind = r->u32(8);
    m.word1 = r->u32(12);
    m.word2 = r->u32(16);
    m.word3 = r->u32(20);
    m.length = r->u32(24);
    return m;
}

// ---- SEND_DATA and REQUEST_DATA: u32 id; u32 offset; bytes -----------------------------------

namespace {
template <class M>
std::vector<uint8_t> EncodeDataPiece(const M& m, const char* what) {
    if (m.data.size() > kMaxPayload - 8 || !detail::FitsAtOffset(m.offset, m.data.size())) {
        detail::Unencodable(what);
    }
    return PayloadWriter(8 + m.data.size()).u32(m.requestId).u32(m.offset).bytes(m.data).take();
}

template <class M>
std::optional<M> DecodeDataPiece(std::span<const uint8_t> payload) {
    if (payload.size() < 8) return std::nullopt;
    const PayloadReader r(payload);
    M m;
    m.requestId = r.u32(0);
    m.offset = r.u32(4);
    m.data = payload.subspan(8);
    if (!detail::FitsAtOffset(m.offset, m.data.size())) return std::nullopt;
    return m;
}
} // namespace

std::vector<uint8_t> SendData::Encode() const {
    return EncodeDataPiece(*this, "SEND_DATA too long or past offset 2^32");
}
std::optional<SendData> SendData::Decode(std::span<const uint8_t> payload) {
    return DecodeDataPiece<SendData>(payload);
}
bool operator==(const SendData& a, const SendData& b) {
    return a.requestId == b.requestId && a.offset == b.offset && detail::SameBytes(a.data, b.data);
}

std::vector<uint8_t> RequestData::Encode() const {
    return EncodeDataPiece(*this, "REQUEST_DATA too long or past offset 2^32");
}
std::optional<RequestData> RequestData::Decode(std::span<const uint8_t> payload) {
    return DecodeDataPiece<RequestData>(payload);
}
bool operator==(const RequestData& a, const RequestData& b) {
    return a.requestId == b.requestId && a.offset == b.offset && detail::SameBytes(a.data, b.data);
}

// ---- CANCEL, SCREEN_INTERVAL, REQUEST_PROGRESS, REQUEST_DONE ---------------------------------

std::vector<uint8_t> Cancel::Encode() const {
    return PayloadWriter(4).u32(requestId).take();
}
std::optional<Cancel> Cancel::Decode(std::span<const uint8_t> payload) {
    const auto r = detail::Fixed(payload, 4);
    if (!r) return std::nullopt;
    return Cancel{r->u32(0)};
}

std::vector<uint8_t> ScreenInterval::Encode() const {
    return PayloadWriter(4).s32(intervalMs).take();
}
std::optional<ScreenInterval> ScreenInterval::Decode(std::span<const uint8_t> payload) {
    const auto r = detail::Fixed(payload, 4);
    if (!r) return std::nullopt;
    return ScreenInterval{r->s32(0)};
}

std::vector<uint8_t> RequestProgress::Encode() const {
    return PayloadWriter(12).u32(requestId).u32(done).u32(total).take();
}
std::optional<RequestProgress> RequestProgress::Decode(std::span<const uint8_t> payload) {
    const auto r = detail::Fixed(payload, 12);
    if (!r) return std::nullopt;
    return RequestProgress{r->u32(0), r->u32(4), r->u32(8)};
}

std::vector<uint8_t> RequestDone::Encode() const {
    return PayloadWriter(20)
        .u32(requestId)
        .s32(result)
        .u32(bytesDone)
        .u32(resultFlag)
        .u32(resultCode)
        .take();
}
std::optional<RequestDone> RequestDone::Decode(std::span<const uint8_t> payload) {
    const auto r = detail::Fixed(payload, 20);
    if (!r) return std::nullopt;
    return RequestDone{r->u32(0), r->s32(4), r->u32(8), r->u32(12), r->u32(16)};
}

// ---- MONITOR_DATA: u16 stream position; u16 0; 1..1024 records of 32 bytes --------------------

namespace {
bool ValidRecords(std::span<const uint8_t> records) {
    return !records.empty() && records.size() % MonitorData::kRecordSize == 0 &&
           records.size() / MonitorData::kRecordSize <= MonitorData::kMaxRecords;
}
} // namespace

std::vector<uint8_t> MonitorData::Encode() const {
    if (!ValidRecords(records)) detail::Unencodable("MONITOR_DATA without 1..1024 whole records");
    return PayloadWriter(4 + records.size()).u16(streamPosition).u16(0).bytes(records).take();
}

std::optional<MonitorData> MonitorData::Decode(std::span<const uint8_t> payload) {
    if (payload.size() < 4) return std::nullopt;
    const PayloadReader r(payload);
    if (r.u16(2) != 0 || !ValidRecords(payload.subspan(4))) return std::nullopt;
    MonitorData m;
    m.streamPosition = r.u16(0);
    m.records = payload.subspan(4);
    return m;
}

bool operator==(const MonitorData& a, const MonitorData& b) {
    return a.streamPosition == b.streamPosition && detail::SameBytes(a.records, b.records);
}

// ---- DEVICE_STATUS, DEVICE_VALUES: u32 kind; u16 count; u16 0; count × (u16 key, u32 value) ----

std::vector<uint8_t> DeviceStatus::Encode() const {
    return PayloadWriter(4).u32(statusFlags).take();
}
std::optional<DeviceStatus> DeviceStatus::Decode(std::span<const uint8_t> payload) {
    const auto r = detail::Fixed(payload, 4);
    if (!r) return std::nullopt;
    return DeviceStatus{r->u32(0)};
}

std::vector<uint8_t> DeviceValues::Encode() const {
    if (items.size() > UINT16_MAX) detail::Unencodable("DEVICE_VALUES with over 65535 items");
    PayloadWriter w(8 + items.size() * kItemSize);
    w.u32(kind).u16(static_cast<uint16_t>(items.size())).u16(0);
    for (const DeviceValue& item : items)
        w.u16(item.key).u32(item.value);
    return w.take();
}

std::optional<DeviceValues> DeviceValues::Decode(std::span<const uint8_t> payload) {
    if (payload.size() < 8) return std::nullopt;
    const PayloadReader r(payload);
    const size_t count = r.u16(4);
    if (r.u16(6) != 0 || count * kItemSize != payload.size() - 8) return std::nullopt;
    DeviceValues m;
    m.kind = r.u32(0);
    m.items.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 8 + i * kItemSize;
        m.items.push_back({r.u16(at), r.u32(at + 2)});
    }
    return m;
}

// ---- SCREEN_IMAGE, PANEL_RESET ---------------------------------------------------------------

std::vector<uint8_t> ScreenImage::Encode() const {
    if (image.size() != kSize) detail::Unencodable("SCREEN_IMAGE not of 77368 bytes");
    return std::vector<uint8_t>(image.begin(), image.end());
}
std::optional<ScreenImage> ScreenImage::Decode(std::span<const uint8_t> payload) {
    if (payload.size() != kSize) return std::nullopt;
    return ScreenImage{payload};
}
bool operator==(const ScreenImage& a, const ScreenImage& b) {
    return detail::SameBytes(a.image, b.image);
}

std::vector<uint8_t> PanelReset::Encode() const {
    return {};
}
std::optional<PanelReset> PanelReset::Decode(std::span<const uint8_t> payload) {
    if (!payload.empty()) return std::nullopt;
    return PanelReset{};
}

// ---- any message -------------------------------------------------------------------------------

namespace {
template <class M>
std::optional<Message> As(std::span<const uint8_t> payload) {
    if (auto m = M::Decode(payload)) return Message(std::move(*m));
    return std::nullopt;
}
} // namespace

std::optional<Message> DecodeMessage(uint8_t type, std::span<const uint8_t> payload) {
    switch (static_cast<MessageType>(type)) {
    case MessageType::Hello:
        return As<Hello>(payload);
    case MessageType::Identify:
        return As<Identify>(payload);
    case MessageType::Ping:
        return As<Ping>(payload);
    case MessageType::Pong:
        return As<Pong>(payload);
    case MessageType::Goodbye:
        return As<Goodbye>(payload);
    case MessageType::Request:
        return As<Request>(payload);
    case MessageType::SendData:
        return As<SendData>(payload);
    case MessageType::Cancel:
        return As<Cancel>(payload);
    case MessageType::ScreenInterval:
        return As<ScreenInterval>(payload);
    case MessageType::RequestData:
        return As<RequestData>(payload);
    case MessageType::RequestProgress:
        return As<RequestProgress>(payload);
    case MessageType::RequestDone:
        return As<RequestDone>(payload);
    case MessageType::MonitorData:
        return As<MonitorData>(payload);
    case MessageType::DeviceStatus:
        return As<DeviceStatus>(payload);
    case MessageType::DeviceValues:
        return As<DeviceValues>(payload);
    case MessageType::ScreenImage:
        return As<ScreenImage>(payload);
    case MessageType::PanelReset:
        return As<PanelReset>(payload);
    }
    return std::nullopt;
}

MessageType TypeOf(const Message& message) {
    return std::visit([](const auto& m) { return std::decay_t<decltype(m)>::kType; }, message);
}

void AppendMessage(std::vector<uint8_t>& out, const Message& message, uint32_t sequence) {
    std::visit([&](const auto& m) { AppendMessage(out, m, sequence); }, message);
}

} // namespace quibran::wire
