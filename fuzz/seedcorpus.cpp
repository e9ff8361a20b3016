// rukato-fuzz-seeds DIR: writes the fuzzers' seed corpora, DIR/dibitmap,
// DIR/cryptfile, DIR/replayfile and DIR/form. Valid files of several sizes and depths, as the
// program itself saves them, and the damaged shapes a loader has to survive: impossible sizes,
// pixel offsets outside the file, colour tables longer than the file, depths the surface does not
// handle, and every truncation of the small files.
#include "framework/cryptfile.h"
#include "framework/dibitmap.h"
#include "framework/replayfile.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/testfiles.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TestFiles::Bytes;
using TestFiles::fileBytes;
using TestFiles::writeFileBytes;

// Offsets in a .bmp file: the file header, then the information header.
constexpr std::size_t pixelOffsetAt = 10;
// Counted from the start of the file, so each is 14 more than the field's place in the information
// header: the width, at 4 there, is at 18 here.
constexpr std::size_t infoSizeAt = 14;
constexpr std::size_t widthAt = 18;
constexpr std::size_t heightAt = 22;
constexpr std::size_t planesAt = 26;
constexpr std::size_t bitCountAt = 28;
constexpr std::size_t compressionAt = 30;
constexpr std::size_t colorsUsedAt = 46;

// Lowest byte first, as .bmp fields are stored. The four bytes must exist already; nothing is
// appended.
void put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

void put16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A .bmp file as saveFile writes it, with patterned colours and pixels.
Bytes bitmapFile(const fs::path& scratch, int width, int height, int bitCount) {
  Morvane::DIBitmap surface;
  surface.create(width, height, bitCount);
  for (int i = 0; i < surface.imageSize; ++i) {
    surface.pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
  }
  if (bitCount <= 8) {
    for (std::size_t i = 0; i < (std::size_t{4} << bitCount); ++i) {
      surface.info[Platform::bitmapInfoHeaderSize + i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
  }
  surface.saveFile(scratch.c_str());
  Bytes bytes = fileBytes(scratch);
  fs::remove(scratch);
  return bytes;
}

class Corpus {
public:
  explicit Corpus(fs::path directory) : directory(std::move(directory)) {
    fs::create_directories(this->directory);
  }
  void add(const std::string& name, const Bytes& bytes) {
    writeFileBytes(directory / name, bytes);
    ++count;
  }
  int count = 0;

private:
  fs::path directory;
};

void addBitmapSeeds(Corpus& corpus, const fs::path& scratch) {
  const int depths[] = {1, 4, 8, 24, 32};
  // The odd widths bring in row padding: 5 pixels at depth 8 fill 5 of 8 bytes, and 33 pixels at
  // depth 1 need a second group of four.
  const int sizes[][2] = {{1, 1}, {5, 2}, {7, 5}, {16, 16}, {33, 3}, {64, 24}};
  for (const int depth : depths) {
    for (const auto& size : sizes) {
      corpus.add("valid-" + std::to_string(depth) + "bit-" + std::to_string(size[0]) + "x" +
                     std::to_string(size[1]) + ".bmp",
                 bitmapFile(scratch, size[0], size[1], depth));
    }
  }

  // Every truncation of the smallest file of each depth: the information
  // header, the colour table and the rows each cut at every byte.
  for (const int depth : depths) {
    // At depth 1 a width of 9 makes the pixels of a row spill into a second byte.
    const Bytes whole = bitmapFile(scratch, depth == 1 ? 9 : 1, 2, depth);
    // Stops one byte short of the whole file, which would be a valid seed and not a truncation.
    for (std::size_t length = 0; length < whole.size(); ++length) {
      corpus.add("truncated-" + std::to_string(depth) + "bit-" + std::to_string(length) + ".bmp",
                 Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    }
  }

  const Bytes paletted = bitmapFile(scratch, 5, 2, 8);
  const Bytes trueColour = bitmapFile(scratch, 3, 2, 32);
  // Takes the bytes by value, so each variant differs from its base in one field and the base
  // stays intact for the next.
  const auto variant = [&corpus](const std::string& name, Bytes bytes, std::size_t offset,
                                 std::uint32_t value, bool sixteenBits = false) {
    // Planes and bit count are two-byte fields next to each other. A four-byte write at the bit
    // count would run into the compression field at 30.
    if (sixteenBits) {
      put16(bytes, offset, static_cast<std::uint16_t>(value));
    } else {
      put32(bytes, offset, value);
    }
    corpus.add(name + ".bmp", bytes);
  };
  for (const auto& [base, baseName] : {std::pair{paletted, "8bit"}, {trueColour, "32bit"}}) {
    const std::string prefix = std::string(baseName) + "-";
    // As signed numbers the second and third are -1 and -2, the latter a top-down image of the
    // right size. 0x10000000 rows of 8 bytes make 2^31, one more than an int holds, and 3 is one
    // row more than the file has.
    for (const std::uint32_t height :
         {0u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u, 0x7FFFFFFFu, 0x10000000u, 3u, 1000u}) {
      variant(prefix + "height-" + std::to_string(height), base, heightAt, height);
    }
    // 0xFFFFFFFB is -5. 0x20000001 pixels of 8 bits are 2^32 + 8 bits, which 32-bit arithmetic
    // would cut down to 8, a single pixel. A width of 6 still fits the 8-byte rows of the 8-bit
    // base, so that variant remains well-formed.
    for (const std::uint32_t width :
         {0u, 0xFFFFFFFBu, 0x7FFFFFFFu, 0x40000000u, 0x20000001u, 6u, 65536u}) {
      variant(prefix + "width-" + std::to_string(width), base, widthAt, width);
    }
    const auto size = static_cast<std::uint32_t>(base.size());
    // Around the borders: 13 is the last byte of the file header, 53 the last of the information
    // header, 54 and 57 lie in the colour table of the 8-bit file, and three offsets sit at the
    // end of the file.
    for (const std::uint32_t offset : {0u, 13u, 53u, 54u, 57u, size - 1, size, size + 1,
                                       0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
      variant(prefix + "pixel-offset-" + std::to_string(offset), base, pixelOffsetAt, offset);
    }
    // 2^bitCount colour entries that the file does not hold, and depths
    // between the ones the surface handles.
    for (const std::uint32_t depth :
         {0u, 2u, 3u, 5u, 7u, 9u, 15u, 16u, 31u, 33u, 48u, 64u, 255u, 0xFFFFu}) {
      variant(prefix + "bitcount-" + std::to_string(depth), base, bitCountAt, depth, true);
    }
    // The checks take 40 and nothing else; 39 and 41 are its direct neighbours.
    for (const std::uint32_t infoSize : {0u, 12u, 39u, 41u, 108u, 124u, 0xFFFFFFFFu}) {
      variant(prefix + "info-size-" + std::to_string(infoSize), base, infoSizeAt, infoSize);
    }
    for (const std::uint32_t compression : {1u, 2u, 3u, 4u, 5u, 0xFFFFFFFFu}) {
      variant(prefix + "compression-" + std::to_string(compression), base, compressionAt,
              compression);
    }
    // checkBitmapFile looks at neither the planes nor the colours used, so it expects this variant
    // and the next to load.
    variant(prefix + "no-planes", base, planesAt, 0, true);
    variant(prefix + "colours-used-huge", base, colorsUsedAt, 0xFFFFFFFFu);
    Bytes wrongSignature = base;
    wrongSignature[0] = 'M';
    wrongSignature[1] = 'B';
    corpus.add(prefix + "signature-MB.bmp", wrongSignature);
    Bytes trailing = base;
    // The rows still end inside the file, so the extra bytes must not cause a rejection.
    trailing.insert(trailing.end(), 300, 0xEE);
    corpus.add(prefix + "trailing-bytes.bmp", trailing);
  }
  // The pixel rows further in than the colour table ends: a gap the file
  // header's offset skips.
  Bytes gap = paletted;
  // 1078 is 14 + 40 + 1024, the end of the colour table. The stored offset has to grow by the same
  // 16 bytes, or the filler would be read as pixels.
  gap.insert(gap.begin() + 1078, 16, 0x77);
  put32(gap, pixelOffsetAt, 1078 + 16);
  corpus.add("8bit-gap-before-pixels.bmp", gap);
}

void addScoreSeeds(Corpus& corpus, const fs::path& scratch) {
  Morvane::CryptFile file;
  const std::uint8_t data[] = {0xE8, 0x03, 0x00, 0x00, 0x80, 0x80, 0x80, 0x80, 0x7F};
  for (int length = 0; length <= 9; ++length) {
    file.write(scratch.c_str(), data, length);
    corpus.add("valid-" + std::to_string(length) + ".dat", fileBytes(scratch));
  }
  const std::uint32_t scores[] = {0, 1000, 0xFFFFFFFF, 0x80808080, 0x7F7F7F7F};
  for (const std::uint32_t score : scores) {
    file.write(scratch.c_str(), &score, sizeof score);
    corpus.add("score-" + std::to_string(score) + ".dat", fileBytes(scratch));
  }
  fs::remove(scratch);
  corpus.add("one-byte.dat", {0});
  corpus.add("one-byte-bad.dat", {1});
  corpus.add("four-bytes.dat", {0, 0xE8, 0x03, 0});
  corpus.add("five-bytes-bad-check.dat", {1, 0xE8, 0x03, 0, 0});
  corpus.add("ends-after-check-byte.dat", {0, 1, 2, 3, 4, 10});
  corpus.add("ends-after-bad-check-byte.dat", {0, 1, 2, 3, 4, 11});
  corpus.add("more-than-fits.dat", {0, 1, 2, 3, 4, 10, 5});
  Bytes garbage(256);
  for (std::size_t i = 0; i < garbage.size(); ++i) {
    garbage[i] = static_cast<std::uint8_t>(i * 101 + 7);
  }
  corpus.add("garbage.dat", garbage);
}

// Replays as the game records them: idle, keys, the joystick plugged in and
// out, long runs, each flavour; and their every truncation of the small one.
void addReplaySeeds(Corpus& corpus) {
  Morvane::FrameInput idle;
  idle.focused = true;
  Morvane::FrameInput stick = idle;
  stick.joystickRangesKnown = true;
  stick.joystickRanges = {0, 65535, 0, 65535};
  stick.joystickPositionKnown = true;
  stick.joystickPosition = {0, 65535, 1};
  for (int flavour = 0; flavour < Morvane::randomFlavourCount; ++flavour) {
    Morvane::ReplayFile replay;
    replay.flavour = static_cast<Morvane::RandomFlavour>(flavour);
    replay.seed = 1798934400u + static_cast<std::uint32_t>(flavour);
    replay.claimedScore = 1000;
    for (int reading = 0; reading < 3000; ++reading) {
      Morvane::FrameInput input = reading % 700 < 350 ? idle : stick;
      input.keys = static_cast<std::uint8_t>(reading / 40 % 3 == 0 ? 1u << (reading / 120 % 8) : 0);
      input.focused = reading % 1000 < 900;
      replay.append(input);
    }
    corpus.add("play-" + std::string(Morvane::randomFlavourName(replay.flavour)) + ".replay",
               replay.encode());
  }
  Morvane::ReplayFile small;
  small.append(idle);
  small.append(stick);
  small.append(idle);
  const Bytes whole = small.encode();
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    corpus.add("small-" + std::to_string(length) + ".replay",
               Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
  }
}

// Queries and forms as the game and the ranking pages send them, and the
// shapes of damage the decoder must refuse.
void addFormSeeds(Corpus& corpus) {
  // The later entries hold an escaped NUL, a repeated key, an empty field, a key without a value
  // and escapes that are cut short or not hexadecimal.
  const char* texts[] = {
      "title=rukato&command=showregistry&cryptscore=8234&checksum=148",
      "title=rukato&command=showregistry&cryptscore=-536869678&checksum=41297869",
      "title=rukato&command=register&cryptscore=1234&checksum=42&name=Big+Cheese",
      "name=%3Cscript%3E%F0%9F%A7%80%E2%80%8F&name=%00",
      "offset=100&limit=20&&page=2&x",
      "a=%4&b=%zz&c=%",
  };
  int index = 0;
  for (const char* text : texts) {
    // The NUL in the list is spelled %00, so it does not end the C string and the whole text is
    // copied.
    const std::string bytes(text);
    corpus.add("form-" + std::to_string(index++) + ".txt", Bytes(bytes.begin(), bytes.end()));
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: rukato-fuzz-seeds DIRECTORY\n");
    return 2;
  }
  Headless::reset();
  const fs::path root = argv[1];
  fs::create_directories(root);
  const fs::path scratch = root / "scratch.tmp";
  Corpus bitmaps(root / "dibitmap");
  addBitmapSeeds(bitmaps, scratch);
  Corpus scores(root / "cryptfile");
  addScoreSeeds(scores, scratch);
  Corpus replays(root / "replayfile");
  addReplaySeeds(replays);
  Corpus forms(root / "form");
  addFormSeeds(forms);
  std::printf("%d bitmap seeds, %d score file seeds, %d replay seeds, %d form seeds in %s\n",
              bitmaps.count, scores.count, replays.count, forms.count, root.c_str());
  return 0;
}
