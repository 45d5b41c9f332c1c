// Builders for capture records: start from a kind and set what a case needs.
#pragma once

#include "capture/capture_record.h"

#include <cstring>
#include <initializer_list>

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

} // namespace quibran::test
