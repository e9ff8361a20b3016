/*
 * Makes each kind's frames when they are first asked for and keeps them for the rest of the
 * process. The builder drives the one shared game core into the scene wanted, composes, and copies
 * the back buffer into a bitmap of its own after each frame, so later composing leaves the kept
 * pictures alone. The core stays in whichever scene was built last. The blank and noise frames are
 * such copies too, with their pixels overwritten.
 */
#include "bench/suite/framesequences.h"
#include "bench/suite/gamescene.h"
#include "platform/frames/paletterows.h"
#include "platform/platform.h"

#include <map>
#include <random>

namespace Bench {

namespace {

constexpr int sequenceLength = 16;
constexpr int framesBeforePlay = 60;

using Sequence = std::vector<std::unique_ptr<Morvane::DIBitmap>>;

void addBackBuffer(GameCore& core, Sequence& frames) {
  frames.push_back(std::make_unique<Morvane::DIBitmap>());
  copyBackBuffer(core, *frames.back());
}

void addFrames(GameCore& core, Sequence& frames, int count) {
  for (int i = 0; i < count; ++i) {
    core.compose();
    addBackBuffer(core, frames);
  }
}

Sequence makeSequence(FrameKind kind) {
  Sequence frames;
  GameCore& core = sharedGame();
  switch (kind) {
  case FrameKind::blank:
    addBackBuffer(core, frames);
    frames.back()->blit(nullptr, 0, 0, frames.back()->width(), frames.back()->height(), 0, 0,
                        Morvane::RasterOperation::blackness);
    break;
  case FrameKind::title:
    showTitle(core);
    addFrames(core, frames, sequenceLength);
    break;
  case FrameKind::play:
    playFor(core, framesBeforePlay);
    addFrames(core, frames, sequenceLength);
    break;
  case FrameKind::heavy: {
    HeavyScene scene(core, heavyActors, heavyBursts);
    // Fewer frames than the other scenes give: the scene keeps its actors clear of the mouse for
    // framesPerBuild frames only.
    addFrames(core, frames, HeavyScene::framesPerBuild);
    break;
  }
  case FrameKind::noise: {
    // One generator with a fixed seed runs through both frames: the noise repeats from run to run,
    // while the second frame differs from the first.
    std::mt19937 numbers(sceneSeed);
    for (int i = 0; i < 2; ++i) {
      addBackBuffer(core, frames);
      Morvane::DIBitmap& frame = *frames.back();
      for (int k = 0; k < frame.imageSize; ++k) {
        frame.pixels[k] = static_cast<std::uint8_t>(numbers());
      }
    }
    break;
  }
  }
  return frames;
}

} // namespace

const std::vector<FrameCase>& frameCases() {
  static const std::vector<FrameCase> cases = {
      {"blank frame", FrameKind::blank},
      {"title screen", FrameKind::title},
      {"game in play", FrameKind::play},
      {"heavy scene (200 actors, 3 bursts)", FrameKind::heavy},
      {"noise (every pixel random)", FrameKind::noise},
  };
  return cases;
}

const Sequence& frameSequence(FrameKind kind) {
  // Entries are never erased, and a map's nodes stay put when others are added, so callers may
  // hold references to a sequence.
  static std::map<FrameKind, Sequence> sequences;
  Sequence& frames = sequences[kind];
  if (frames.empty()) {
    frames = makeSequence(kind);
  }
  return frames;
}

PlatformFrames::IndexedRows indexedRows(const Morvane::DIBitmap& frame) {
  const int height = frame.height();
  // The bitmap's rows lie bottom row first. Reading therefore starts at the last row in memory and
  // steps backwards: with 640 rows, 639 strides in, then minus one stride per row.
  return {frame.width(),
          height,
          frame.pixels + std::ptrdiff_t{height - 1} * frame.stride,
          -frame.stride,
          frame.info + Platform::bitmapInfoHeaderSize,
          PlatformFrames::paletteEntries};
}

} // namespace Bench
