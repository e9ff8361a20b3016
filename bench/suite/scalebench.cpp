// Showing a frame larger: the 32-bit 480 x 640 frame enlarged by a whole
// factor into the window's surface, each pixel a square block, against
// SDL's own scaled blit (nearest neighbour) between surfaces of the same
// format and against the least memory traffic of an enlargement: the result
// written once, from the frame read once.
#include "bench/suite/benchmarks.h"
#include "bench/suite/ratioreport.h"
#include "bench/suite/sdlsurface.h"
#include "game/screen.h"
#include "platform/frames/scaledcopy.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace Bench {

namespace {

constexpr int frameWidth = Screen::width;
constexpr int frameHeight = Screen::height;
constexpr const char* section = "Showing a frame larger: the 32-bit frame enlarged";

// A frame of random colours: nothing to gain from runs of one colour.
std::vector<std::uint32_t> noiseFrame() {
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(frameWidth) * frameHeight);
  std::mt19937 numbers(7);
  for (std::uint32_t& pixel : frame) {
    pixel = numbers() & 0x00FFFFFF;
  }
  return frame;
}

std::size_t resultBytes(int scale) {
  return static_cast<std::size_t>(frameWidth) * scale * frameHeight * scale * 4;
}

void ourEnlargement(benchmark::State& state, int scale) {
  const std::vector<std::uint32_t> frame = noiseFrame();
  std::vector<std::uint32_t> target(resultBytes(scale) / 4);
  for (auto _ : state) {
    PlatformFrames::copyScaled(frame.data(), frameWidth, frameWidth, 0, frameHeight, scale,
                               {target.data(), frameWidth * scale});
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * resultBytes(scale)));
}

void sdlEnlargement(benchmark::State& state, int scale) {
  std::vector<std::uint32_t> frame = noiseFrame();
  Surface source(SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), frameWidth, frameHeight, 32,
                                                    frameWidth * 4, SDL_PIXELFORMAT_RGB888));
  Surface target = blankSurface(frameWidth * scale, frameHeight * scale, SDL_PIXELFORMAT_RGB888);
  SDL_BlitScaled(source.get(), nullptr, target.get(), nullptr);
  std::vector<std::uint32_t> ours(resultBytes(scale) / 4);
  PlatformFrames::copyScaled(frame.data(), frameWidth, frameWidth, 0, frameHeight, scale,
                             {ours.data(), frameWidth * scale});
  const auto* enlarged = static_cast<const std::uint8_t*>(target->pixels);
  for (int y = 0; y < frameHeight * scale; ++y) {
    if (std::memcmp(enlarged + static_cast<std::ptrdiff_t>(y) * target->pitch,
                    ours.data() + static_cast<std::ptrdiff_t>(y) * frameWidth * scale,
                    static_cast<std::size_t>(frameWidth) * scale * 4) != 0) {
      state.SkipWithError("SDL enlarges to other pixels than ours");
      return;
    }
  }
  for (auto _ : state) {
    SDL_BlitScaled(source.get(), nullptr, target.get(), nullptr);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * resultBytes(scale)));
}

// The limit: every row of the result written once, with a copy of its
// frame row, so the frame is read from memory once and the result written
// once (the pixels are not the enlarged ones; the bytes moved are as few as
// an enlargement's can be).
void resultWrittenOnce(benchmark::State& state, int scale) {
  const std::vector<std::uint32_t> frame = noiseFrame();
  std::vector<std::uint32_t> target(resultBytes(scale) / 4);
  const std::size_t rowBytes = static_cast<std::size_t>(frameWidth) * 4;
  for (auto _ : state) {
    std::uint32_t* written = target.data();
    for (int y = 0; y < frameHeight; ++y) {
      const std::uint32_t* row = frame.data() + static_cast<std::ptrdiff_t>(y) * frameWidth;
      for (int copy = 0; copy < scale * scale; ++copy) {
        std::memcpy(written, row, rowBytes);
        written += frameWidth;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * resultBytes(scale)));
}

} // namespace

void registerScaleBenchmarks() {
  const std::string sdl = "SDL_BlitScaled RGB888 to RGB888";
  for (const int scale : {2, 3}) {
    const std::string group = std::to_string(scale) + "x (" + std::to_string(frameWidth * scale) +
                              " x " + std::to_string(frameHeight * scale) + ")";
    char limitName[80];
    std::snprintf(limitName, sizeof limitName, "the %.1f MB result written once from the frame",
                  static_cast<double>(resultBytes(scale)) / 1e6);
    const std::string limit = limitName;
    measure(group + "/" + ours, [scale](benchmark::State& state) {
      ourEnlargement(state, scale);
    })->Unit(benchmark::kMicrosecond);
    measure(group + "/" + sdl, [scale](benchmark::State& state) {
      sdlEnlargement(state, scale);
    })->Unit(benchmark::kMicrosecond);
    measure(group + "/" + limit, [scale](benchmark::State& state) {
      resultWrittenOnce(state, scale);
    })->Unit(benchmark::kMicrosecond);
    plan().compare(section, {group, sdl, RatioKind::speedUp, 1.0});
    plan().compare(section, {group, limit, RatioKind::overLimit, 2.0});
  }
}

} // namespace Bench
