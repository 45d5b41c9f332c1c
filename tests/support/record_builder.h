// Builders for capture records: start from a kind and set what a case needs.
#pragma once

#include "capture/capture_record.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <random>

namespace quibran::test {

/// A record of the given kind with every other byte zero.
inline CAPTURE_RECORD make_record(uint8_t kind) {
    CAPTURE_RECORD r;
    std::memset(&r, 0, sizeof r);
    r.bKind = kind;
    return r;
}

/// A CAN data frame: standard identifiers are stored shifted left by 18.
inline CAPTURE_RECORD make_can(uint8_t kind, uint32_t id, bool extended,
                               std::initializer_list<uint8_t> data, uint32_t time = 0) {
    CAPTURE_RECORD r = make_record(kind);
    r.dwTime = time;
    r.dwId = extended ? id : (id << 18);
    r.bFrame = static_cast<uint8_t>((extended ? 0x80 : 0) | (data.size() & 0x0F));
    r.cCount = static_cast<int8_t>(data.size());
    size_t i = 0;
    for (uint8_t d : data)
        r.abData[i++] = d;
    return r;
}

/// An ISO-TP frame: the given bytes (control byte first, at most 8) in an 8-byte CAN data
/// frame, the rest padded with 0xAA.
inline CAPTURE_RECORD make_isotp(uint8_t kind, uint32_t id, bool extended,
                                 std::initializer_list<uint8_t> bytes, uint32_t time = 0) {
    CAPTURE_RECORD r =
        make_can(kind, id, extended, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}, time);
    size_t i = 0;
    for (uint8_t d : bytes)
        if (i < 8) r.abData[i++] = d;
    return r;
}

/// A LIN record: protected identifier pid, sync byte, break field and response bytes
/// (data then checksum); cCount is set to the number of response bytes unless given.
inline CAPTURE_RECORD make_lin(uint8_t kind, uint8_t pid, std::initializer_list<uint8_t> response,
                               uint32_t time = 0) {
    CAPTURE_RECORD r = make_record(kind);
    r.dwTime = time;
    r.dwId = (static_cast<uint32_t>(0x00) << 24) | (static_cast<uint32_t>(0x55) << 16) |
             (static_cast<uint32_t>(pid) << 8);
    r.cCount = static_cast<int8_t>(response.size());
    size_t i = 0;
    for (uint8_t d : response)
        r.abData[i++] = d;
    return r;
}

/// dwId of a LIN record: protected identifier in byte 13, sync byte in byte 14, break field in
/// byte 15 (byte 12 is not read).
constexpr uint32_t lin_header(uint8_t pid, uint8_t sync, uint8_t breakField) {
    return (static_cast<uint32_t>(breakField) << 24) | (static_cast<uint32_t>(sync) << 16) |
           (static_cast<uint32_t>(pid) << 8);
}

/// Counter time stamp (bit 31 set) and time-of-day stamp.
constexpr uint32_t counter_time(uint32_t count) {
    return 0x80000000u | (count & 0x7FFFFFFFu);
}
constexpr uint32_t clock_time(uint32_t h, uint32_t m, uint32_t s, uint32_t sub) {
    return (h << 24) | (m << 16) | (s << 8) | sub;
}

/// A record for comparisons against a reference formatter: every byte random, then kind,
/// form, count, status and time biased toward the values the formatters branch on (sample
/// flags, marker kinds, error frames, LIN progress -5 ... 18, headerless runs, plausible
/// times of day).
/// Digital inputs 0x12 and analog values 15, -15, 0, 995: the cells read "1001", "  +0.2",
/// "  -0.1", "   0.0" and " +10.0".
inline void set_inputs(CAPTURE_RECORD& r) {
    r.bInputs = 0x12;
    r.sAnalog1 = 15;
    r.sAnalog2 = -15;
    r.sAnalog3 = 0;
    r.sAnalog4 = 995;
}

inline CAPTURE_RECORD random_record(std::mt19937& rng) {
    CAPTURE_RECORD r;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&r);
    for (size_t i = 0; i < sizeof r; ++i)
        bytes[i] = static_cast<uint8_t>(rng());
    static constexpr uint8_t kKinds[] = {0,    1,    2,    3,    4,    5,    0x0F, 0x10,
                                         0x11, 0x12, 0x13, 0x14, 0x40, 0x41, 0x50, 0x51,
                                         0x7F, 0x80, 0x90, 0xEF, 0xFF, 0x1F};
    if (rng() % 8 != 0) r.bKind = kKinds[rng() % std::size(kKinds)];
    static constexpr uint8_t kFrames[] = {0,    1,    2,    0x08, 0x28, 0x38, 0x3F, 0x48,
                                          0x68, 0x88, 0xA8, 0xB8, 0xE8, 0x0F, 0x2F, 0xF8};
    if (rng() % 4 != 0) r.bFrame = kFrames[rng() % std::size(kFrames)];
    if (rng() % 4 != 0) r.cCount = static_cast<int8_t>(static_cast<int>(rng() % 24) - 5);
    const uint32_t statusPick = rng() % 4;
    if (statusPick == 0) {
        r.wStatus = static_cast<uint16_t>((1u << (rng() % 16)) | (1u << (rng() % 16)));
    } else if (statusPick == 1) {
        r.wStatus = 0;
    }
    if (rng() % 3 == 0) r.dwTime = clock_time(rng() % 24, rng() % 60, rng() % 60, rng() % 50);
    return r;
}

} // namespace quibran::test
