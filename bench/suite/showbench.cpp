// The whole path of showing a frame, from the 8-bit back buffer to the
// 32-bit pixels of the window's surface, over consecutive frames the game
// drew: ours compares the bands the back buffer names as written (what was
// drawn in this frame or in the last, which the clear wrote again) with the
// frame shown last and converts only what differs; an SDL developer blits
// the INDEX8 frame into the window surface in one SDL_BlitSurface. Beside
// them the two halves of ours alone: comparing every row, and converting
// the bands written without comparing. With warm caches and in cold memory.
#include "bench/suite/benchmarks.h"
#include "bench/suite/coldcache.h"
#include "bench/suite/framesequences.h"
#include "bench/suite/ratioreport.h"
#include "bench/suite/sdlsurface.h"
#include "framework/dibitmap.h"
#include "platform/frames/changedrows.h"
#include "platform/frames/paletterows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace Bench {

namespace {

constexpr const char* section = "Showing a frame: the whole path into the window's surface";
constexpr const char* coldSection =
    "Showing a frame: the whole path into the window's surface, in cold memory";
constexpr std::uint8_t background = 0;

using Sequence = std::vector<std::unique_ptr<Morvane::DIBitmap>>;

// The window's surface: 32 bits, as SDL's window surface on X11 is.
Surface windowSurface(const Morvane::DIBitmap& frame) {
  return blankSurface(frame.width(), frame.height(), SDL_PIXELFORMAT_RGB888);
}

PlatformFrames::PixelRows shownRows(SDL_Surface& surface) {
  return {static_cast<std::uint32_t*>(surface.pixels),
          surface.pitch / static_cast<std::ptrdiff_t>(sizeof(std::uint32_t))};
}

bool sameColors(SDL_Surface& first, SDL_Surface& second) {
  const auto* a = static_cast<const std::uint32_t*>(first.pixels);
  const auto* b = static_cast<const std::uint32_t*>(second.pixels);
  const std::size_t count = static_cast<std::size_t>(first.pitch / 4) * first.h;
  for (std::size_t i = 0; i < count; ++i) {
    if ((a[i] & 0x00FFFFFF) != (b[i] & 0x00FFFFFF)) {
      return false;
    }
  }
  return true;
}

// Shows the frames one after the other, on and on.
struct Showing {
  const Sequence& frames;
  std::size_t next = 0;
  const Morvane::DIBitmap& nextFrame() { return *frames[next++ % frames.size()]; }
};

// The bands the back buffer names as written, for a frame that follows
// `before`: what was drawn in either. Taken here as the columns of each row
// that are not background in either, joined into bands as the back buffer
// joins its rows, so that the sequence can be shown round and round.
std::vector<Morvane::RowBand> writtenBands(const Morvane::DIBitmap& now,
                                           const Morvane::DIBitmap& before) {
  const PlatformFrames::IndexedRows rowsNow = indexedRows(now);
  const PlatformFrames::IndexedRows rowsBefore = indexedRows(before);
  std::vector<Morvane::RowBand> bands;
  for (int row = 0; row < rowsNow.height; ++row) {
    const std::uint8_t* first = rowsNow.topRow + row * rowsNow.pitch;
    const std::uint8_t* firstBefore = rowsBefore.topRow + row * rowsBefore.pitch;
    const auto drawn = [first, firstBefore](int column) {
      return first[column] != background || firstBefore[column] != background;
    };
    int left = 0;
    while (left < rowsNow.width && !drawn(left)) {
      ++left;
    }
    int right = rowsNow.width;
    while (right > left && !drawn(right - 1)) {
      --right;
    }
    if (left < right) {
      Morvane::addWrittenRow(bands, row, left, right);
    }
  }
  return bands;
}

std::vector<std::vector<Morvane::RowBand>> writtenBandsOf(const Sequence& frames) {
  std::vector<std::vector<Morvane::RowBand>> bands;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    bands.push_back(writtenBands(*frames[i], *frames[(i + frames.size() - 1) % frames.size()]));
  }
  return bands;
}

// What is compared with the frame shown last: the bands written, or all.
enum class Compared { writtenBands, everyRow };

template <Compared compared>
struct ComparingState {
  explicit ComparingState(const Sequence& frames)
      : showing{frames}, written(writtenBandsOf(frames)), target(windowSurface(*frames[0])) {}
  const std::vector<PlatformFrames::ChangedBand>& showNext() {
    const std::size_t index = showing.next % showing.frames.size();
    const PlatformFrames::IndexedRows rows = indexedRows(showing.nextFrame());
    bands.clear();
    spans.clear();
    // The first frame is written whole, as a new back buffer is.
    if (compared == Compared::everyRow || !shownBefore) {
      shownBefore = true;
      compare({rows, 0, rows.height, 0, rows.width});
    } else {
      for (const Morvane::RowBand& band : written[index]) {
        compare({rows, band.top, band.bottom, band.left, band.right});
      }
    }
    PlatformFrames::convertSpans(changed.kept(), spans, 1, shownRows(*target));
    return bands;
  }
  // As the window takes each band in: its changes noted, to be converted
  // together once the frame is drawn.
  void compare(const PlatformFrames::IndexedBand& band) {
    const std::vector<PlatformFrames::ChangedBand>& changedBands = changed.update(band);
    bands.insert(bands.end(), changedBands.begin(), changedBands.end());
    spans.insert(spans.end(), changed.spans().begin(), changed.spans().end());
  }
  Showing showing;
  std::vector<std::vector<Morvane::RowBand>> written;
  PlatformFrames::ChangedRows changed;
  std::vector<PlatformFrames::ChangedBand> bands;
  std::vector<PlatformFrames::RowSpan> spans;
  bool shownBefore = false;
  Surface target;
};

using OursState = ComparingState<Compared::writtenBands>;
using EveryRowState = ComparingState<Compared::everyRow>;

struct UncomparedState {
  explicit UncomparedState(const Sequence& frames)
      : showing{frames}, written(writtenBandsOf(frames)), target(windowSurface(*frames[0])) {
    colors = PlatformFrames::paletteColors(indexedRows(*frames[0]).colorTable,
                                           PlatformFrames::paletteEntries);
  }
  void showNext() {
    const std::size_t index = showing.next % showing.frames.size();
    const PlatformFrames::IndexedRows rows = indexedRows(showing.nextFrame());
    const PlatformFrames::PixelRows shown = shownRows(*target);
    for (const Morvane::RowBand& band : written[index]) {
      for (int row = band.top; row < band.bottom; ++row) {
        PlatformFrames::convertIndexedRow(shown.pixels + row * shown.pitch + band.left,
                                          rows.topRow + row * rows.pitch + band.left,
                                          band.right - band.left, colors);
      }
    }
  }
  Showing showing;
  std::vector<std::vector<Morvane::RowBand>> written;
  PlatformFrames::PaletteColors colors;
  Surface target;
};

struct SdlState {
  explicit SdlState(const Sequence& frames) : target(windowSurface(*frames[0])) {
    for (const auto& frame : frames) {
      sources.push_back(indexedCopy(*frame));
    }
  }
  void showNext() {
    SDL_BlitSurface(sources[next++ % sources.size()].get(), nullptr, target.get(), nullptr);
  }
  std::vector<Surface> sources;
  std::size_t next = 0;
  Surface target;
};

// Runs the contender and SDL's blit side by side over the sequence twice:
// after every frame both surfaces must hold the same colours.
template <typename State>
bool showsAsSdl(const Sequence& frames) {
  State contender(frames);
  SdlState sdl(frames);
  for (std::size_t i = 0; i < 2 * frames.size(); ++i) {
    contender.showNext();
    sdl.showNext();
    if (!sameColors(*contender.target, *sdl.target)) {
      return false;
    }
  }
  return true;
}

// How much of a frame the changed bands cover, on average over the
// sequence after its first frame: rows, and pixels handed over.
void noteWhatChanges(benchmark::State& state, const Sequence& frames) {
  OursState shown(frames);
  shown.showNext();
  double rows = 0;
  double pixels = 0;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    for (const PlatformFrames::ChangedBand& band : shown.showNext()) {
      rows += band.bottom - band.top;
      pixels += double(band.bottom - band.top) * (band.right - band.left);
    }
  }
  const double frameCount = static_cast<double>(frames.size() - 1);
  const double framePixels = double(frames[0]->width()) * frames[0]->height();
  state.counters["changed rows %"] = 100 * rows / frameCount / frames[0]->height();
  state.counters["changed pixels %"] = 100 * pixels / frameCount / framePixels;
}

template <typename State>
Work showing(benchmark::State& state, FrameKind kind) {
  const Sequence& frames = frameSequence(kind);
  if constexpr (!std::is_same_v<State, SdlState>) {
    if (!showsAsSdl<State>(frames)) {
      state.SkipWithError("shows other colours than SDL's blit");
      return {};
    }
  }
  if constexpr (std::is_same_v<State, OursState>) {
    noteWhatChanges(state, frames);
  }
  auto shown = std::make_shared<State>(frames);
  return [shown] { shown->showNext(); };
}

std::optional<double> coldTarget(FrameKind kind) {
  switch (kind) {
  case FrameKind::title:
  case FrameKind::play:
    return 3.0;
  case FrameKind::noise:
    return 1.0;
  default:
    return std::nullopt;
  }
}

} // namespace

void registerShowBenchmarks() {
  const std::string sdl = "SDL_BlitSurface INDEX8 into the window surface";
  const std::string everyRow = "every row compared";
  const std::string uncompared = "the bands written converted, not compared";
  for (const FrameCase& frame : frameCases()) {
    const FrameKind kind = frame.kind;
    if (kind == FrameKind::blank) {
      continue;
    }
    const std::string group = frame.group + ", shown";
    measureWarmAndCold(group, ours,
                       [kind](benchmark::State& state) { return showing<OursState>(state, kind); });
    measureWarmAndCold(group, everyRow, [kind](benchmark::State& state) {
      return showing<EveryRowState>(state, kind);
    });
    measureWarmAndCold(group, uncompared, [kind](benchmark::State& state) {
      return showing<UncomparedState>(state, kind);
    });
    measureWarmAndCold(group, sdl,
                       [kind](benchmark::State& state) { return showing<SdlState>(state, kind); });
    plan().compare(section, {group, sdl, RatioKind::speedUp, std::nullopt});
    plan().compare(section, {group, everyRow, RatioKind::speedUp, std::nullopt});
    plan().compare(section, {group, uncompared, RatioKind::speedUp, std::nullopt});
    plan().compare(coldSection, {coldName(group), sdl, RatioKind::speedUp, coldTarget(kind)});
    plan().compare(coldSection, {coldName(group), everyRow, RatioKind::speedUp, std::nullopt});
    plan().compare(coldSection, {coldName(group), uncompared, RatioKind::speedUp, std::nullopt});
  }
}

} // namespace Bench
