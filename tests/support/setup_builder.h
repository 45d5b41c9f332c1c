// Builders for setup records and blocks: a record stored with a chosen size, tagged blocks,
// record payloads filled with non-default bytes, field reads by offset, and buffers that end
// exactly where their heap allocation ends (so that a read past them is a sanitizer error).
#pragma once

#include "setup/device_info_codec.h"
#include "setup/record_reader.h"
#include "setup/setup_defaults.h"
#include "support/byte_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>

namespace quibran::test {

template <typename Record>
Bytes bytes_of(const Record& r) {
    return Bytes(BytesOf(r), BytesOf(r) + sizeof r);
}

/// A record as an older or newer writer stores it: its own bytes cut to s, or followed by
/// `fill` bytes up to s, with the size field saying s.
template <typename Record>
Bytes stored_record(const Record& r, size_t s, uint8_t fill = 0xEE) {
    Bytes b(BytesOf(r), BytesOf(r) + std::min(s, sizeof r));
    b.resize(s, fill);
    if (s >= 4) set_u32_le(b, 0, static_cast<uint32_t>(s));
    return b;
}

/// A tagged block with the given body size field (which need not match the body).
inline Bytes block(std::string_view tag, uint32_t bodySize, const Bytes& body) {
    Bytes b;
    put_text(b, tag);
    put_u32_le(b, bodySize);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}
inline Bytes block(std::string_view tag, const Bytes& body) {
    return block(tag, static_cast<uint32_t>(body.size()), body);
}

/// A container record: its header (size = 8 + the children, counts at +5, +6, +7) and the
/// children's bytes back to back.
inline Bytes container(uint8_t count5, uint8_t count6, uint8_t count7,
                       std::initializer_list<Bytes> children) {
    Bytes b;
    size_t size = 8;
    for (const Bytes& c : children)
        size += c.size();
    put_u32_le(b, static_cast<uint32_t>(size));
    put_u8(b, 0);
    put_u8(b, count5);
    put_u8(b, count6);
    put_u8(b, count7);
    for (const Bytes& c : children)
        b.insert(b.end(), c.begin(), c.end());
    return b;
}
/// A container with one list of children (the count at +7).
inline Bytes container(uint8_t count, std::initializer_list<Bytes> children) {
    return container(0, 0, count, children);
}

inline void set_u8(Bytes& b, size_t offset, uint8_t v) {
    b.at(offset) = v;
}
inline void set_u16_le(Bytes& b, size_t offset, uint16_t v) {
    b.at(offset) = static_cast<uint8_t>(v);
    b.at(offset + 1) = static_cast<uint8_t>(v >> 8);
}

inline void append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}

// Field reads by offset within a record, so expectations can be written as the stored layout
// gives them.
template <typename Record>
uint8_t u8_at(const Record& r, size_t offset) {
    return BytesOf(r)[offset];
}
template <typename Record>
uint16_t u16_at(const Record& r, size_t offset) {
    return LoadLe16(BytesOf(r) + offset);
}
template <typename Record>
uint32_t u32_at(const Record& r, size_t offset) {
    return LoadLe32(BytesOf(r) + offset);
}

/// Fills bytes [from, to) of a record with a seed-dependent pattern that avoids 0 and 0xFF.
template <typename Record>
void scramble(Record& r, uint32_t seed, size_t from = 4, size_t to = sizeof(Record)) {
    uint32_t x = seed * 2654435761u + 0x9E3779B9u;
    uint8_t* p = BytesOf(r);
    for (size_t i = from; i < to; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p[i] = static_cast<uint8_t>(1 + x % 254);
    }
}

/// A main setup whose every field holds a non-default value; the record sizes and container
/// headers stay as written by this program, and so do the zero bytes after a trigger
/// condition's enabled byte.
inline SetupMain scrambled_setup_main(uint32_t seed) {
    SetupMain m = DefaultSetupMain();
    uint32_t k = seed;
    scramble(m.functionSelect, ++k);
    for (auto& c : m.channels.can.channel)
        scramble(c, ++k);
    for (auto& c : m.channels.lin.channel)
        scramble(c, ++k);
    scramble(m.functionParams.analog, ++k);
    for (auto& c : m.trigger.conditions) {
        scramble(c, ++k, 4, 5);
        scramble(c.condition, ++k);
        scramble(c.action, ++k);
    }
    for (auto& c : m.trigger.counters)
        scramble(c, ++k);
    for (auto& v : m.trigger.values)
        scramble(v, ++k);
    scramble(m.protocol.protocol, ++k);
    scramble(m.monitorOptions, ++k);
    scramble(m.idEntries, ++k);
    scramble(m.reserved2856, ++k);
    scramble(m.reserved2872, ++k);
    scramble(m.text3012, ++k);
    scramble(m.miscOptions, ++k);
    scramble(m.panelOptions, ++k);
    scramble(m.linSchedule, ++k);
    return m;
}

inline CanFrameTable scrambled_can_frame_table(uint32_t seed) {
    CanFrameTable t = Defaulted<CanFrameTable>();
    uint32_t k = seed;
    for (auto& e : t.entries) {
        scramble(e, ++k, 4, offsetof(CanFrameEntry, variation));
        scramble(e.variation, ++k);
    }
    for (auto& row : t.steps)
        for (auto& s : row) {
            scramble(s, ++k, 4, offsetof(CanFrameStep, variation));
            scramble(s.variation, ++k);
        }
    return t;
}

inline LinFrameTable scrambled_lin_frame_table(uint32_t seed) {
    LinFrameTable t = Defaulted<LinFrameTable>();
    uint32_t k = seed;
    for (auto& e : t.entries) {
        scramble(e, ++k, 4, offsetof(LinFrameEntry, variation));
        scramble(e.variation, ++k);
    }
    return t;
}

/// A device information block built from a scrambled setup with the given function and
/// configuration, with every part that the analyzer fills (trigger state values, device
/// record, statistics) scrambled as well.
inline DeviceInfoBlock scrambled_device_info(uint32_t seed, uint8_t function, uint8_t configuration,
                                             uint8_t kind = 32) {
    SetupMain m = scrambled_setup_main(seed);
    m.functionSelect.function = function;
    m.functionSelect.configuration = configuration;
    DeviceInfoBlock d = BuildDeviceInfoBlock(&m);
    d.setup.informationKind = kind;
    uint32_t k = seed + 1000;
    scramble(d.triggerState, ++k, 4, 12);
    for (auto& c : d.triggerState.counters)
        scramble(c, ++k, 0, 4);
    for (auto& v : d.triggerState.values)
        scramble(v, ++k, 0, 4);
    scramble(d.device, ++k);
    scramble(d.record12, ++k);
    scramble(d.record72, ++k);
    scramble(d.record56, ++k);
    return d;
}

/// A device information block body as its stored parts, each of which a case may replace by
/// a shorter, longer or broken one; body() puts them together with the sizes of the body and
/// of the setup copy made to fit.
struct DinfParts {
    uint8_t kind = 0;
    // Inside the setup copy.
    Bytes functionSelect, idEntries, channelPart, paramPart, empty, protocolPart;
    // After it.
    Bytes triggerState, device, record12, record72, record56;

    explicit DinfParts(const DeviceInfoBlock& d) {
        const uint8_t* p = BytesOf(d);
        auto slice = [p](size_t from, size_t to) { return Bytes(p + from, p + to); };
        kind = d.setup.informationKind;
        functionSelect = slice(12, 20);
        idEntries = slice(20, 260);
        channelPart = slice(260, 1448);
        paramPart = slice(1448, 1460);
        empty = slice(1460, 1464);
        protocolPart = slice(1464, 1484);
        triggerState = slice(1484, 1560);
        device = slice(1560, 1612);
        record12 = slice(1612, 1624);
        record72 = slice(1624, 1696);
        record56 = slice(1696, 1752);
    }

    Bytes setupCopy() const {
        Bytes b{0, 0, 0, 0, 0, 0, kind, 0};
        for (const Bytes* part :
             {&functionSelect, &idEntries, &channelPart, &paramPart, &empty, &protocolPart})
            b.insert(b.end(), part->begin(), part->end());
        set_u32_le(b, 0, static_cast<uint32_t>(b.size()));
        return b;
    }

    Bytes body() const {
        Bytes b{0, 0, 0, 0};
        const Bytes copy = setupCopy();
        b.insert(b.end(), copy.begin(), copy.end());
        for (const Bytes* part : {&triggerState, &device, &record12, &record72, &record56})
            b.insert(b.end(), part->begin(), part->end());
        set_u32_le(b, 0, static_cast<uint32_t>(b.size()));
        return b;
    }
};

/// Bytes copied into a heap block of exactly their number, so that the last byte of the
/// span is the last byte of the allocation.
class ExactBuffer {
public:
    explicit ExactBuffer(const Bytes& b, size_t n) : size_(n), data_(new uint8_t[n]) {
        std::copy(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n), data_.get());
    }
    explicit ExactBuffer(const Bytes& b) : ExactBuffer(b, b.size()) {}
    ByteSpan span() const { return {data_.get(), size_}; }

private:
    size_t size_;
    std::unique_ptr<uint8_t[]> data_;
};

} // namespace quibran::test
