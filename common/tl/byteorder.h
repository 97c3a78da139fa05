#pragma once

// Byte-order readers and writers for file and wire formats: the record files
// and heads, the device frames and the test generators. Formats are read
// and written field by field, so no layout depends on the compiler's packing
// or on the host's byte order. Readers take a pointer to enough bytes; the
// caller checks the length.

#include <cstdint>
#include <cstring>
#include <vector>

namespace tl::le {

inline uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Three bytes, low first (the packed samples of the recorders).
inline uint32_t get24(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}
inline uint32_t get32(const uint8_t *p) { return get24(p) | (static_cast<uint32_t>(p[3]) << 24); }
inline int32_t getI32(const uint8_t *p) { return static_cast<int32_t>(get32(p)); }
inline uint64_t get64(const uint8_t *p)
{
    return static_cast<uint64_t>(get32(p)) | (static_cast<uint64_t>(get32(p + 4)) << 32);
}
inline double getDouble(const uint8_t *p)
{
    const uint64_t bits = get64(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline void put8(uint8_t *p, uint8_t v) { p[0] = v; }
inline void put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Byte by byte without a loop: the compiler joins the stores into one (a
// loop of them stays a loop at -O2, a tenth of the speed on the sleep files'
// millions of samples).
inline void put24(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}
inline void put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void putI32(uint8_t *p, int32_t v) { put32(p, static_cast<uint32_t>(v)); }
inline void put64(uint8_t *p, uint64_t v)
{
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void putDouble(uint8_t *p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put64(p, bits);
}

// Appending writers for building byte strings.
inline void append16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void append24(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 3; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void append32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace tl::le

namespace tl::be {

inline uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t get24(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | static_cast<uint32_t>(p[2]);
}
inline uint32_t get32(const uint8_t *p) { return (static_cast<uint32_t>(p[0]) << 24) | get24(p + 1); }

inline void put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void put24(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 16);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v);
}
inline void put32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    put24(p + 1, v);
}

inline void append16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
inline void append24(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

} // namespace tl::be
