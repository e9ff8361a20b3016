// CRC-32 as zlib and PNG compute it, fed byte by byte.
#pragma once

#include <cstdint>
#include <span>

namespace ToolSupport {

class Crc32 {
public:
  void add(std::uint8_t byte);
  void add(std::span<const std::uint8_t> bytes);
  std::uint32_t value() const { return state ^ 0xFFFFFFFFU; }

private:
  std::uint32_t state = 0xFFFFFFFFU;
};

std::uint32_t crc32(std::span<const std::uint8_t> bytes);

} // namespace ToolSupport
