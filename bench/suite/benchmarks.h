// The groups of rukato-bench, registered in this order; each also enters
// its comparisons into the plan of the ratio report.
#pragma once

namespace Bench {

void registerBlitBenchmarks();
void registerConversionBenchmarks();
void registerShowBenchmarks();
void registerScaleBenchmarks();
void registerFrameBenchmarks();

} // namespace Bench
