/*
 * Computes the CRC-32 through a 256-entry table built at compile time. Each byte picks an entry by
 * the low eight bits of the running state, so data may arrive in pieces of any size with the same
 * result.
 */
#include "tools/common/crc32.h"

#include <array>

namespace ToolSupport {

namespace {

constexpr std::uint32_t reversedPolynomial = 0xEDB88320U;

constexpr std::array<std::uint32_t, 256> makeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t entry = 0; entry < table.size(); ++entry) {
    std::uint32_t value = entry;
    for (int bit = 0; bit < 8; ++bit) {
      // A low bit of 1 is shifted out before the polynomial is XORed in.
      value = (value & 1U) != 0 ? reversedPolynomial ^ (value >> 1) : value >> 1;
    }
    table[entry] = value;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> table = makeTable();

} // namespace

void Crc32::add(std::uint8_t byte) {
  state = table[(state ^ byte) & 0xFFU] ^ (state >> 8);
}

void Crc32::add(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    add(byte);
  }
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  Crc32 crc;
  crc.add(bytes);
  return crc.value();
}

} // namespace ToolSupport
