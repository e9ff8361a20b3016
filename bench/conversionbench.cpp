// Showing a frame: the 480 x 640 back buffer converted through its palette
// into the 32-bit canvas the window shows, against SDL converting the same
// INDEX8 picture to ARGB8888 and against memcpy of the 1.2 MB result, for
// frames the game really draws and for the two extremes.
#include "bench/benchmarks.h"
#include "bench/gamescene.h"
#include "bench/ratioreport.h"
#include "bench/sdlsurface.h"
#include "framework/dibitmap.h"
#include "platform/common/canvas.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Bench {

namespace {

constexpr int screenWidth = 480;
constexpr int screenHeight = 640;
// The braces turn the width into a size_t first, so the product is computed in that type: 480 *
// 640 * 4 = 1,228,800 bytes, the 1.2 MB of the group names.
constexpr std::size_t canvasBytes = std::size_t{screenWidth} * screenHeight * 4;
constexpr const char* section = "Showing a frame: the palette conversion to 32 bits";

enum class FrameKind { blank, title, play, heavy, noise };

// One picture to measure. group is the first half of its benchmark names, and limitTarget goes to
// the comparison with memcpy, empty where the case sets no target there.
struct FrameCase {
  std::string group;
  FrameKind kind;
  std::optional<double> limitTarget;
};

// The pictures, made once each from the game itself.
const Morvane::DIBitmap& picture(FrameKind kind) {
  static std::map<FrameKind, std::unique_ptr<Morvane::DIBitmap>> pictures;
  // Looking up a new kind inserts a null pointer, so null means not made yet. As made refers to
  // the map's own entry, filling it below fills the cache, and later benchmarks of that kind
  // convert the very same bytes.
  std::unique_ptr<Morvane::DIBitmap>& made = pictures[kind];
  if (made) {
    return *made;
  }
  made = std::make_unique<Morvane::DIBitmap>();
  GameCore& core = sharedGame();
  switch (kind) {
  case FrameKind::blank:
    copyBackBuffer(core, *made);
    // The copied back buffer gives the bitmap its form; the blackness then covers all 480 x 640
    // pixels, so it does not matter what the game drew last.
    made->blit(nullptr, 0, 0, screenWidth, screenHeight, 0, 0, Morvane::RasterOperation::blackness);
    break;
  case FrameKind::title:
    showTitle(core);
    copyBackBuffer(core, *made);
    break;
  case FrameKind::play:
    playFor(core, 60);
    copyBackBuffer(core, *made);
    break;
  case FrameKind::heavy: {
    // The scene is drawn by running one frame, and the braces keep it alive until the copy has
    // been taken.
    HeavyScene scene(core, 200, 3);
    core.frame();
    copyBackBuffer(core, *made);
    break;
  }
  case FrameKind::noise: {
    copyBackBuffer(core, *made);
    // A fixed seed gives the same noise in every run. The cast keeps the low 8 bits, so 0x12345678
    // becomes index 0x78, and any of the 256 palette entries can come up.
    std::mt19937 numbers(sceneSeed);
    for (int i = 0; i < made->imageSize; ++i) {
      made->pixels[i] = static_cast<std::uint8_t>(numbers());
    }
    break;
  }
  }
  return *made;
}

void convert(PlatformCommon::Canvas& canvas, const Morvane::DIBitmap& frame) {
  // Source and target rectangles have the same size, so nothing is scaled.
  PlatformCommon::stretchDibits(canvas, 0, 0, screenWidth, screenHeight, 0, 0, screenWidth,
                                screenHeight, frame.pixels, frame.info, 0,
                                Morvane::RasterOperation::sourceCopy);
}

void ourConversion(benchmark::State& state, FrameKind kind) {
  // The picture is fetched before the loop, which keeps the drawing of it out of the timing.
  const Morvane::DIBitmap& frame = picture(kind);
  PlatformCommon::Canvas canvas(screenWidth, screenHeight);
  for (auto _ : state) {
    convert(canvas, frame);
    // Nothing reads the canvas, so this keeps the compiler from treating the writes to it as
    // needless.
    benchmark::ClobberMemory();
  }
  // Counts the 32-bit output, not the 8-bit source, so the rates of the three benchmarks compare
  // directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * canvasBytes));
}

void sdlConversion(benchmark::State& state, FrameKind kind) {
  const Morvane::DIBitmap& frame = picture(kind);
  Surface source = indexedCopy(frame);
  Surface target = blankSurface(screenWidth, screenHeight, SDL_PIXELFORMAT_ARGB8888);
  // One untimed blit, whose result is checked against our conversion before anything is measured.
  SDL_BlitSurface(source.get(), nullptr, target.get(), nullptr);
  PlatformCommon::Canvas canvas(screenWidth, screenHeight);
  convert(canvas, frame);
  // Reads the target as one run of pixels, which relies on its rows of 480 * 4 = 1920 bytes
  // following each other without padding.
  const auto* converted = static_cast<const std::uint32_t*>(target->pixels);
  for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
    // SDL fills the alpha byte and the canvas leaves it zero, so it is masked off: 0xFF102030
    // compares as 0x00102030.
    if ((converted[i] & 0x00FFFFFF) != canvas.pixels[i]) {
      state.SkipWithError("SDL converts to other colours than ours");
      return;
    }
  }
  for (auto _ : state) {
    SDL_BlitSurface(source.get(), nullptr, target.get(), nullptr);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * canvasBytes));
}

void copiedResult(benchmark::State& state) {
  // Both buffers are written here, before the timing starts. The copy does not depend on the
  // picture; it is registered under each group so that every group has its own limit to compare
  // with.
  std::vector<std::uint8_t> source(canvasBytes, 1);
  std::vector<std::uint8_t> target(canvasBytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), canvasBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * canvasBytes));
}

} // namespace

void registerConversionBenchmarks() {
  static const std::vector<FrameCase> frames = {
      {"blank frame", FrameKind::blank, std::nullopt},
      {"title screen", FrameKind::title, 1.5},
      {"game in play", FrameKind::play, 1.5},
      {"heavy scene (200 actors, 3 bursts)", FrameKind::heavy, std::nullopt},
      {"noise (every pixel random)", FrameKind::noise, std::nullopt},
  };
  const std::string sdl = "SDL_BlitSurface INDEX8 to ARGB8888";
  const std::string limit = "memcpy of the 1.2 MB result";
  for (const FrameCase& frame : frames) {
    const FrameKind kind = frame.kind;
    // The kind is captured by value because the benchmark runs after this loop has ended.
    measure(frame.group + "/" + ours, [kind](benchmark::State& state) {
      ourConversion(state, kind);
    })->Unit(benchmark::kMicrosecond);
    measure(frame.group + "/" + sdl, [kind](benchmark::State& state) {
      sdlConversion(state, kind);
    })->Unit(benchmark::kMicrosecond);
    measure(frame.group + "/" + limit, copiedResult)->Unit(benchmark::kMicrosecond);
    // The group and the second name must be spelled as in the registrations above, since together
    // they make up the benchmark's name.
    plan().compare(section, {frame.group, sdl, RatioKind::speedUp, 1.0});
    plan().compare(section, {frame.group, limit, RatioKind::overLimit, frame.limitTarget});
  }
}

} // namespace Bench
