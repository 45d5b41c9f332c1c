// Tiny builders for binary test data: little-endian puts into a growing byte vector.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace quibran::test {

using Bytes = std::vector<uint8_t>;

inline void put_u8(Bytes& b, uint8_t v) {
    b.push_back(v);
}
inline void put_u16_le(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put_u32_le(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void put_text(Bytes& b, std::string_view s) {
    b.insert(b.end(), s.begin(), s.end());
}
inline void put_bytes(Bytes& b, const void* p, size_t n) {
    if (n == 0) return;
    const size_t at = b.size();
    b.resize(at + n);
    std::memcpy(b.data() + at, p, n);
}
inline void put_zeros(Bytes& b, size_t n) {
    b.insert(b.end(), n, 0);
}

/// Overwrites 4 bytes at offset with v (little-endian).
inline void set_u32_le(Bytes& b, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t get_u32_le(const Bytes& b, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | b.at(offset + i);
    return v;
}

/// Appends a packed record's bytes.
template <typename Record>
void put_record(Bytes& b, const Record& r) {
    put_bytes(b, &r, sizeof r);
}

} // namespace quibran::test
