// The figures of one run side by side. Every benchmark is named
// "group/contender": our code is the contender "ours", the others are what a
// developer would use instead (SDL) or the physical limit (memcpy, memset).
// The report keeps each benchmark's time per iteration as it prints the usual
// console lines, and at the end writes the comparisons as ratios, with their
// targets, as Markdown tables.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Bench {

inline constexpr const char* ours = "ours";

enum class RatioKind {
  speedUp,   // the reference's time over ours: how many times faster we are
  overLimit, // our time over the limit's: how far from moving the bytes alone
};

struct Comparison {
  std::string group;
  std::string reference;
  RatioKind kind;
  std::optional<double> target; // speedUp at least this, overLimit at most
};

// A frame measured against the 30 ms tick.
struct TickShare {
  std::string benchmark;
  std::string description;
  std::optional<double> target; // the largest share of the tick allowed, 0.01 for 1 %
};

// One benchmark run at several sizes, "prefix/N": how the cost grows with
// N, against the straight line fitted through the points (reported, not a
// target: where the scene outgrows a cache the cost per actor rises).
struct Growth {
  std::string prefix;
  std::vector<int> sizes;
  double allowedDeviation; // of any point from the fitted line, relative
};

// What the benchmarks registered, in the order they registered it.
struct Plan {
  std::vector<std::pair<std::string, std::vector<Comparison>>> sections;
  std::vector<TickShare> tickShares;
  std::vector<Growth> growths;

  void compare(const std::string& section, Comparison comparison);
};

Plan& plan();

// The smallest of the values: the statistic the report uses.
double fastest(const std::vector<double>& values);

// Registers a benchmark with, besides Google Benchmark's own statistics
// over repetitions, the fastest repetition. On a machine shared with other
// work that is the figure least disturbed by it, for ours and the reference
// alike (./benchmark interleaves the repetitions of all benchmarks).
template <typename Function>
benchmark::internal::Benchmark* measure(const std::string& name, Function function) {
  return benchmark::RegisterBenchmark(name.c_str(), function)
      ->ComputeStatistics("fastest", &fastest);
}

class RatioReport : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override;

  // The fastest repetition; nothing for a benchmark that did not run.
  std::optional<double> secondsPerIteration(const std::string& name) const;

  // The tables; false when a target was missed or a figure is missing.
  bool writeSummary(std::ostream& out) const;

private:
  std::map<std::string, std::vector<double>> seconds;
};

} // namespace Bench
