// The frame of the game as every tick runs it, in a heavy scene, with warm
// caches and in cold memory: composed in 8 bits alone (clear, update,
// sprites, texts, particles: GameCore::compose), and composed and shown
// (what changed converted into a window's 32-bit surface). The same
// composition with 10 to 10,000 actors shows how the cost grows with what
// is on the screen. None of it includes the headless backend's own copy of
// the frame.
#include "bench/suite/benchmarks.h"
#include "bench/suite/coldcache.h"
#include "bench/suite/framesequences.h"
#include "bench/suite/gamescene.h"
#include "bench/suite/ratioreport.h"
#include "platform/frames/changedrows.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Bench {

namespace {

constexpr const char* heavyComposed = "heavy frame (200 actors, 3 bursts), composed";
constexpr const char* heavyShown = "heavy frame (200 actors, 3 bursts), composed and shown";
constexpr const char* frameStep = "frame composed";

// A window's 32-bit surface, shown into as the game and the SDL driver
// show a frame: the bands the back buffer names as written, compared with
// the frame shown last and converted where they differ.
struct ShownSurface {
  std::vector<std::uint32_t> pixels;
  PlatformFrames::ChangedRows changed;

  void show(Morvane::DIBitmap& frame) {
    pixels.resize(static_cast<std::size_t>(frame.width()) * frame.height());
    const PlatformFrames::IndexedRows rows = indexedRows(frame);
    const std::vector<Morvane::RowBand>& written = frame.takeWrittenRows();
    spans.clear();
    // The first frame shown is shown whole, as the window's first is.
    if (!shownBefore) {
      shownBefore = true;
      compare(rows, {0, rows.height, 0, rows.width});
    } else {
      for (const Morvane::RowBand& band : written) {
        compare(rows, band);
      }
    }
    PlatformFrames::convertSpans(changed.kept(), spans, 1, {pixels.data(), rows.width});
  }
  void compare(const PlatformFrames::IndexedRows& rows, const Morvane::RowBand& band) {
    changed.update({rows, band.top, band.bottom, band.left, band.right});
    spans.insert(spans.end(), changed.spans().begin(), changed.spans().end());
  }
  std::vector<PlatformFrames::RowSpan> spans;
  bool shownBefore = false;
};

enum class Memory { warm, cold };

// Frames of the scene, built afresh (untimed) every few frames so that what
// is measured is always the scene as described.
void frames(benchmark::State& state, int actors, bool shown, Memory memory) {
  GameCore& core = sharedGame();
  HeavyScene scene(core, actors, heavyBursts);
  ShownSurface surface;
  state.counters["actors"] = scene.actorCount();
  state.counters["particles"] = scene.particleCount();
  int framesSinceBuild = 0;
  for (auto _ : state) {
    if (framesSinceBuild == HeavyScene::framesPerBuild) {
      state.PauseTiming();
      if (!scene.undisturbed()) {
        state.SkipWithError("the scene changed while it was measured");
        break;
      }
      scene.rebuild();
      framesSinceBuild = 0;
      state.ResumeTiming();
    }
    if (memory == Memory::cold) {
      flushCaches();
    }
    const auto start = std::chrono::steady_clock::now();
    core.compose();
    if (shown) {
      surface.show(*core.backBuffer);
    }
    benchmark::ClobberMemory();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ++framesSinceBuild;
  }
}

} // namespace

void registerFrameBenchmarks() {
  for (const bool shown : {false, true}) {
    const std::string name = shown ? heavyShown : heavyComposed;
    measure(name + "/" + ours,
            [shown](benchmark::State& state) { frames(state, heavyActors, shown, Memory::warm); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    asCold(measure(coldName(name) + "/" + ours, [shown](benchmark::State& state) {
      frames(state, heavyActors, shown, Memory::cold);
    }))->Unit(benchmark::kMicrosecond);
    plan().tickShares.push_back(
        {name + "/" + ours, name, shown ? std::optional<double>(0.01) : std::nullopt});
    plan().tickShares.push_back({coldName(name) + "/" + ours, coldName(name), std::nullopt});
  }

  Growth growth{frameStep, {10, 100, 1000, 10000}, 0.10};
  benchmark::internal::Benchmark* step = measure(frameStep, [](benchmark::State& state) {
    frames(state, static_cast<int>(state.range(0)), false, Memory::warm);
  });
  for (const int size : growth.sizes) {
    step->Arg(size);
  }
  step->UseManualTime()->Unit(benchmark::kMicrosecond);
  plan().growths.push_back(growth);
}

} // namespace Bench
