// Helpers of the wire tests: a bitwise CRC-32 to check the table-driven one against, hand-built
// frames whose header fields can be set to anything (with or without a matching header CRC),
// and a reader that feeds a stream in chunks and collects what the decoder hands out.
#pragma once

#include "remote/wire/frame.h"
#include "support/byte_builder.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace quibran::test {

/// The CRC-32 bit by bit, straight from the polynomial.
inline uint32_t reference_crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}
inline uint32_t reference_crc32(const Bytes& b) {
    return reference_crc32(b.data(), b.size());
}

struct RawFrame {
    uint8_t magic[4] = {'Q', 'B', 'R', 'N'};
    uint8_t version = 1;
    uint8_t type = 0x03;
    uint16_t flags = 0;
    uint32_t sequence = 0;
    Bytes payload{};
    std::optional<uint32_t> length{};     ///< default: payload.size()
    std::optional<uint32_t> headerCrc{};  ///< default: the right one
    std::optional<uint32_t> payloadCrc{}; ///< default: the right one
};

/// The frame's bytes, built field by field without the code under test.
inline Bytes make_frame(const RawFrame& f) {
    Bytes b;
    put_bytes(b, f.magic, 4);
    put_u8(b, f.version);
    put_u8(b, f.type);
    put_u16_le(b, f.flags);
    put_u32_le(b, f.sequence);
    put_u32_le(b, f.length.value_or(static_cast<uint32_t>(f.payload.size())));
    put_u32_le(b, f.headerCrc.value_or(reference_crc32(b.data(), 16)));
    b.insert(b.end(), f.payload.begin(), f.payload.end());
    put_u32_le(b, f.payloadCrc.value_or(reference_crc32(f.payload)));
    return b;
}

struct DecodeResult {
    std::vector<wire::Frame> frames;
    size_t consumed = 0;
    wire::FrameError error = wire::FrameError::None;
};

/// Feeds stream to decoder in chunks of the sizes chunkSize gives (called once per chunk),
/// taking every frame as soon as it is ready, until the stream ends or the decoder fails.
inline DecodeResult decode_stream(wire::FrameDecoder& decoder, const Bytes& stream,
                                  const std::function<size_t()>& chunkSize) {
    DecodeResult r;
    size_t at = 0;
    while (at < stream.size() && decoder.error() == wire::FrameError::None) {
        const size_t n = std::min(chunkSize(), stream.size() - at);
        std::span<const uint8_t> chunk(stream.data() + at, n);
        at += n;
        while (!chunk.empty()) {
            const size_t used = decoder.feed(chunk);
            r.consumed += used;
            chunk = chunk.subspan(used);
            while (auto f = decoder.next())
                r.frames.push_back(std::move(*f));
            if (decoder.error() != wire::FrameError::None) break;
            if (used == 0) break; // cannot happen without a fault or a frame; guard the loop
        }
    }
    r.error = decoder.error();
    return r;
}

inline DecodeResult decode_all(const Bytes& stream, uint32_t maxPayload = wire::kMaxPayload) {
    wire::FrameDecoder d(maxPayload);
    return decode_stream(d, stream, [&] { return stream.size(); });
}

} // namespace quibran::test
