// Little-endian integer fields for the fixed binary layouts (capture records, setup blocks,
// device information, settings records). A field is a byte array with typed access, so a
// record built from them has alignment 1, no padding and the exact stored size, and every
// read is an explicit little-endian load wherever the bytes lie.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace quibran {

namespace detail {
template <typename T>
constexpr T ByteSwap(T v) {
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(v);
    U r = 0;
    for (unsigned i = 0; i < sizeof(T); ++i) {
        r = static_cast<U>((r << 8) | (u & 0xFFu));
        u = static_cast<U>(u >> 8);
    }
    return static_cast<T>(r);
}
} // namespace detail

/// Reads a little-endian integer of type T from p (any alignment).
template <typename T>
inline T LoadLe(const void* p) {
    static_assert(std::is_integral_v<T>);
    T v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = detail::ByteSwap(v);
    return v;
}

/// Stores v as a little-endian integer at p (any alignment).
template <typename T>
inline void StoreLe(void* p, T v) {
    static_assert(std::is_integral_v<T>);
    if constexpr (std::endian::native == std::endian::big) v = detail::ByteSwap(v);
    std::memcpy(p, &v, sizeof v);
}

inline uint16_t LoadLe16(const void* p) {
    return LoadLe<uint16_t>(p);
}
inline uint32_t LoadLe32(const void* p) {
    return LoadLe<uint32_t>(p);
}
inline int32_t LoadLeS32(const void* p) {
    return LoadLe<int32_t>(p);
}

/// A little-endian integer field of a packed record.
template <typename T>
class Le {
public:
    Le() = default;
    Le(T v) { StoreLe(bytes_, v); }                  // NOLINT: fields take plain values
    operator T() const { return LoadLe<T>(bytes_); } // NOLINT
    Le& operator=(T v) {
        StoreLe(bytes_, v);
        return *this;
    }
    Le& operator|=(T v) { return *this = static_cast<T>(T(*this) | v); }
    Le& operator&=(T v) { return *this = static_cast<T>(T(*this) & v); }
    Le& operator+=(T v) { return *this = static_cast<T>(T(*this) + v); }
    T value() const { return *this; }

private:
    uint8_t bytes_[sizeof(T)];
};

using LeU16 = Le<uint16_t>;
using LeU32 = Le<uint32_t>;
using LeS16 = Le<int16_t>;
using LeS32 = Le<int32_t>;

static_assert(sizeof(LeU32) == 4 && alignof(LeU32) == 1);
static_assert(std::is_trivially_copyable_v<LeU32> && std::is_standard_layout_v<LeU32>);

/// Copies a packed record's bytes out of / into raw storage.
template <typename Record>
inline const uint8_t* BytesOf(const Record& r) {
    static_assert(std::is_trivially_copyable_v<Record> && alignof(Record) == 1);
    return reinterpret_cast<const uint8_t*>(&r);
}
template <typename Record>
inline uint8_t* BytesOf(Record& r) {
    static_assert(std::is_trivially_copyable_v<Record> && alignof(Record) == 1);
    return reinterpret_cast<uint8_t*>(&r);
}

/// Four-character tags ("DINF", "MDCL", "SUP2" ...) as the u32 their bytes form when read
/// little-endian.
constexpr uint32_t FourCc(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

} // namespace quibran
