// The messages of the wire protocol (docs/wire-protocol.md, "Messages"): one struct per type
// with its fields, Encode() giving the payload and Decode() reading one back.
//
// Decode checks the whole layout against the payload before it reads anything: the exact
// size, every count and length, the reserved fields (0), and the ranges the protocol gives
// (HELLO name length, IDENTIFY keep-alive interval, GOODBYE reason, REQUEST command). It
// returns nullopt for anything else; the receiver drops the link then.
//
// Bulk bytes (SEND_DATA, REQUEST_DATA, MONITOR_DATA records, SCREEN_IMAGE) are views: a
// decoded message points into the payload it was decoded from, which must outlive it; to
// encode one, point the view at the bytes to send. Everything else is held by value.
//
// Encode expects a message the layout can carry (a HELLO name of at most 64 bytes, a serial
// number of at most 16 bytes without NUL, 1..1024 whole records, ...); anything else is a
// programming error and throws std::invalid_argument. What Decode accepts, Encode gives back
// byte for byte.
#pragma once

#include "remote/wire/frame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quibran::wire {

enum class MessageType : uint8_t {
    Hello = 0x01,
    Identify = 0x02,
    Ping = 0x03,
    Pong = 0x04,
    Goodbye = 0x05,
    Request = 0x10,
    SendData = 0x11,
    Cancel = 0x12,
    ScreenInterval = 0x13,
    RequestData = 0x20,
    RequestProgress = 0x21,
    RequestDone = 0x22,
    MonitorData = 0x30,
    DeviceStatus = 0x31,
    DeviceValues = 0x32,
    ScreenImage = 0x33,
    PanelReset = 0x34,
};

/// The side of a link: the client (the library) or the device (the analyzer, zxemu).
enum class Side : uint8_t { Client, Device };

/// Every message type, in type order.
std::span<const uint8_t> KnownTypes();
/// The types the receiving side accepts: a device takes the "C" types, a client the "D"
/// types; PING, PONG and GOODBYE go both ways. A frame of the other direction is refused
/// as an unknown type (FrameDecoder::setKnownTypes(TypesAcceptedBy(mySide))).
std::span<const uint8_t> TypesAcceptedBy(Side receiver);
/// The protocol's name of a type ("HELLO", "MONITOR_DATA", ...), or "" for an unknown one.
std::string_view MessageTypeName(uint8_t type);

// ---- connection -------------------------------------------------------------------------

struct Hello {
    static constexpr MessageType kType = MessageType::Hello;
    static constexpr size_t kMaxNameLength = 64;

    uint16_t version = 1;              ///< must be 1
    uint32_t maxPayload = kMaxPayload; ///< largest payload the client accepts
    std::string name{};                ///< the client's name, at most 64 bytes

    std::vector<uint8_t> Encode() const;
    static std::optional<Hello> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const Hello&, const Hello&) = default;
};

struct Identify {
    static constexpr MessageType kType = MessageType::Identify;
    static constexpr size_t kSize = 36;
    static constexpr size_t kSerialNumberSize = 16;
    static constexpr uint16_t kMinKeepAliveMs = 100;
    static constexpr uint16_t kMaxKeepAliveMs = 60000;
    static constexpr uint16_t kDefaultKeepAliveMs = 1000;

    uint32_t modelCode = 0;
    uint32_t firmwareVersion = 0;
    uint32_t optionBoardCode = 0;
    /// Up to 16 bytes, no NUL (on the wire NUL-padded to 16; after the first NUL every byte
    /// must be NUL).
    std::string serialNumber{};
    uint32_t maxPayload = kMaxPayload;          ///< largest payload the device accepts
    uint16_t keepAliveMs = kDefaultKeepAliveMs; ///< 100..60000

    std::vector<uint8_t> Encode() const;
    static std::optional<Identify> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const Identify&, const Identify&) = default;
};

struct Ping {
    static constexpr MessageType kType = MessageType::Ping;
    uint32_t token = 0;

    std::vector<uint8_t> Encode() const;
    static std::optional<Ping> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const Ping&, const Ping&) = default;
};

struct Pong {
    static constexpr MessageType kType = MessageType::Pong;
    uint32_t token = 0; ///< the token of the PING answered

    std::vector<uint8_t> Encode() const;
    static std::optional<Pong> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const Pong&, const Pong&) = default;
};

enum class GoodbyeReason : uint32_t {
    Normal = 0,
    ProtocolError = 1,
    ModelRefused = 2,
    DeviceBusy = 3,
};

struct Goodbye {
    static constexpr MessageType kType = MessageType::Goodbye;
    GoodbyeReason reason = GoodbyeReason::Normal; ///< other values are refused

    std::vector<uint8_t> Encode() const;
    static std::optional<Goodbye> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const Goodbye&, const Goodbye&) = default;
};

// ---- requests ---------------------------------------------------------------------------

/// The commands that go on the wire (1 connect and 2 disconnect never do; a REQUEST with any
/// value not listed here is refused).
enum class RequestCommand : uint32_t {
    DeviceCommand = 3,
    MeasurementRun = 4,
    Receive = 5,
    Send = 6,
    FourWordCommand = 8,
    StatusQuery = 9,
    KeyPress = 12,
};

struct Request {
    static constexpr MessageType kType = MessageType::Request;
    static constexpr size_t kSize = 28;

    uint32_t requestId = 0;
    RequestCommand command = RequestCommand::DeviceCommand;
    uint32_t kind = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uint32_t word3 = 0;
    uint32_t length = 0;

    std::vector<uint8_t> Encode() const;
    static std::optional<Request> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const Request&, const Request&) = default;
};

/// SEND_DATA and REQUEST_DATA: a piece of a request's data at an offset. offset + size must
/// not pass 2^32 - 1 (refused otherwise); empty data is allowed.
struct SendData {
    static constexpr MessageType kType = MessageType::SendData;
    uint32_t requestId = 0;
    uint32_t offset = 0;
    std::span<const uint8_t> data{}; ///< view, see the top of this file

    std::vector<uint8_t> Encode() const;
    static std::optional<SendData> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const SendData& a, const SendData& b);
};

struct Cancel {
    static constexpr MessageType kType = MessageType::Cancel;
    uint32_t requestId = 0;

    std::vector<uint8_t> Encode() const;
    static std::optional<Cancel> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const Cancel&, const Cancel&) = default;
};

struct ScreenInterval {
    static constexpr MessageType kType = MessageType::ScreenInterval;
    int32_t intervalMs = 0; ///< negative: no LCD images

    std::vector<uint8_t> Encode() const;
    static std::optional<ScreenInterval> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const ScreenInterval&, const ScreenInterval&) = default;
};

struct RequestData {
    static constexpr MessageType kType = MessageType::RequestData;
    uint32_t requestId = 0;
    uint32_t offset = 0;
    std::span<const uint8_t> data{}; ///< view, see the top of this file

    std::vector<uint8_t> Encode() const;
    static std::optional<RequestData> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const RequestData& a, const RequestData& b);
};

struct RequestProgress {
    static constexpr MessageType kType = MessageType::RequestProgress;
    uint32_t requestId = 0;
    uint32_t done = 0;
    uint32_t total = 0;

    std::vector<uint8_t> Encode() const;
    static std::optional<RequestProgress> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const RequestProgress&, const RequestProgress&) = default;
};

struct RequestDone {
    static constexpr MessageType kType = MessageType::RequestDone;
    uint32_t requestId = 0;
    int32_t result = 0; ///< HRESULT
    uint32_t bytesDone = 0;
    uint32_t resultFlag = 0;
    uint32_t resultCode = 0;

    std::vector<uint8_t> Encode() const;
    static std::optional<RequestDone> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const RequestDone&, const RequestDone&) = default;
};

// ---- streaming --------------------------------------------------------------------------

struct MonitorData {
    static constexpr MessageType kType = MessageType::MonitorData;
    static constexpr size_t kRecordSize = 32;
    static constexpr size_t kMaxRecords = 1024;

    uint16_t streamPosition = 0;
    /// 1..1024 records of 32 bytes, raw (view, see the top of this file).
    std::span<const uint8_t> records{};
    size_t recordCount() const { return records.size() / kRecordSize; }

    std::vector<uint8_t> Encode() const;
    static std::optional<MonitorData> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const MonitorData& a, const MonitorData& b);
};

/// Status flag of DEVICE_STATUS: a measurement runs.
inline constexpr uint32_t kStatusMeasuring = 0x100;

struct DeviceStatus {
    static constexpr MessageType kType = MessageType::DeviceStatus;
    uint32_t statusFlags = 0;

    std::vector<uint8_t> Encode() const;
    static std::optional<DeviceStatus> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const DeviceStatus&, const DeviceStatus&) = default;
};

struct DeviceValue {
    uint16_t key = 0;
    uint32_t value = 0;
    friend bool operator==(const DeviceValue&, const DeviceValue&) = default;
};

/// Kind of DEVICE_VALUES carrying the measurement values the remote link stores.
inline constexpr uint32_t kDeviceValuesMeasurement = 0xE000;

struct DeviceValues {
    static constexpr MessageType kType = MessageType::DeviceValues;
    static constexpr size_t kItemSize = 6;

    uint32_t kind = 0;
    std::vector<DeviceValue> items{}; ///< up to 65535; the count is items.size()

    std::vector<uint8_t> Encode() const;
    static std::optional<DeviceValues> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const DeviceValues&, const DeviceValues&) = default;
};

struct ScreenImage {
    static constexpr MessageType kType = MessageType::ScreenImage;
    static constexpr size_t kSize = 77368;

    std::span<const uint8_t> image{}; ///< exactly 77368 bytes (view, see the top of this file)

    std::vector<uint8_t> Encode() const;
    static std::optional<ScreenImage> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const ScreenImage& a, const ScreenImage& b);
};

struct PanelReset {
    static constexpr MessageType kType = MessageType::PanelReset;

    std::vector<uint8_t> Encode() const;
    static std::optional<PanelReset> Decode(std::span<const uint8_t> payload);
    friend bool operator==(const PanelReset&, const PanelReset&) = default;
};

// ---- any message ------------------------------------------------------------------------

using Message = std::variant<Hello, Identify, Ping, Pong, Goodbye, Request, SendData, Cancel,
                             ScreenInterval, RequestData, RequestProgress, RequestDone, MonitorData,
                             DeviceStatus, DeviceValues, ScreenImage, PanelReset>;

/// Decodes a payload by its type; nullopt for an unknown type or a bad layout. Views in the
/// result point into payload.
std::optional<Message> DecodeMessage(uint8_t type, std::span<const uint8_t> payload);
inline std::optional<Message> DecodeMessage(const Frame& frame) {
    return DecodeMessage(frame.type, frame.payload);
}
MessageType TypeOf(const Message& message);

/// Appends the whole frame of a message (header, payload, trailer) to out.
template <class M>
void AppendMessage(std::vector<uint8_t>& out, const M& message, uint32_t sequence) {
    const std::vector<uint8_t> payload = message.Encode();
    AppendFrame(out, static_cast<uint8_t>(M::kType), sequence, payload);
}
void AppendMessage(std::vector<uint8_t>& out, const Message& message, uint32_t sequence);

/// The whole frame of a message.
template <class M>
std::vector<uint8_t> EncodeMessage(const M& message, uint32_t sequence) {
    std::vector<uint8_t> out;
    AppendMessage(out, message, sequence);
    return out;
}

} // namespace quibran::wire
