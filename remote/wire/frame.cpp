#include "remote/wire/frame.h"

#include "platform/le_types.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace quibran::wire {

namespace detail {
namespace {

// Slicing-by-8: table[k][b] is the CRC register after byte b followed by k zero bytes, so
// eight input bytes fold into the register with eight lookups and no loop-carried shifts
// per byte.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        for (int i = 0; i < 8; ++i)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][b] = c;
    }
    for (uint32_t b = 0; b < 256; ++b) {
        for (size_t k = 1; k < 8; ++k)
            t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFFu];
    }
    return t;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

} // namespace
} // namespace detail

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
    const auto& t = detail::kCrcTables;
    uint32_t c = ~crc;
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    while (n >= 8) {
        const uint32_t lo = LoadLe32(p) ^ c;
        const uint32_t hi = LoadLe32(p + 4);
        c = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFFu] ^ t[2][(hi >> 8) & 0xFFu] ^ t[1][(hi >> 16) & 0xFFu] ^ t[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n-- > 0)
        c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFFu];
    return ~c;
}

size_t BeginFrame(std::vector<uint8_t>& out) {
    const size_t start = out.size();
    out.resize(start + kHeaderSize);
    return start;
}

void FinishFrame(std::vector<uint8_t>& out, size_t frameStart, uint8_t type, uint32_t sequence) {
    const size_t length = out.size() - frameStart - kHeaderSize;
    if (length > kMaxPayload) {
        throw std::length_error(
            fmt::format("frame payload of {} bytes, at most {} allowed", length, kMaxPayload));
    }
    uint8_t* h = out.data() + frameStart;
    std::memcpy(h, kMagic, sizeof kMagic);
    h[4] = kVersion;
    h[5] = type;
    StoreLe<uint16_t>(h + 6, 0);
    StoreLe<uint32_t>(h + 8, sequence);
    StoreLe<uint32_t>(h + 12, static_cast<uint32_t>(length));
    StoreLe<uint32_t>(h + 16, Crc32({h, 16}));
    const uint32_t payloadCrc = Crc32({h + kHeaderSize, length});
    uint8_t trailer[kTrailerSize];
    StoreLe<uint32_t>(trailer, payloadCrc);
    out.insert(out.end(), trailer, trailer + kTrailerSize);
}

void AppendFrame(std::vector<uint8_t>& out, uint8_t type, uint32_t sequence,
                 std::span<const uint8_t> payload) {
    if (payload.size() > kMaxPayload) {
        throw std::length_error(fmt::format("frame payload of {} bytes, at most {} allowed",
                                            payload.size(), kMaxPayload));
    }
    out.reserve(out.size() + kHeaderSize + payload.size() + kTrailerSize);
    const size_t start = BeginFrame(out);
    out.insert(out.end(), payload.begin(), payload.end());
    FinishFrame(out, start, type, sequence);
}

std::vector<uint8_t> EncodeFrame(uint8_t type, uint32_t sequence,
                                 std::span<const uint8_t> payload) {
    std::vector<uint8_t> out;
    AppendFrame(out, type, sequence, payload);
    return out;
}

std::string_view FrameErrorText(FrameError e) {
    switch (e) {
    case FrameError::None:
        return "no error";
    case FrameError::BadMagic:
        return "bad magic";
    case FrameError::BadVersion:
        return "unsupported protocol version";
    case FrameError::BadHeaderCrc:
        return "header CRC mismatch";
    case FrameError::BadFlags:
        return "nonzero flags";
    case FrameError::TooLong:
        return "payload length above the bound";
    case FrameError::BadSequence:
        return "unexpected sequence number";
    case FrameError::BadPayloadCrc:
        return "payload CRC mismatch";
    case FrameError::UnknownType:
        return "unknown message type";
    }
    return "unknown frame error";
}

FrameDecoder::FrameDecoder(uint32_t maxPayload) : maxPayload_(std::min(maxPayload, kMaxPayload)) {
    known_.set();
}

void FrameDecoder::setKnownTypes(std::span<const uint8_t> types) {
    known_.reset();
    for (uint8_t t : types)
        known_.set(t);
}

void FrameDecoder::fail(FrameError e, uint32_t expected, uint32_t got) {
    error_ = e;
    faultExpected_ = expected;
    faultGot_ = got;
    stage_ = Stage::Failed;
    // A failed decoder keeps nothing of the stream.
    frame_.payload = {};
}

std::string FrameDecoder::errorDetail() const {
    const uint32_t e = faultExpected_, g = faultGot_;
    switch (error_) {
    case FrameError::None:
        return {};
    case FrameError::BadMagic:
        return fmt::format("bad magic: byte {:#04x} at offset {}, expected {:#04x}", g & 0xFFu,
                           g >> 8, e);
    case FrameError::BadVersion:
        return fmt::format("unsupported protocol version {}, expected {}", g, e);
    case FrameError::BadHeaderCrc:
        return fmt::format("header CRC {:#010x}, computed {:#010x}", g, e);
    case FrameError::BadFlags:
        return fmt::format("flags {:#06x}, expected 0", g);
    case FrameError::TooLong:
        return fmt::format("payload length {}, at most {} accepted", g, e);
    case FrameError::BadSequence:
        return fmt::format("sequence number {}, expected {}", g, e);
    case FrameError::BadPayloadCrc:
        return fmt::format("payload CRC {:#010x}, computed {:#010x}", g, e);
    case FrameError::UnknownType:
        return fmt::format("unknown message type {:#04x}", g);
    }
    return std::string(FrameErrorText(error_));
}

size_t FrameDecoder::feed(std::span<const uint8_t> bytes) {
    size_t used = 0;
    while (used < bytes.size()) {
        const std::span<const uint8_t> rest = bytes.subspan(used);
        switch (stage_) {
        case Stage::Header:
            used += feedHeader(rest);
            break;
        case Stage::Payload:
            used += feedPayload(rest);
            break;
        case Stage::Trailer:
            used += feedTrailer(rest);
            break;
        case Stage::Ready:
        case Stage::Failed:
            return used;
        }
    }
    return used;
}

size_t FrameDecoder::feedHeader(std::span<const uint8_t> bytes) {
    size_t i = 0;
    // The magic and the version are checked as their bytes arrive, so a stream that is not
    // ours fails at its first wrong byte instead of after a whole header.
    while (have_ < 5 && i < bytes.size()) {
        const uint8_t b = bytes[i++];
        header_[have_] = b;
        if (have_ < 4 && b != kMagic[have_]) {
            fail(FrameError::BadMagic, kMagic[have_], static_cast<uint32_t>(have_ << 8) | b);
            return i;
        }
        if (have_ == 4 && b != kVersion) {
            fail(FrameError::BadVersion, kVersion, b);
            return i;
        }
        ++have_;
    }
    const size_t n = std::min(kHeaderSize - have_, bytes.size() - i);
    std::memcpy(header_ + have_, bytes.data() + i, n);
    have_ += n;
    i += n;
    if (have_ == kHeaderSize) checkHeader();
    return i;
}

void FrameDecoder::checkHeader() {
    const uint32_t stored = LoadLe32(header_ + 16);
    const uint32_t computed = Crc32({header_, 16});
    if (stored != computed) return fail(FrameError::BadHeaderCrc, computed, stored);
    const uint16_t flags = LoadLe16(header_ + 6);
    if (flags != 0) return fail(FrameError::BadFlags, 0, flags);
    const uint32_t length = LoadLe32(header_ + 12);
    if (length > maxPayload_) return fail(FrameError::TooLong, maxPayload_, length);
    const uint32_t sequence = LoadLe32(header_ + 8);
    if (sequence != expectedSequence_) {
        return fail(FrameError::BadSequence, expectedSequence_, sequence);
    }
    // Only now, with a header that passed every check, is room for the payload taken.
    length_ = length;
    frame_.type = header_[5];
    frame_.sequence = sequence;
    frame_.payload.clear();
    frame_.payload.reserve(length);
    payloadCrc_ = 0;
    have_ = 0;
    stage_ = length == 0 ? Stage::Trailer : Stage::Payload;
}

size_t FrameDecoder::feedPayload(std::span<const uint8_t> bytes) {
    const size_t n = std::min<size_t>(length_ - frame_.payload.size(), bytes.size());
    const std::span<const uint8_t> piece = bytes.first(n);
    // The one copy of the payload bytes; the CRC runs over them while they are in cache.
    frame_.payload.insert(frame_.payload.end(), piece.begin(), piece.end());
    payloadCrc_ = Crc32(piece, payloadCrc_);
    if (frame_.payload.size() == length_) {
        have_ = 0;
        stage_ = Stage::Trailer;
    }
    return n;
}

size_t FrameDecoder::feedTrailer(std::span<const uint8_t> bytes) {
    const size_t n = std::min(kTrailerSize - have_, bytes.size());
    std::memcpy(trailer_ + have_, bytes.data(), n);
    have_ += n;
    if (have_ == kTrailerSize) checkTrailer();
    return n;
}

void FrameDecoder::checkTrailer() {
    const uint32_t stored = LoadLe32(trailer_);
    if (stored != payloadCrc_) return fail(FrameError::BadPayloadCrc, payloadCrc_, stored);
    if (!known_.test(frame_.type)) return fail(FrameError::UnknownType, 0, frame_.type);
    ++expectedSequence_; // wraps after 0xFFFFFFFF
    have_ = 0;
    stage_ = Stage::Ready;
}

bool FrameDecoder::next(Frame& frame) {
    if (stage_ != Stage::Ready) return false;
    frame.type = frame_.type;
    frame.sequence = frame_.sequence;
    std::swap(frame.payload, frame_.payload);
    frame_.payload.clear();
    stage_ = Stage::Header;
    return true;
}

std::optional<Frame> FrameDecoder::next() {
    if (stage_ != Stage::Ready) return std::nullopt;
    Frame out;
    next(out);
    return out;
}

} // namespace quibran::wire
