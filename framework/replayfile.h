// A replay: what one run of the program needs to be played again exactly,
// the generator's flavour and seed and the input of every frame from the
// first on (docs/replays.md has the format, byte by byte). The readings are
// run-length coded: a stretch of identical frames is one run, so the title
// left alone for an hour costs a few bytes.
//
// parse() takes bytes from anyone: it bounds every size, never reads past
// its input, and accepts only a file encode() could have written (up to
// runs split where encode() would have joined them).
#pragma once

#include "framework/frameinput.h"
#include "framework/randomgenerator.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Morvane {

class ReplayFile {
public:
  static constexpr std::array<std::uint8_t, 4> magic = {'R', 'K', 'R', 'P'};
  static constexpr std::uint8_t version = 1;
  static constexpr std::size_t headerBytes = 24;
  // The largest file parse() reads: scores of hours of play, and no more
  // than about 60 MB of runs once read.
  static constexpr std::size_t maxBytes = 4u << 20;
  // The most readings a replay holds: the one at start-up and one a frame,
  // about 23 days at the game's 30 ms a frame.
  static constexpr std::uint32_t maxReadings = 1u << 26;

  struct Run {
    std::uint32_t repeat = 0; // 1 or more readings alike
    FrameInput input;
  };

  RandomFlavour flavour = platformRandomFlavour;
  std::uint32_t seed = 0;
  // The best score the game had read from its file when the run began: it
  // shows on the screen, and nothing in play depends on it.
  std::uint32_t startBestScore = 0;
  // The score the recorder saw at the last Game Over: a hint for whoever
  // files the replay; what counts is the score the replay plays to.
  std::uint32_t claimedScore = 0;

  // Adds the next reading, joined to the last run when equal to it. False
  // (and nothing added) once the replay holds maxReadings, or when its file
  // would grow beyond maxBytes: what is recorded always parses.
  bool append(const FrameInput& input);
  // The start-up reading and one per frame recorded.
  std::uint32_t readingCount() const { return readingCount_; }
  // The size of encode()'s bytes.
  std::size_t encodedSize() const { return encodedBytes_; }
  const std::vector<Run>& runs() const { return runs_; }

  std::vector<std::uint8_t> encode() const;
  // The replay in these bytes, or nothing with `error` set to one line
  // starting "replay: " that says what is wrong.
  static std::optional<ReplayFile> parse(std::span<const std::uint8_t> bytes, std::string& error);

  // The readings one after the other, from the start-up one on.
  class Cursor {
  public:
    explicit Cursor(const ReplayFile& replay) : replay_(&replay) {}
    // The next reading; false when all have been read.
    bool next(FrameInput& input);

  private:
    const ReplayFile* replay_;
    std::size_t run_ = 0;
    std::uint32_t usedOfRun_ = 0;
  };

private:
  std::vector<Run> runs_;
  std::uint32_t readingCount_ = 0;
  std::size_t encodedBytes_ = headerBytes;
};

} // namespace Morvane
