// Byte stuffing of frames on a serial line: XON (0x11), XOFF (0x13) and the escape byte 0x7D
// are sent as 0x7D followed by the byte XOR 0x20, so the line's flow control bytes never
// occur inside a frame. Both ends always stuff, whatever the flow control setting.
//
// The decoder takes the line's bytes chunk by chunk (an escape at the end of one chunk pairs
// with the first byte of the next). A bare XON or XOFF is the line's own flow control (the
// peer's driver may put one anywhere, even between an escape and its byte) and is dropped.
// An escape followed by a byte that does not give 0x11, 0x13 or 0x7D is a fault: the decoder
// stops for good and the caller drops the link.
//
// Threads: an Unstuffer belongs to the thread that reads the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quibran::wire {

inline constexpr uint8_t kXon = 0x11;
inline constexpr uint8_t kXoff = 0x13;
inline constexpr uint8_t kStuffEscape = 0x7D;
inline constexpr uint8_t kStuffXor = 0x20;

/// True for the bytes that are sent escaped (0x11, 0x13, 0x7D).
constexpr bool IsStuffedByte(uint8_t b) {
    return b == kXon || b == kXoff || b == kStuffEscape;
}

/// Appends bytes to out, stuffed.
void AppendStuffed(std::vector<uint8_t>& out, std::span<const uint8_t> bytes);
std::vector<uint8_t> Stuff(std::span<const uint8_t> bytes);

class Unstuffer {
public:
    /// Appends the bytes of chunk, unstuffed, to out. False at a fault (out then holds the
    /// bytes before it); once failed, every later call appends nothing and returns false.
    bool feed(std::span<const uint8_t> chunk, std::vector<uint8_t>& out);
    bool failed() const { return failed_; }
    /// An escape byte waits for its partner in the next chunk.
    bool pendingEscape() const { return escape_; }

private:
    bool escape_ = false;
    bool failed_ = false;
};

} // namespace quibran::wire
