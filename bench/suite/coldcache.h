// Measuring in cold memory, as the game's frame runs: after its 29 ms of
// sleep the process finds little of its memory in the caches. Before each
// timed iteration every cache level is flushed by reading a buffer larger
// than the last-level cache; only the work itself is timed.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>

namespace Bench {

// Iterations of a cold benchmark in each repetition: a fixed count, since
// the flush between them takes far longer than the work.
inline constexpr int coldIterations = 40;

// The contender's name with the cold suffix.
std::string coldName(const std::string& name);

// Evicts the memory of the work measured from every cache.
void flushCaches();

// Runs `work` once per iteration, each after a flush, timing the work alone.
template <typename Work>
void runCold(benchmark::State& state, Work work) {
  for (auto _ : state) {
    flushCaches();
    const auto start = std::chrono::steady_clock::now();
    work();
    benchmark::ClobberMemory();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

// Registers the cold variant: manual time, a fixed number of iterations.
benchmark::internal::Benchmark* asCold(benchmark::internal::Benchmark* benchmark);

// A contender's work on one piece, made ready (and checked against ours)
// before it is timed; empty when the check failed and the state says why.
using Work = std::function<void()>;
using Prepare = std::function<Work(benchmark::State&)>;

// Registers "group/contender" with warm caches and "group, cold/contender"
// in cold memory, both in microseconds.
void measureWarmAndCold(const std::string& group, const std::string& contender, Prepare prepare);

} // namespace Bench
