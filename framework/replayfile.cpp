/*
 * Packs frame readings into runs, writes the runs as bytes and reads them back. append() keeps
 * `encodedBytes_` equal to the size encode() would produce, so it can refuse a reading before the
 * file outgrows what parse() accepts. parse() goes through a Reader whose first failure sticks,
 * and builds the same runs again. putRun() and readRun() mirror each other field by field, so a
 * change to one needs the same change in the other. A Cursor finally unrolls the runs into single
 * readings.
 */
#include "framework/replayfile.h"

#include <algorithm>

namespace Morvane {

namespace {

// The flags byte of a run.
constexpr std::uint8_t focusedFlag = 1;
constexpr std::uint8_t rangesFlag = 2;
constexpr std::uint8_t positionFlag = 4;
constexpr std::uint8_t knownFlags = focusedFlag | rangesFlag | positionFlag;

// An unsigned 32-bit number in at most 5 bytes (LEB128).
constexpr int maxNumberBytes = 5;

// Lowest byte first, whatever the machine's own order: 0x12345678 becomes 78 56 34 12.
void putWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

// Seven bits a byte, lowest first, with the top bit set on all but the last: 300 becomes AC 02.
// numberBytes() counts the same steps and must change along with this.
void putNumber(std::vector<std::uint8_t>& out, std::uint32_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

// Reads from a span that it never leaves; once a read fails, every later
// read fails too, and `problem` says why.
class Reader {
public:
  // The span does not own its bytes, so they must outlive the reader.
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool byte(std::uint8_t& value) {
    if (!ok()) {
      return false;
    }
    if (at_ >= bytes_.size()) {
      return fail("replay: truncated");
    }
    value = bytes_[at_++];
    return true;
  }

  // On failure `value` may hold the bytes read so far, so it counts only when the result is true.
  bool word(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint8_t part = 0;
      if (!byte(part)) {
        return false;
      }
      value |= static_cast<std::uint32_t>(part) << (8 * i);
    }
    return true;
  }

  // The shortest LEB128 form only, and nothing beyond 32 bits.
  bool number(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < maxNumberBytes; ++i) {
      std::uint8_t part = 0;
      if (!byte(part)) {
        return false;
      }
      const std::uint32_t bits = part & 0x7fu;
      // The fifth byte is shifted by 28, which leaves room for four bits: the largest number, 2^32
      // - 1, ends in 0F.
      if (i == maxNumberBytes - 1 && bits > 0x0fu) {
        return fail("replay: number too large");
      }
      value |= bits << (7 * i);
      if ((part & 0x80) == 0) {
        // A final zero byte adds nothing, so 80 00 would be a second spelling of 0. Refusing it
        // leaves one encoding per number, which parse() relies on when it takes the input's size
        // as the encoded size.
        if (part == 0 && i > 0) {
          return fail("replay: number not in its shortest form");
        }
        return true;
      }
    }
    // Reached when the fifth byte still announces another one.
    return fail("replay: number too large");
  }

  // Keeps the first reason, as later failures only follow from it. Returning false lets a caller
  // fail and return in one statement.
  bool fail(const char* why) {
    if (problem.empty()) {
      problem = why;
    }
    return false;
  }

  bool ok() const { return problem.empty(); }
  bool atEnd() const { return at_ == bytes_.size(); }

  std::string problem;

private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

void putRun(std::vector<std::uint8_t>& out, const ReplayFile::Run& run) {
  const FrameInput& input = run.input;
  putNumber(out, run.repeat);
  out.push_back(static_cast<std::uint8_t>((input.focused ? focusedFlag : 0) |
                                          (input.joystickRangesKnown ? rangesFlag : 0) |
                                          (input.joystickPositionKnown ? positionFlag : 0)));
  out.push_back(input.keys);
  if (input.joystickRangesKnown) {
    const Platform::JoystickCapabilities& ranges = input.joystickRanges;
    for (const std::uint32_t value : {ranges.xMin, ranges.xMax, ranges.yMin, ranges.yMax}) {
      putNumber(out, value);
    }
  }
  if (input.joystickPositionKnown) {
    const Platform::JoystickPosition& position = input.joystickPosition;
    for (const std::uint32_t value : {position.x, position.y, position.buttons}) {
      putNumber(out, value);
    }
  }
}

// Measures by really encoding, so the size cannot drift from what putRun() writes.
std::size_t runBytes(const ReplayFile::Run& run) {
  std::vector<std::uint8_t> out;
  putRun(out, run);
  return out.size();
}

std::size_t numberBytes(std::uint32_t value) {
  std::size_t bytes = 1;
  for (; value >= 0x80; value >>= 7) {
    ++bytes;
  }
  return bytes;
}

bool readRun(Reader& reader, ReplayFile::Run& run) {
  std::uint8_t flags = 0;
  // The flags have to be read before the joystick numbers, because they tell which of those are
  // present.
  if (!reader.number(run.repeat) || !reader.byte(flags) || !reader.byte(run.input.keys)) {
    return false;
  }
  // A run of 0 would take up bytes without bringing the reading count any nearer to the header's.
  if (run.repeat == 0) {
    return reader.fail("replay: empty run");
  }
  if ((flags & ~knownFlags) != 0) {
    return reader.fail("replay: unknown reading flags");
  }
  FrameInput& input = run.input;
  input.focused = (flags & focusedFlag) != 0;
  input.joystickRangesKnown = (flags & rangesFlag) != 0;
  input.joystickPositionKnown = (flags & positionFlag) != 0;
  if (input.joystickRangesKnown) {
    Platform::JoystickCapabilities& ranges = input.joystickRanges;
    std::uint32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    if (!reader.number(xMin) || !reader.number(xMax) || !reader.number(yMin) ||
        !reader.number(yMax)) {
      return false;
    }
    ranges = {xMin, xMax, yMin, yMax};
  }
  if (input.joystickPositionKnown) {
    std::uint32_t x = 0, y = 0, buttons = 0;
    if (!reader.number(x) || !reader.number(y) || !reader.number(buttons)) {
      return false;
    }
    input.joystickPosition = {x, y, buttons};
  }
  return true;
}

} // namespace

bool ReplayFile::append(const FrameInput& input) {
  if (readingCount_ >= maxReadings) {
    return false;
  }
  if (!runs_.empty() && runs_.back().input == input) {
    const std::uint32_t repeat = runs_.back().repeat;
    // Only the repeat number can change size: going from 127 to 128 adds one byte, from 128 to 129
    // none. Adding before subtracting keeps the unsigned arithmetic from dipping below zero.
    const std::size_t grown = encodedBytes_ + numberBytes(repeat + 1) - numberBytes(repeat);
    if (grown > maxBytes) {
      return false;
    }
    encodedBytes_ = grown;
    ++runs_.back().repeat;
    ++readingCount_;
    return true;
  }
  // A reading keeps only what it knows: equal readings encode alike.
  Run run;
  run.repeat = 1;
  run.input = input;
  if (!input.joystickRangesKnown) {
    run.input.joystickRanges = {};
  }
  if (!input.joystickPositionKnown) {
    run.input.joystickPosition = {};
  }
  const std::size_t bytes = runBytes(run);
  // Tested before anything is stored, so a refused reading leaves the runs, the count and the size
  // as they were.
  if (encodedBytes_ + bytes > maxBytes) {
    return false;
  }
  encodedBytes_ += bytes;
  runs_.push_back(run);
  ++readingCount_;
  return true;
}

std::vector<std::uint8_t> ReplayFile::encode() const {
  // The header is 4 bytes of magic, version, flavour, two zero bytes and four words of 4, which
  // makes the 24 of headerBytes. `encodedBytes_` starts from that constant, so a new field here
  // must be counted there.
  std::vector<std::uint8_t> out(magic.begin(), magic.end());
  out.push_back(version);
  out.push_back(static_cast<std::uint8_t>(flavour));
  out.push_back(0);
  out.push_back(0);
  putWord(out, seed);
  putWord(out, startBestScore);
  putWord(out, claimedScore);
  putWord(out, readingCount_);
  for (const Run& run : runs_) {
    putRun(out, run);
  }
  return out;
}

std::optional<ReplayFile> ReplayFile::parse(std::span<const std::uint8_t> bytes,
                                            std::string& error) {
  if (bytes.size() > maxBytes) {
    error = "replay: too large";
    return std::nullopt;
  }
  // The length is tested first because std::equal reads four bytes from the input without checking
  // where it ends.
  if (bytes.size() < magic.size() || !std::equal(magic.begin(), magic.end(), bytes.begin())) {
    error = "replay: not a replay file";
    return std::nullopt;
  }
  Reader reader(bytes.subspan(magic.size()));
  ReplayFile replay;
  std::uint8_t fileVersion = 0;
  std::uint8_t flavourNumber = 0;
  std::uint8_t reserved[2] = {};
  std::uint32_t readings = 0;
  // No early return is needed in the header: after a failure each later read returns false, and
  // the first problem is kept for the end.
  if (reader.byte(fileVersion) && fileVersion != version) {
    reader.fail("replay: unknown version");
  }
  if (reader.byte(flavourNumber) && flavourNumber >= randomFlavourCount) {
    reader.fail("replay: unknown generator");
  }
  if (reader.byte(reserved[0]) && reader.byte(reserved[1]) &&
      (reserved[0] != 0 || reserved[1] != 0)) {
    reader.fail("replay: reserved bytes set");
  }
  reader.word(replay.seed);
  reader.word(replay.startBestScore);
  reader.word(replay.claimedScore);
  if (reader.word(readings) && (readings == 0 || readings > maxReadings)) {
    reader.fail(readings == 0 ? "replay: no readings" : "replay: too many frames");
  }
  // The number may be out of range here if its check failed, but then the reader is no longer ok
  // and this replay is never returned.
  replay.flavour = static_cast<RandomFlavour>(flavourNumber);
  while (reader.ok() && replay.readingCount_ < readings) {
    Run run;
    if (!readRun(reader, run)) {
      break;
    }
    // Compares with what is left instead of adding first, since a repeat near 2^32 would wrap the
    // sum. With 10 readings announced and 7 read, a run of 4 fails against 3. The loop condition
    // keeps the subtraction from going below zero.
    if (run.repeat > readings - replay.readingCount_) {
      reader.fail("replay: more frames than its header says");
      break;
    }
    replay.readingCount_ += run.repeat;
    replay.runs_.push_back(run);
  }
  if (reader.ok() && !reader.atEnd()) {
    reader.fail("replay: bytes after the last frame");
  }
  if (!reader.ok()) {
    error = reader.problem;
    return std::nullopt;
  }
  // Lets append() go on correctly from a parsed replay, even one whose equal runs were left split.
  replay.encodedBytes_ = bytes.size();
  return replay;
}

// Moves on to the next run only when asked for a reading beyond the current one. Runs of 2 and 1
// give true three times, then false. The cursor points at the replay without owning it, so the
// replay must outlive it.
bool ReplayFile::Cursor::next(FrameInput& input) {
  const std::vector<Run>& runs = replay_->runs_;
  while (run_ < runs.size() && usedOfRun_ == runs[run_].repeat) {
    ++run_;
    usedOfRun_ = 0;
  }
  if (run_ == runs.size()) {
    return false;
  }
  ++usedOfRun_;
  input = runs[run_].input;
  return true;
}

} // namespace Morvane
