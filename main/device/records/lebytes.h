/*
 * Stores integers and doubles in byte buffers and reads them back, lowest byte first. Values are
 * shifted, not copied as whole words, so host byte order and alignment do not matter. The caller
 * supplies room for the field's full width.
 */
#pragma once

// Little-endian field access for the record formats. Records are written
// field by field so their layout never depends on the compiler's packing.

#include <cstdint>
#include <cstring>

namespace tl::records::le {

inline void put8(uint8_t *p, uint8_t v) { p[0] = v; }

// 0x1234 becomes the bytes 34 12.
inline void put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void putI32(uint8_t *p, int32_t v) { put32(p, static_cast<uint32_t>(v)); }

inline void putDouble(uint8_t *p, double v)
{
    uint64_t bits;
    // Copies the bit pattern, so no aliasing rule is broken.
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t get32(const uint8_t *p)
{
    // Widened before shifting: a promoted p[3] of 0x80 or more would overflow a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
           | (static_cast<uint32_t>(p[3]) << 24);
}

inline int32_t getI32(const uint8_t *p) { return static_cast<int32_t>(get32(p)); }

inline double getDouble(const uint8_t *p)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace tl::records::le
