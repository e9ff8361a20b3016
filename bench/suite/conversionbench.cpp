// The palette conversion alone: the 480 x 640 back buffer converted through
// its palette into 32 bits, against SDL converting the same INDEX8 picture
// to ARGB8888 and against memcpy of the 1.2 MB result, for frames the game
// really draws and for the two extremes, with warm caches and in cold
// memory. What showing a frame costs as a whole is in showbench.cpp.
#include "bench/suite/benchmarks.h"
#include "bench/suite/coldcache.h"
#include "bench/suite/framesequences.h"
#include "bench/suite/ratioreport.h"
#include "bench/suite/sdlsurface.h"
#include "framework/dibitmap.h"
#include "game/screen.h"
#include "platform/frames/canvas.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Bench {

namespace {

constexpr std::size_t canvasBytes = std::size_t{Screen::width} * Screen::height * 4;
constexpr const char* section = "The palette conversion to 32 bits alone";

void convert(PlatformFrames::Canvas& canvas, const Morvane::DIBitmap& frame) {
  PlatformFrames::stretchDibits(canvas, 0, 0, Screen::width, Screen::height, 0, 0, Screen::width,
                                Screen::height, frame.pixels, frame.info, 0,
                                Morvane::RasterOperation::sourceCopy);
}

Work ourConversion(FrameKind kind) {
  const Morvane::DIBitmap& frame = *frameSequence(kind).front();
  auto canvas = std::make_shared<PlatformFrames::Canvas>(Screen::width, Screen::height);
  return [canvas, &frame] { convert(*canvas, frame); };
}

Work sdlConversion(benchmark::State& state, FrameKind kind) {
  const Morvane::DIBitmap& frame = *frameSequence(kind).front();
  auto source = std::make_shared<Surface>(indexedCopy(frame));
  auto target = std::make_shared<Surface>(
      blankSurface(Screen::width, Screen::height, SDL_PIXELFORMAT_ARGB8888));
  SDL_BlitSurface(source->get(), nullptr, target->get(), nullptr);
  PlatformFrames::Canvas canvas(Screen::width, Screen::height);
  convert(canvas, frame);
  const auto* converted = static_cast<const std::uint32_t*>((*target)->pixels);
  for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
    if ((converted[i] & 0x00FFFFFF) != canvas.pixels[i]) {
      state.SkipWithError("SDL converts to other colours than ours");
      return {};
    }
  }
  return [source, target] { SDL_BlitSurface(source->get(), nullptr, target->get(), nullptr); };
}

Work copiedResult() {
  auto source = std::make_shared<std::vector<std::uint8_t>>(canvasBytes, 1);
  auto target = std::make_shared<std::vector<std::uint8_t>>(canvasBytes);
  return [source, target] { std::memcpy(target->data(), source->data(), canvasBytes); };
}

std::optional<double> limitTarget(FrameKind kind) {
  return kind == FrameKind::title || kind == FrameKind::play ? std::optional<double>(1.5)
                                                             : std::nullopt;
}

} // namespace

void registerConversionBenchmarks() {
  const std::string sdl = "SDL_BlitSurface INDEX8 to ARGB8888";
  const std::string limit = "memcpy of the 1.2 MB result";
  for (const FrameCase& frame : frameCases()) {
    const FrameKind kind = frame.kind;
    measureWarmAndCold(frame.group, ours,
                       [kind](benchmark::State&) { return ourConversion(kind); });
    measureWarmAndCold(frame.group, sdl,
                       [kind](benchmark::State& state) { return sdlConversion(state, kind); });
    measureWarmAndCold(frame.group, limit, [](benchmark::State&) { return copiedResult(); });
    // Against SDL the conversion is judged on the whole path of showing a
    // frame (showbench.cpp): alone it is not what an SDL program does.
    plan().compare(section, {frame.group, sdl, RatioKind::speedUp, std::nullopt});
    plan().compare(section, {frame.group, limit, RatioKind::overLimit, limitTarget(kind)});
  }
  for (const FrameCase& frame : frameCases()) {
    plan().compare(section + std::string(", in cold memory"),
                   {coldName(frame.group), sdl, RatioKind::speedUp, std::nullopt});
    plan().compare(section + std::string(", in cold memory"),
                   {coldName(frame.group), limit, RatioKind::overLimit, std::nullopt});
  }
}

} // namespace Bench
