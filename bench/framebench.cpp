// The whole frame of the game, as every tick runs it (clear, update,
// compose in 8 bits, convert through the palette), in a heavy scene and in
// the same scene with 10 to 10,000 actors, to show that the cost grows in a
// straight line with what is on the screen.
#include "bench/benchmarks.h"
#include "bench/gamescene.h"
#include "bench/ratioreport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Bench {

namespace {

constexpr int heavyActors = 200;
constexpr int bursts = 3;
constexpr const char* heavyFrame = "heavy frame (200 actors, 3 bursts)";
constexpr const char* frameStep = "frame step";

// Frames of the scene, built afresh (untimed) every few frames so that what
// is measured is always the scene as described.
void frames(benchmark::State& state, int actors) {
  GameCore& core = sharedGame();
  HeavyScene scene(core, actors, bursts);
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
    core.frame();
    ++framesSinceBuild;
  }
}

} // namespace

void registerFrameBenchmarks() {
  measure(std::string(heavyFrame) + "/" + ours, [](benchmark::State& state) {
    frames(state, heavyActors);
  })->Unit(benchmark::kMicrosecond);
  plan().tickShares.push_back(
      {std::string(heavyFrame) + "/" + ours, "heavy frame, compose and convert", 0.01});

  Growth growth{frameStep, {10, 100, 1000, 10000}, 0.10};
  benchmark::internal::Benchmark* step = measure(
      frameStep, [](benchmark::State& state) { frames(state, static_cast<int>(state.range(0))); });
  for (const int size : growth.sizes) {
    step->Arg(size);
  }
  step->Unit(benchmark::kMicrosecond);
  plan().growths.push_back(growth);
}

} // namespace Bench
