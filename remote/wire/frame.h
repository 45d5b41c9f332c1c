// Frames of the wire protocol between the remote access library and the analyzer (see
// docs/wire-protocol.md): a 20-byte header with magic, version, type, flags, sequence number,
// payload length and the header's CRC-32, the payload, and the payload's CRC-32.
//
// FrameDecoder takes the bytes of one stream as they arrive and hands out whole frames; it
// checks everything a peer could get wrong and, at the first fault, stops for good with the
// reason (the link is then dropped: a stream that lost its framing is never resynchronised).
// It never holds more than one frame's bytes.
//
// Threads: the functions are pure; a FrameDecoder belongs to the one thread that reads its
// stream (nothing in it is guarded).
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quibran::wire {

inline constexpr uint8_t kMagic[4] = {'Q', 'B', 'R', 'N'};
inline constexpr uint8_t kVersion = 1;
inline constexpr size_t kHeaderSize = 20;
inline constexpr size_t kTrailerSize = 4;
inline constexpr uint32_t kMaxPayload = 1u << 20;

/// CRC-32 (IEEE 802.3, reflected 0xEDB88320, init and final XOR 0xFFFFFFFF); crc is the
/// value of the bytes before (0 to start), so a CRC can be computed piecewise:
/// Crc32(b, Crc32(a)) == Crc32(a followed by b).
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

struct Frame {
    uint8_t type = 0;
    uint32_t sequence = 0;
    std::vector<uint8_t> payload{};
};

/// Appends the frame (header, payload, trailer) to out. The payload must not exceed
/// kMaxPayload (asserted by the caller's design; larger payloads are a programming error and
/// throw std::length_error).
void AppendFrame(std::vector<uint8_t>& out, uint8_t type, uint32_t sequence,
                 std::span<const uint8_t> payload);
std::vector<uint8_t> EncodeFrame(uint8_t type, uint32_t sequence, std::span<const uint8_t> payload);

/// Builds a frame in place, for payloads written straight into the output: BeginFrame
/// appends a header placeholder to out and returns where the frame starts; the caller then
/// appends the payload; FinishFrame fills in the header and appends the trailer. A payload
/// above kMaxPayload throws std::length_error (out is left with the partial frame).
size_t BeginFrame(std::vector<uint8_t>& out);
void FinishFrame(std::vector<uint8_t>& out, size_t frameStart, uint8_t type, uint32_t sequence);

enum class FrameError : uint8_t {
    None,
    BadMagic,
    BadVersion,
    BadHeaderCrc,
    BadFlags,
    TooLong,     ///< payload length above the bound
    BadSequence, ///< not the next sequence number
    BadPayloadCrc,
    UnknownType, ///< a type the receiver does not know (see FrameDecoder::setKnownTypes)
};
/// A short English text for logs ("bad magic", "payload CRC mismatch", ...).
std::string_view FrameErrorText(FrameError e);

class FrameDecoder {
public:
    /// maxPayload: the largest payload this side accepts (at most kMaxPayload; larger values
    /// are taken as kMaxPayload).
    explicit FrameDecoder(uint32_t maxPayload = kMaxPayload);

    /// Takes bytes; returns how many were consumed. Stops consuming once a whole frame is
    /// ready (take it with next()) or a fault was found (error() is set). At a fault the
    /// bytes up to and including the one that showed it are consumed and nothing after them;
    /// later calls consume nothing.
    ///
    /// The checks run in the order of the protocol: magic (byte by byte as it arrives),
    /// version, header CRC, flags, length bound, sequence number (0 first, then +1,
    /// wrapping), payload CRC, type. The payload buffer is reserved only once the header
    /// passed, and payload bytes are copied once, from the input into the frame.
    size_t feed(std::span<const uint8_t> bytes);
    /// The next whole frame, or nullopt when none is ready.
    std::optional<Frame> next();
    /// The same, into frame (its payload buffer is swapped in for the next frame, so a
    /// caller that keeps one Frame does not allocate per frame). False when none is ready.
    bool next(Frame& frame);
    FrameError error() const { return error_; }
    /// The fault with what was expected and what came, for logs ("" without a fault).
    std::string errorDetail() const;

    /// Only frames whose type is marked known are accepted (all 256 by default).
    void setKnownTypes(std::span<const uint8_t> types);

    /// The sequence number the next frame must carry.
    uint32_t expectedSequence() const { return expectedSequence_; }

private:
    enum class Stage : uint8_t { Header, Payload, Trailer, Ready, Failed };

    size_t feedHeader(std::span<const uint8_t> bytes);
    size_t feedPayload(std::span<const uint8_t> bytes);
    size_t feedTrailer(std::span<const uint8_t> bytes);
    void checkHeader();
    void checkTrailer();
    void fail(FrameError e, uint32_t expected, uint32_t got);

    uint32_t maxPayload_;
    std::bitset<256> known_;
    Stage stage_ = Stage::Header;
    FrameError error_ = FrameError::None;
    uint32_t expectedSequence_ = 0;
    uint32_t faultExpected_ = 0;
    uint32_t faultGot_ = 0;

    uint8_t header_[kHeaderSize] = {};
    uint8_t trailer_[kTrailerSize] = {};
    size_t have_ = 0; ///< bytes of the current stage received
    uint32_t length_ = 0;
    uint32_t payloadCrc_ = 0; ///< running CRC of the payload bytes received
    Frame frame_;
};

} // namespace quibran::wire
