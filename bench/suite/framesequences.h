// The frames the showing benchmarks show, made once each from the game
// itself: consecutive frames of the title, of a game in play and of the
// heavy scene, and the two extremes, a blank frame and random noise (two
// noise frames, so that every row of every frame changes).
#pragma once

#include "framework/dibitmap.h"
#include "platform/frames/changedrows.h"

#include <memory>
#include <string>
#include <vector>

namespace Bench {

enum class FrameKind { blank, title, play, heavy, noise };

struct FrameCase {
  std::string group;
  FrameKind kind;
};

// The cases in the order of the tables.
const std::vector<FrameCase>& frameCases();

// The frames in the order the game drew them; the first alone is the
// frame converted on its own.
const std::vector<std::unique_ptr<Morvane::DIBitmap>>& frameSequence(FrameKind kind);

// An 8-bit surface of ours as the changed-rows repaint reads it.
PlatformFrames::IndexedRows indexedRows(const Morvane::DIBitmap& frame);

} // namespace Bench
