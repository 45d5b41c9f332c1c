/*
 * Checks the frame format from both sides: the CRC, the encoder and the incremental decoder.
 * Encoded bytes are compared with frames from make_frame, which can also override single fields to
 * build damaged ones. A frame is a 20-byte header, the payload and a 4-byte payload CRC, and
 * sequence numbers count up from 0 in each stream. The decoder is fed chunks and holds one
 * finished frame until next takes it, so feeding and taking must alternate. After its first error
 * it accepts nothing more, which is why tests use a new decoder for each stream.
 */
#include "remote/wire/frame.h"

#include "remote/wire/messages.h"
#include "wire_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace quibran::wire {
namespace {

using test::Bytes;
using test::decode_all;
using test::make_frame;
using test::RawFrame;

// The same length and seed give the same bytes on every platform, because the standard fixes the
// output of mt19937. A failure can therefore be repeated exactly.
Bytes Payload(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

// ---- CRC-32 -------------------------------------------------------------------------------

TEST(WireCrc32, CheckValueAndPieces) {
    const std::string check = "123456789";
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(check.data()),
                                         check.size());
    // 0xCBF43926 is the published CRC-32 check value for these nine digits.
    EXPECT_EQ(Crc32(bytes), 0xCBF43926u);
    EXPECT_EQ(Crc32({}), 0u);
    // The CRC of the first piece is passed on as the starting value for the second. At cut 0 the
    // first piece is empty and at cut 9 the second is, so an empty span must hand the running
    // value back unchanged.
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        EXPECT_EQ(Crc32(bytes.subspan(cut), Crc32(bytes.first(cut))), 0xCBF43926u) << cut;
    }
}

TEST(WireCrc32, MatchesTheBitwiseCrcAtEveryLengthAndAlignment) {
    // The eight-byte fold, the byte tail and unaligned starts each have their own path.
    const Bytes data = Payload(300, 1);
    // Starts 0 to 8 cover each offset within an eight-byte word and the first one again. Lengths
    // begin at 0, so inputs too short for a single fold are compared too.
    for (size_t start = 0; start < 9; ++start) {
        for (size_t n = 0; start + n <= 160; ++n) {
            ASSERT_EQ(Crc32({data.data() + start, n}),
                      test::reference_crc32(data.data() + start, n))
                << "start " << start << " length " << n;
        }
    }
}

// ---- encoding -------------------------------------------------------------------------------

TEST(WireFrame, EncodesTheHeaderFieldByField) {
    const Bytes payload = {0xAA, 0xBB, 0x11};
    // The multi-byte sequence number has four different bytes, so a field written in the wrong
    // byte order would show.
    const Bytes expected = make_frame({.type = 0x31, .sequence = 0x01020304, .payload = payload});
    EXPECT_EQ(EncodeFrame(0x31, 0x01020304, payload), expected);
    EXPECT_EQ(expected.size(), kHeaderSize + 3 + kTrailerSize);

    // An empty payload still has its trailer: the CRC of nothing, 0.
    const Bytes empty = EncodeFrame(0x34, 5, {});
    EXPECT_EQ(empty, make_frame({.type = 0x34, .sequence = 5}));
    // With no payload the trailer follows the header directly, at offset 20.
    EXPECT_EQ(test::get_u32_le(empty, 20), 0u);
}

TEST(WireFrame, AppendsAfterWhatIsThereAndBuildsInPlace) {
    const Bytes payload = Payload(100, 2);
    Bytes out = {9, 9};
    AppendFrame(out, 0x20, 7, payload);
    // The second frame is built inside out: the payload goes straight between BeginFrame and
    // FinishFrame, which gets back the value BeginFrame returned. By then 126 bytes stand before
    // it, the 2 old ones and a frame of 20 + 100 + 4, and they must stay as they are.
    const size_t start = BeginFrame(out);
    out.insert(out.end(), payload.begin(), payload.end());
    FinishFrame(out, start, 0x21, 8);

    Bytes expected = {9, 9};
    const Bytes a = make_frame({.type = 0x20, .sequence = 7, .payload = payload});
    const Bytes b = make_frame({.type = 0x21, .sequence = 8, .payload = payload});
    expected.insert(expected.end(), a.begin(), a.end());
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(out, expected);
}

TEST(WireFrame, RefusesToEncodeAPayloadAboveTheBound) {
    // One buffer serves both checks: at its full size it is one byte too long, and without its
    // last byte it is exactly the largest payload allowed.
    const Bytes big(kMaxPayload + 1);
    EXPECT_THROW(EncodeFrame(0x20, 0, big), std::length_error);
    EXPECT_NO_THROW(EncodeFrame(0x20, 0, std::span(big).first(kMaxPayload)));
}

// ---- decoding a good stream ---------------------------------------------------------------

struct Sent {
    uint8_t type;
    Bytes payload;
};

// Builds 60 frames from fixed seeds. Lengths run from 0 to 699, except that frames 0, 10, 20, 30,
// 40 and 50 are empty and frames 5, 22, 39 and 56 have 70000 to 89999 bytes. Those large ones span
// many small chunks when the stream is cut up.
std::vector<Sent> SomeFrames() {
    std::mt19937 rng(7);
    std::vector<Sent> frames;
    const auto types = KnownTypes();
    for (int i = 0; i < 60; ++i) {
        size_t n = rng() % 700;
        if (i % 10 == 0) n = 0;                     // empty payloads
        if (i % 17 == 5) n = 70000 + rng() % 20000; // a few large ones
        frames.push_back({types[rng() % types.size()], Payload(n, static_cast<uint32_t>(i))});
    }
    return frames;
}

Bytes StreamOf(const std::vector<Sent>& frames) {
    Bytes stream;
    for (size_t i = 0; i < frames.size(); ++i) {
        // The index doubles as the sequence number, since a new decoder expects 0 first and then
        // steps of one.
        AppendFrame(stream, frames[i].type, static_cast<uint32_t>(i), frames[i].payload);
    }
    return stream;
}

void ExpectFrames(const test::DecodeResult& r, const std::vector<Sent>& sent, size_t size) {
    EXPECT_EQ(r.error, FrameError::None);
    EXPECT_EQ(r.consumed, size);
    // This has to be an ASSERT, because the loop below indexes r.frames by the size of sent.
    ASSERT_EQ(r.frames.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(r.frames[i].type, sent[i].type) << i;
        EXPECT_EQ(r.frames[i].sequence, i);
        EXPECT_EQ(r.frames[i].payload, sent[i].payload) << i;
    }
}

TEST(WireFrameDecoder, AnyChunkingGivesTheSameFrames) {
    const std::vector<Sent> sent = SomeFrames();
    const Bytes stream = StreamOf(sent);

    ExpectFrames(decode_all(stream), sent, stream.size());
    {
        // A decoder remembers the next sequence number, so each pass over the stream needs a new
        // one; a used one would refuse the first frame.
        FrameDecoder d;
        ExpectFrames(test::decode_stream(d, stream, [] { return size_t{1}; }), sent, stream.size());
    }
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        // Small chunks cut headers and trailers anywhere; large ones hold several frames.
        const size_t most = seed == 3 ? 200000 : 64;
        FrameDecoder d;
        // Adding 1 gives chunks of 1 to 64 bytes, or up to 200000 for seed 3, and never an empty
        // chunk, which could not move the stream on.
        ExpectFrames(test::decode_stream(d, stream, [&] { return 1 + rng() % most; }), sent,
                     stream.size());
    }
}

TEST(WireFrameDecoder, HandsOutOneFrameAtATime) {
    Bytes stream = EncodeFrame(0x03, 0, Bytes{1, 2, 3, 4});
    AppendFrame(stream, 0x04, 1, Bytes{5, 6, 7, 8});
    FrameDecoder d;
    const size_t first = d.feed(stream);
    // 28 is 20 bytes of header, 4 of payload and 4 of trailer. The caller must keep the rest of
    // the buffer and offer it again, as the next lines do.
    EXPECT_EQ(first, 28u);                                   // stops at the end of the first frame
    EXPECT_EQ(d.feed(std::span(stream).subspan(first)), 0u); // until it is taken
    Frame f;
    ASSERT_TRUE(d.next(f));
    EXPECT_EQ(f.payload, (Bytes{1, 2, 3, 4}));
    // Taking the frame empties the decoder: it is not handed out twice, and the next feed can go
    // on with the second frame.
    EXPECT_FALSE(d.next(f));
    EXPECT_EQ(d.feed(std::span(stream).subspan(first)), 28u);
    ASSERT_TRUE(d.next(f));
    EXPECT_EQ(f.type, 0x04);
    EXPECT_EQ(f.sequence, 1u);
    EXPECT_EQ(f.payload, (Bytes{5, 6, 7, 8}));
    EXPECT_EQ(d.expectedSequence(), 2u);
}

TEST(WireFrameDecoder, LengthBoundIsInclusive) {
    const Bytes thousand = Payload(1000, 3);
    // The second argument is the largest payload the decoder accepts: 1000 bytes pass and 1001 are
    // refused.
    EXPECT_EQ(decode_all(EncodeFrame(0x20, 0, thousand), 1000).frames.size(), 1u);
    const Bytes over = EncodeFrame(0x20, 0, Payload(1001, 3));
    EXPECT_EQ(decode_all(over, 1000).error, FrameError::TooLong);

    const Bytes largest = Payload(kMaxPayload, 4);
    const auto r = decode_all(EncodeFrame(0x20, 0, largest));
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.frames[0].payload, largest);
    // A bound above the protocol's is the protocol's.
    const Bytes tooLarge = make_frame({.type = 0x20, .length = kMaxPayload + 1});
    EXPECT_EQ(decode_all(tooLarge, UINT32_MAX).error, FrameError::TooLong);
}

// ---- damaged frames -------------------------------------------------------------------------

struct Damage {
    const char* what;
    RawFrame frame; ///< the second frame of the stream (the first, sequence 0, is good)
    FrameError error;
    // For a damaged frame this is how far the decoder may read before it must stop.
    size_t faultAt;                  ///< bytes of the damaged frame consumed (0: all of it)
    void (*after)(Bytes&) = nullptr; ///< damage to the built bytes
};

TEST(WireFrameDecoder, EachDamageGivesItsErrorInTheProtocolsOrder) {
    const Bytes four = {1, 2, 3, 4};
    const uint32_t over = kMaxPayload + 1;
    // Rows with two faults pin the order of the checks: magic, version, header CRC, flags, length,
    // sequence, payload CRC, type. Flags 0x8000 with a bad length and sequence must give BadFlags,
    // for instance. The fourth value shows when each check runs: magic and version fail at the
    // very byte, the other header faults only after all 20 header bytes, and payload and type
    // faults after the whole frame with its trailer.
    const Damage cases[] = {
        {"first magic byte",
         {.magic = {'X', 'B', 'R', 'N'}, .sequence = 1},
         FrameError::BadMagic,
         1},
        {"last magic byte",
         {.magic = {'Q', 'B', 'R', 'n'}, .sequence = 1},
         FrameError::BadMagic,
         4},
        {"version 0", {.version = 0, .sequence = 1}, FrameError::BadVersion, 5},
        {"version 2 before a bad header CRC",
         {.version = 2, .sequence = 1, .headerCrc = 1},
         FrameError::BadVersion,
         5},
        {"header CRC",
         {.sequence = 1, .payload = four, .headerCrc = 0x12345678},
         FrameError::BadHeaderCrc,
         20},
        {"length bit flipped after the CRC",
         {.sequence = 1, .payload = four},
         FrameError::BadHeaderCrc,
         20,
         [](Bytes& b) { b[12] ^= 0x40; }},
        {"type changed after the CRC",
         {.sequence = 1, .payload = four},
         FrameError::BadHeaderCrc,
         20,
         [](Bytes& b) { b[5] = 0x04; }},
        {"flags 1", {.flags = 1, .sequence = 1, .payload = four}, FrameError::BadFlags, 20},
        {"flags 0x8000 before length and sequence",
         {.flags = 0x8000, .sequence = 9, .length = over},
         FrameError::BadFlags,
         20},
        {"length one over the bound", {.sequence = 1, .length = over}, FrameError::TooLong, 20},
        {"length 0xFFFFFFFF before the sequence",
         {.sequence = 9, .length = 0xFFFFFFFFu},
         FrameError::TooLong,
         20},
        {"sequence gap", {.sequence = 2, .payload = four}, FrameError::BadSequence, 20},
        {"sequence repeated", {.sequence = 0, .payload = four}, FrameError::BadSequence, 20},
        {"sequence before the payload CRC",
         {.sequence = 5, .payload = four, .payloadCrc = 0},
         FrameError::BadSequence,
         20},
        {"payload CRC",
         {.sequence = 1, .payload = four, .payloadCrc = 0xCBF43926},
         FrameError::BadPayloadCrc,
         0},
        {"payload byte flipped",
         {.sequence = 1, .payload = four},
         FrameError::BadPayloadCrc,
         0,
         [](Bytes& b) { b[21] ^= 0x01; }},
        {"empty payload with a trailer not 0",
         {.sequence = 1, .payloadCrc = 1},
         FrameError::BadPayloadCrc,
         0},
        {"payload CRC before the type",
         {.type = 0x99, .sequence = 1, .payload = four, .payloadCrc = 7},
         FrameError::BadPayloadCrc,
         0},
        {"unknown type",
         {.type = 0x99, .sequence = 1, .payload = four},
         FrameError::UnknownType,
         0},
        {"type 0", {.type = 0x00, .sequence = 1}, FrameError::UnknownType, 0},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = make_frame(c.frame);
        // This changes bytes after both CRCs were computed, so they no longer match. Byte 12 lies
        // in the header's length field, while byte 21 is the second payload byte.
        if (c.after) c.after(bad);
        const Bytes good = make_frame({.payload = {7, 7}});
        Bytes stream = good;
        stream.insert(stream.end(), bad.begin(), bad.end());
        // The good frame has 20 + 2 + 4 = 26 bytes. A bad version must therefore stop the decoder
        // after 26 + 5 = 31 bytes, and a bad payload CRC on four bytes after 26 + 28 = 54.
        const size_t faultEnd = good.size() + (c.faultAt ? c.faultAt : bad.size());
        // What follows the fault, a good frame among it, must stay unread.
        const Bytes next = make_frame({.sequence = 1, .payload = four});
        stream.insert(stream.end(), next.begin(), next.end());
        stream.insert(stream.end(), {'Q', 'B', 'R', 'N', 0xEE});

        // The error and the number of bytes consumed must not depend on how the stream was cut, so
        // each row runs once in a single chunk and once byte by byte.
        for (const bool byteByByte : {false, true}) {
            FrameDecoder d;
            d.setKnownTypes(KnownTypes());
            const auto r = byteByByte
                               ? test::decode_stream(d, stream, [] { return size_t{1}; })
                               : test::decode_stream(d, stream, [&] { return stream.size(); });
            EXPECT_EQ(r.error, c.error) << FrameErrorText(r.error);
            EXPECT_EQ(r.consumed, faultEnd);
            ASSERT_EQ(r.frames.size(), 1u); // the good first frame only
            EXPECT_EQ(r.frames[0].payload, (Bytes{7, 7}));
            // Stopped for good.
            EXPECT_EQ(d.feed(std::span(stream).subspan(faultEnd)), 0u);
            // next carries sequence 1, the very number due after the good frame, so only the
            // remembered error can keep it out.
            EXPECT_EQ(d.feed(next), 0u);
            EXPECT_FALSE(d.next().has_value());
            EXPECT_EQ(d.error(), c.error);
        }
    }
}

TEST(WireFrameDecoder, RefusesTypesOfTheOtherDirection) {
    const Bytes hello = make_frame({.type = 0x01});  // client to device
    const Bytes status = make_frame({.type = 0x31}); // device to client
    FrameDecoder client;
    client.setKnownTypes(TypesAcceptedBy(Side::Client));
    client.feed(hello);
    EXPECT_EQ(client.error(), FrameError::UnknownType);

    FrameDecoder device;
    device.setKnownTypes(TypesAcceptedBy(Side::Device));
    device.feed(status);
    EXPECT_EQ(device.error(), FrameError::UnknownType);
    // A second decoder is needed because the first has stopped at its error. The empty hello
    // passes, which shows that this layer judges the type and not what the payload should hold.
    FrameDecoder device2;
    device2.setKnownTypes(TypesAcceptedBy(Side::Device));
    device2.feed(hello);
    EXPECT_EQ(device2.error(), FrameError::None);
    EXPECT_TRUE(device2.next().has_value());
}

TEST(WireFrameDecoder, ErrorDetailSaysWhatWasExpectedAndWhatCame) {
    Bytes stream = make_frame({});
    const Bytes gap = make_frame({.sequence = 3});
    stream.insert(stream.end(), gap.begin(), gap.end());
    FrameDecoder d;
    // A single feed would stop after the first frame, so the helper, which also takes frames out,
    // is used to reach the second one.
    test::decode_stream(d, stream, [&] { return stream.size(); });
    EXPECT_EQ(d.errorDetail(), "sequence number 3, expected 1");

    FrameDecoder big;
    // Only the announced length is changed and no such payload follows; the header alone is enough
    // for the error and its text.
    big.feed(make_frame({.length = 0xFFFFFFFFu}));
    EXPECT_EQ(big.errorDetail(), "payload length 4294967295, at most 1048576 accepted");

    FrameDecoder magic;
    // Three bytes are enough, since the magic is checked as it arrives: 'x' is 0x78 where 'R',
    // 0x52, belongs.
    magic.feed(Bytes{'Q', 'B', 'x'});
    EXPECT_EQ(magic.errorDetail(), "bad magic: byte 0x78 at offset 2, expected 0x52");
    EXPECT_EQ(FrameDecoder().errorDetail(), "");
}

TEST(WireFrameDecoder, EveryErrorHasItsOwnText) {
    std::set<std::string_view> texts;
    // The loop relies on UnknownType being the last enumerator and on values without gaps from 0.
    // An error added after it would go untested, while one added before it changes the count
    // below.
    for (int e = 0; e <= static_cast<int>(FrameError::UnknownType); ++e) {
        texts.insert(FrameErrorText(static_cast<FrameError>(e)));
    }
    // The set drops equal texts, so nine entries, None and the eight errors, mean that no two
    // share a text.
    EXPECT_EQ(texts.size(), 9u);
    EXPECT_EQ(FrameErrorText(FrameError::BadPayloadCrc), "payload CRC mismatch");
}

} // namespace
} // namespace quibran::wire
