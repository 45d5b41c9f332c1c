// Wire protocol frames as a peer could send them: arbitrary bytes in arbitrary chunks through
// the frame decoder, every frame's payload through the message decoder of its type, and the
// same bytes through the serial line's unstuffer.
//
// Input: two bytes that seed the chunk sizes, then the stream.
//
// Checked: the decoder consumes each byte once and nothing after a fault; a frame re-encodes
// to exactly the bytes it came from; a message that decodes re-encodes to its payload byte
// for byte; one chunk or many give the same frames and the same fault; stuffing round trips.
#include "remote/wire/frame.h"
#include "remote/wire/messages.h"
#include "remote/wire/stuffing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>
#include <vector>

namespace {

using quibran::wire::Frame;
using quibran::wire::FrameDecoder;
using quibran::wire::FrameError;

void Require(bool ok) {
    if (!ok) std::abort();
}

/// A small xorshift for chunk sizes, seeded by the input.
struct Chunks {
    uint32_t state;
    size_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Mostly short chunks, which cut headers and trailers; sometimes long ones.
        return (state & 0x100) ? 1 + (state >> 20) % 4096 : 1 + (state >> 24) % 24;
    }
};

struct Outcome {
    size_t frames = 0;
    FrameError error = FrameError::None;
    size_t consumed = 0;
};

void CheckMessage(const Frame& frame) {
    const auto message = quibran::wire::DecodeMessage(frame);
    if (!message) return;
    Require(static_cast<uint8_t>(quibran::wire::TypeOf(*message)) == frame.type);
    std::visit([&](const auto& m) { Require(m.Encode() == frame.payload); }, *message);
    std::vector<uint8_t> again;
    quibran::wire::AppendMessage(again, *message, frame.sequence);
    Require(again == quibran::wire::EncodeFrame(frame.type, frame.sequence, frame.payload));
}

Outcome DecodeInChunks(std::span<const uint8_t> stream, Chunks* chunks) {
    FrameDecoder decoder;
    decoder.setKnownTypes(quibran::wire::KnownTypes());
    Outcome out;
    size_t frameStart = 0;
    Frame frame;
    size_t at = 0;
    while (at < stream.size()) {
        const size_t n = chunks ? std::min(chunks->next(), stream.size() - at) : stream.size();
        std::span<const uint8_t> chunk = stream.subspan(at, n);
        at += n;
        while (!chunk.empty()) {
            const size_t used = decoder.feed(chunk);
            Require(used <= chunk.size());
            out.consumed += used;
            chunk = chunk.subspan(used);
            if (decoder.next(frame)) {
                ++out.frames;
                // The frame ends where the decoder stopped; it must be those bytes exactly.
                const auto original = stream.subspan(frameStart, out.consumed - frameStart);
                const auto encoded =
                    quibran::wire::EncodeFrame(frame.type, frame.sequence, frame.payload);
                Require(
                    std::equal(encoded.begin(), encoded.end(), original.begin(), original.end()));
                frameStart = out.consumed;
                CheckMessage(frame);
            } else if (decoder.error() != FrameError::None) {
                Require(decoder.feed(stream.subspan(at)) == 0);
                Require(!decoder.next(frame));
                out.error = decoder.error();
                return out;
            } else {
                Require(chunk.empty()); // only a frame or a fault stops the decoder
            }
        }
    }
    return out;
}

void CheckStuffing(std::span<const uint8_t> stream, uint32_t seed) {
    // Stuffing any bytes and unstuffing them in chunks gives them back.
    const std::vector<uint8_t> stuffed = quibran::wire::Stuff(stream);
    for (uint8_t b : stuffed)
        Require(b != quibran::wire::kXon && b != quibran::wire::kXoff);
    quibran::wire::Unstuffer u;
    std::vector<uint8_t> back;
    Chunks chunks{seed | 1u};
    for (size_t at = 0; at < stuffed.size();) {
        const size_t n = std::min(chunks.next(), stuffed.size() - at);
        Require(u.feed(std::span(stuffed).subspan(at, n), back));
        at += n;
    }
    Require(back == std::vector<uint8_t>(stream.begin(), stream.end()));
    Require(!u.pendingEscape());

    // The input as a line's bytes: whatever unstuffs must stuff and unstuff to itself.
    quibran::wire::Unstuffer line;
    std::vector<uint8_t> plain;
    const bool ok = line.feed(stream, plain);
    Require(ok == !line.failed());
    if (!ok) {
        Require(!line.feed(stream, plain));
        return;
    }
    quibran::wire::Unstuffer again;
    std::vector<uint8_t> twice;
    Require(again.feed(quibran::wire::Stuff(plain), twice) && twice == plain);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t seed = (uint32_t{data[0]} << 8 | data[1]) * 2654435761u | 1u;
    const std::span<const uint8_t> stream(data + 2, size - 2);

    Chunks chunks{seed};
    const Outcome chunked = DecodeInChunks(stream, &chunks);
    const Outcome whole = DecodeInChunks(stream, nullptr);
    Require(chunked.frames == whole.frames && chunked.error == whole.error &&
            chunked.consumed == whole.consumed);

    CheckStuffing(stream, seed);
    return 0;
}
