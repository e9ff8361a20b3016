// rukato-bench: every piece of a frame against SDL and against the memory
// limit, in one run, with the ratios at the end. Google Benchmark's own
// options apply (--benchmark_filter, --benchmark_repetitions, ...); besides
// them --summary=FILE also writes the ratio tables into FILE.
#include "bench/suite/benchmarks.h"
#include "bench/suite/ratioreport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string summaryPath;
  constexpr const char* summaryOption = "--summary=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], summaryOption, std::strlen(summaryOption)) == 0) {
      summaryPath = argv[i] + std::strlen(summaryOption);
    } else {
      std::cerr << "rukato-bench: unknown option " << argv[i] << "\n";
      return 2;
    }
  }

  Bench::registerBlitBenchmarks();
  Bench::registerConversionBenchmarks();
  Bench::registerShowBenchmarks();
  Bench::registerScaleBenchmarks();
  Bench::registerFrameBenchmarks();
  Bench::RatioReport report;
  benchmark::RunSpecifiedBenchmarks(&report);
  benchmark::Shutdown();

  const bool allMet = report.writeSummary(std::cout);
  if (!summaryPath.empty()) {
    std::ofstream summary(summaryPath);
    report.writeSummary(summary);
  }
  std::cout << (allMet ? "\nEvery target met.\n" : "\nSome targets were missed.\n");
  return allMet ? 0 : 1;
}
