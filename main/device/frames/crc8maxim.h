#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tl::frames {

// CRC-8/MAXIM (Dallas 1-Wire): reflected polynomial 0x8C, initial value 0,
// no final XOR. Closes every device frame and the Bluetooth adapter's text
// commands.
uint8_t Crc8Maxim(const uint8_t *bytes, size_t count);

// The 256-entry table behind Crc8Maxim: crc := table[crc ^ byte].
const std::array<uint8_t, 256> &crc8MaximTable();

// The check of the simple wireless display's value frames: the same
// calculation over crc8MaximTable() with two entries changed, T[27] = 0xBE
// (0xBD in CRC-8/MAXIM) and T[241] = 0x2B (0x2A). It differs from Crc8Maxim
// whenever the calculation looks up one of those two entries.
uint8_t Crc8MaximAlt(const uint8_t *bytes, size_t count);

} // namespace tl::frames
