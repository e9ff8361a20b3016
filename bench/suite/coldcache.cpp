/*
 * Registers a contender's work twice, prepared inside each benchmark before its loop so that
 * set-up goes untimed. The warm loop repeats the work back to back; the cold one goes through
 * runCold, which flushes before every iteration and reports its own times. All flushes read one
 * buffer, sized on first use.
 */
#include "bench/suite/coldcache.h"

#include "bench/suite/ratioreport.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <vector>

namespace Bench {

namespace {

constexpr std::size_t cacheLine = 64;
constexpr std::size_t smallestFlush = 64u << 20;

// The last-level cache as the kernel describes it (what a virtual machine's
// processor reports through sysconf can be the host's); twice as much is
// read, and 64 MB at least.
std::size_t lastLevelCacheBytes() {
  std::size_t largest = 0;
  for (int index = 0; index < 8; ++index) {
    std::ifstream size("/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) +
                       "/size");
    std::size_t kilobytes = 0;
    // Text such as "32768K" parses up to the K, giving 32768 * 1024 bytes, 32 MB; an index without
    // a file is skipped.
    if (size >> kilobytes) {
      largest = std::max(largest, kilobytes * 1024);
    }
  }
  if (largest == 0) {
    const long reported = sysconf(_SC_LEVEL3_CACHE_SIZE);
    largest = reported > 0 ? static_cast<std::size_t>(reported) : 0;
  }
  return largest;
}

std::vector<std::uint8_t>& flushBuffer() {
  // Filling with ones writes to every page, so the reads go through distinct memory.
  static std::vector<std::uint8_t> buffer(std::max(smallestFlush, 2 * lastLevelCacheBytes()), 1);
  return buffer;
}

} // namespace

std::string coldName(const std::string& name) {
  return name + ", cold";
}

void flushCaches() {
  const std::vector<std::uint8_t>& buffer = flushBuffer();
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < buffer.size(); i += cacheLine) {
    sum += buffer[i];
  }
  // Without a use of the sum the compiler could drop the loop.
  benchmark::DoNotOptimize(sum);
}

benchmark::internal::Benchmark* asCold(benchmark::internal::Benchmark* benchmark) {
  // The times runCold sets count only under manual time.
  return benchmark->UseManualTime()->Iterations(coldIterations);
}

void measureWarmAndCold(const std::string& group, const std::string& contender, Prepare prepare) {
  measure(group + "/" + contender, [prepare](benchmark::State& state) {
    const Work work = prepare(state);
    if (!work) {
      return;
    }
    for (auto _ : state) {
      work();
      benchmark::ClobberMemory();
    }
  })->Unit(benchmark::kMicrosecond);
  asCold(measure(coldName(group) + "/" + contender, [prepare](benchmark::State& state) {
    const Work work = prepare(state);
    if (work) {
      runCold(state, work);
    }
  }))->Unit(benchmark::kMicrosecond);
}

} // namespace Bench
