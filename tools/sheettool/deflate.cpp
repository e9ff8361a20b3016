/*
 * Packs bytes into a zlib stream: a two-byte header, deflate blocks and the Adler-32 checksum of
 * the unpacked input. zlibStream chooses between plain stored blocks and a single block in the
 * fixed Huffman code. For the latter, writeCompressed finds earlier repeats through chains of
 * positions with equal hashes and sends literals and matches through BitWriter, which gathers bits
 * into bytes of the output.
 */
#include "tools/sheettool/deflate.h"

#include <algorithm>
#include <array>

namespace SheetTool {

namespace {

// The most a block's 16-bit length field can hold.
constexpr std::size_t maximumStoredBlock = 65535;
constexpr std::size_t windowSize = 32768;
constexpr std::size_t minimumMatch = 3;
constexpr std::size_t maximumMatch = 258;
// Bounds the time spent on very repetitive input, at the price of sometimes missing a longer
// match.
constexpr int maximumChainSteps = 128;
constexpr int hashBits = 15;

// Entry i belongs to symbol 257 + i and is the shortest length it covers; the extra bits add the
// rest. The bases must stay ascending, as writeMatch searches them by bisection.
constexpr std::array<int, 29> lengthBases = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                             15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> lengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> distanceBases = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> distanceExtraBits = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                   4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                   9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Bits go out least significant first, as deflate packs them.
class BitWriter {
public:
  explicit BitWriter(std::vector<std::uint8_t>& output) : output(output) {}

  void writeBits(std::uint32_t value, int count) {
    for (int bit = 0; bit < count; ++bit) {
      pushBit((value >> bit) & 1U);
    }
  }

  // Huffman codes are defined most significant bit first.
  void writeCode(std::uint32_t code, int length) {
    for (int bit = length - 1; bit >= 0; --bit) {
      pushBit((code >> bit) & 1U);
    }
  }

  // The unused high bits of a last partial byte go out as zeros. On a byte boundary nothing is
  // written. pushBit calls this for each full byte, but the end of the stream has to call it too,
  // or the last bits are lost.
  void flush() {
    if (usedBits > 0) {
      output.push_back(pending);
      pending = 0;
      usedBits = 0;
    }
  }

private:
  void pushBit(std::uint32_t bit) {
    pending = static_cast<std::uint8_t>(pending | (bit << usedBits));
    if (++usedBits == 8) {
      flush();
    }
  }

  std::vector<std::uint8_t>& output;
  std::uint8_t pending = 0;
  int usedBits = 0;
};

// The fixed code has four runs of symbols, each counting up from its own first code. Literal 65
// becomes 0x30 + 65 = 0x71 in 8 bits, and the end mark 256 becomes seven zero bits.
void writeLiteralOrLength(BitWriter& writer, int symbol) {
  if (symbol < 144) {
    writer.writeCode(static_cast<std::uint32_t>(0x30 + symbol), 8);
  } else if (symbol < 256) {
    writer.writeCode(static_cast<std::uint32_t>(0x190 + symbol - 144), 9);
  } else if (symbol < 280) {
    writer.writeCode(static_cast<std::uint32_t>(symbol - 256), 7);
  } else {
    writer.writeCode(static_cast<std::uint32_t>(0xC0 + symbol - 280), 8);
  }
}

// Takes lengths from 3 to 258 and distances from 1 to 32768. upper_bound finds the first base
// above the value, so the one before it is the right entry. Length 20 gives entry 12 with base 19:
// symbol 269, then 1 in two extra bits. Length 258 gets the last entry, which has no extra bits.
void writeMatch(BitWriter& writer, int length, int distance) {
  int lengthCode = static_cast<int>(
      std::upper_bound(lengthBases.begin(), lengthBases.end(), length) - lengthBases.begin() - 1);
  writeLiteralOrLength(writer, 257 + lengthCode);
  writer.writeBits(static_cast<std::uint32_t>(length - lengthBases[lengthCode]),
                   lengthExtraBits[lengthCode]);
  // Distance 100 gives entry 13 with base 97: code 13 in five bits, then 3 in five extra bits.
  int distanceCode =
      static_cast<int>(std::upper_bound(distanceBases.begin(), distanceBases.end(), distance) -
                       distanceBases.begin() - 1);
  writer.writeCode(static_cast<std::uint32_t>(distanceCode), 5);
  writer.writeBits(static_cast<std::uint32_t>(distance - distanceBases[distanceCode]),
                   distanceExtraBits[distanceCode]);
}

// Reads three bytes, so callers first make sure that many are left. The product wraps at 32 bits
// and its top 15 bits index the head table. Different bytes can share a hash, so a hit still has
// to be compared.
std::uint32_t hashAt(std::span<const std::uint8_t> bytes, std::size_t position) {
  std::uint32_t value = (static_cast<std::uint32_t>(bytes[position]) << 16) |
                        (static_cast<std::uint32_t>(bytes[position + 1]) << 8) |
                        bytes[position + 2];
  return (value * 2654435761U) >> (32 - hashBits);
}

// head holds the newest position for each hash, and previous links a position to the one before it
// with the same hash, in a ring of one window. The search is greedy: it takes the longest match
// found here without trying the next position. Empty input yields just the block header and the
// end mark.
void writeCompressed(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& output) {
  BitWriter writer(output);
  writer.writeBits(1, 1); // the final block
  writer.writeBits(1, 2); // fixed Huffman code
  constexpr std::size_t none = SIZE_MAX;
  std::vector<std::size_t> head(std::size_t{1} << hashBits, none);
  std::vector<std::size_t> previous(windowSize, none);
  auto insert = [&](std::size_t position) {
    if (position + minimumMatch <= bytes.size()) {
      std::uint32_t hash = hashAt(bytes, position);
      // The old head must be saved as the link before it is overwritten.
      previous[position % windowSize] = head[hash];
      head[hash] = position;
    }
  };
  std::size_t position = 0;
  while (position < bytes.size()) {
    std::size_t bestLength = 0;
    std::size_t bestDistance = 0;
    if (position + minimumMatch <= bytes.size()) {
      // Keeps the comparison inside the input and the length within what one match can express.
      std::size_t limit = std::min(maximumMatch, bytes.size() - position);
      std::size_t candidate = head[hashAt(bytes, position)];
      // The current position is inserted only after the search, so a candidate is always older and
      // the distance at least 1.
      for (int step = 0;
           step < maximumChainSteps && candidate != none && position - candidate <= windowSize;
           ++step) {
        std::size_t length = 0;
        // The candidate may run on into the bytes being matched. "aaaaa" becomes the literal a and
        // a match of length 4 at distance 1, which the reader copies byte by byte.
        while (length < limit && bytes[candidate + length] == bytes[position + length]) {
          ++length;
        }
        // Newer positions come first, so on equal lengths the nearer one stays, and its distance
        // never takes more bits.
        if (length > bestLength) {
          bestLength = length;
          bestDistance = position - candidate;
          if (length == limit) {
            break;
          }
        }
        std::size_t next = previous[candidate % windowSize];
        // A slot of the ring may already hold a newer position: stop there.
        if (next == none || next >= candidate) {
          break;
        }
        candidate = next;
      }
    }
    if (bestLength >= minimumMatch) {
      writeMatch(writer, static_cast<int>(bestLength), static_cast<int>(bestDistance));
      // Covered positions are entered as well, so that later matches can start inside this one.
      for (std::size_t covered = 0; covered < bestLength; ++covered) {
        insert(position + covered);
      }
      position += bestLength;
    } else {
      writeLiteralOrLength(writer, bytes[position]);
      insert(position);
      ++position;
    }
  }
  writeLiteralOrLength(writer, 256); // end of block
  writer.flush();
}

// The loop body runs before its test, so empty input still gets the one final block a stream
// needs. 70000 bytes make blocks of 65535 and 4465, and only the second is marked last.
void writeStored(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& output) {
  std::size_t position = 0;
  do {
    std::size_t length = std::min(maximumStoredBlock, bytes.size() - position);
    bool last = position + length == bytes.size();
    output.push_back(last ? 1 : 0); // BFINAL, then block type 00, padded to the byte
    // The length goes out low byte first, followed by its complement: 5 is written as 05 00 FA FF.
    output.push_back(static_cast<std::uint8_t>(length & 0xFF));
    output.push_back(static_cast<std::uint8_t>(length >> 8));
    output.push_back(static_cast<std::uint8_t>(~length & 0xFF));
    output.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
    output.insert(output.end(), bytes.begin() + static_cast<std::ptrdiff_t>(position),
                  bytes.begin() + static_cast<std::ptrdiff_t>(position + length));
    position += length;
  } while (position < bytes.size());
}

} // namespace

// Taking the remainder at each step keeps both sums below 65521, so they cannot overflow. Empty
// input gives 1; the single byte 97 gives 98 in both halves, 0x00620062.
std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  constexpr std::uint32_t modulus = 65521;
  std::uint32_t low = 1;
  std::uint32_t high = 0;
  for (std::uint8_t byte : bytes) {
    low = (low + byte) % modulus;
    high = (high + low) % modulus;
  }
  return (high << 16) | low;
}

std::vector<std::uint8_t> zlibStream(std::span<const std::uint8_t> bytes, DeflateMode mode) {
  // Deflate with a 32 KiB window; the check bits make the header a multiple of 31.
  std::vector<std::uint8_t> output = {0x78, 0x01};
  if (mode == DeflateMode::stored) {
    writeStored(bytes, output);
  } else {
    writeCompressed(bytes, output);
  }
  std::uint32_t check = adler32(bytes);
  // The checksum goes out high byte first, unlike the lengths of stored blocks.
  for (int shift = 24; shift >= 0; shift -= 8) {
    output.push_back(static_cast<std::uint8_t>(check >> shift));
  }
  return output;
}

} // namespace SheetTool
