// zlib streams (RFC 1950) of deflate data (RFC 1951), as PNG files carry
// them: either stored blocks, or one block of LZ77 matches in the fixed
// Huffman code, which is plenty for flat pixel art.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace SheetTool {

enum class DeflateMode {
  stored,     // uncompressed blocks of up to 65,535 bytes
  compressed, // LZ77 over a 32 KiB window, fixed Huffman code
};

std::uint32_t adler32(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> zlibStream(std::span<const std::uint8_t> bytes, DeflateMode mode);

} // namespace SheetTool
