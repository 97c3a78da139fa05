/*
 * Computes two one-byte checks by table lookup: each starts at 0 and folds in one byte per step,
 * so an empty run gives 0. Both tables are built at compile time, the second as a copy of the
 * first with two entries replaced.
 */
#include "crc8maxim.h"

namespace tl::frames {

namespace {

constexpr std::array<uint8_t, 256> makeTable()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t crc = static_cast<uint8_t>(i);
        // Eight shifts, one per bit: i = 1 passes 8C, 46, 23, 9D, C2, 61, BC and ends at 0x5E.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C) : static_cast<uint8_t>(crc >> 1);
        table[static_cast<size_t>(i)] = crc;
    }
    return table;
}

constexpr std::array<uint8_t, 256> kCrcTable = makeTable();

constexpr std::array<uint8_t, 256> makeAltTable()
{
    std::array<uint8_t, 256> table = makeTable();
    table[27] = 0xBE;
    table[241] = 0x2B;
    return table;
}

constexpr std::array<uint8_t, 256> kAltTable = makeAltTable();
static_assert(kCrcTable[27] == 0xBD && kCrcTable[241] == 0x2A, "the two entries the simple display changes");

} // namespace

const std::array<uint8_t, 256> &crc8MaximTable() { return kCrcTable; }

uint8_t Crc8Maxim(const uint8_t *bytes, size_t count)
{
    uint8_t crc = 0;
    for (size_t i = 0; i < count; ++i)
        crc = kCrcTable[crc ^ bytes[i]];
    return crc;
}

uint8_t Crc8MaximAlt(const uint8_t *bytes, size_t count)
{
    uint8_t crc = 0;
    for (size_t i = 0; i < count; ++i)
        crc = kAltTable[crc ^ bytes[i]];
    return crc;
}

} // namespace tl::frames
