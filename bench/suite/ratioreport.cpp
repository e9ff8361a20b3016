/*
 * Gathers the time per iteration of each finished benchmark under its name, then joins these
 * figures with the plan into Markdown tables. The plan has to be filled by registration before the
 * summary is written; the runs arrive through ReportRuns in between. Plan and runs meet only
 * through equal name strings, so a name spelled differently on one side counts as a missing
 * figure. Writing the summary changes neither, so it can be repeated for another stream.
 */
#include "bench/suite/ratioreport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Bench {

namespace {

constexpr double tickSeconds = 0.030;

std::string formatTime(double seconds) {
  char text[32];
  // Negative values, possible for a fitted intercept or a marginal cost, also end here whatever
  // their size: -2 µs prints as -2000.0 ns.
  if (seconds < 1e-6) {
    std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
  } else if (seconds < 1e-3) {
    std::snprintf(text, sizeof text, "%.2f µs", seconds * 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
  }
  return text;
}

std::string formatNumber(const char* format, double value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string verdict(bool met) {
  return met ? "yes" : "**no**";
}

struct Line {
  double intercept;
  double slope;
};

// The straight line through the points with the least relative error: each
// point weighs as the inverse square of its own value, so the small scenes
// count as much as the large ones.
Line fitLine(const std::vector<double>& x, const std::vector<double>& y) {
  double sw = 0, swx = 0, swy = 0, swxx = 0, swxy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // A time of zero would make this weight infinite; the times passed in must be positive.
    const double w = 1.0 / (y[i] * y[i]);
    sw += w;
    swx += w * x[i];
    swy += w * y[i];
    swxx += w * x[i] * x[i];
    swxy += w * x[i] * y[i];
  }
  // The denominator is zero when all x are equal, so two different sizes are the least that gives
  // a line. The points (10, 2) and (100, 11) give slope 0.1 and intercept 1.
  const double slope = (sw * swxy - swx * swy) / (sw * swxx - swx * swx);
  return {(swy - slope * swx) / sw, slope};
}

} // namespace

void Plan::compare(const std::string& section, Comparison comparison) {
  // A linear search over a vector keeps the sections in the order they were first named; a name
  // used again later adds to its earlier section.
  auto found = std::find_if(sections.begin(), sections.end(),
                            [&](const auto& entry) { return entry.first == section; });
  if (found == sections.end()) {
    sections.emplace_back(section, std::vector<Comparison>{});
    // Growing the vector may move its elements, which invalidates the iterator, so it is taken
    // afresh.
    found = sections.end() - 1;
  }
  found->second.push_back(std::move(comparison));
}

double fastest(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

Plan& plan() {
  static Plan thePlan;
  return thePlan;
}

void RatioReport::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // A run that failed leaves no figure at all, which the summary then counts as missing; the
    // second test keeps the division below from a zero count.
    if (run.error_occurred || run.iterations == 0) {
      continue;
    }
    const double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
    // With the aggregates shown alone the repetitions come as their fastest.
    // The name as registered, without the iteration count and time kind
    // that a fixed count or manual time add to it.
    const std::string name =
        run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
    // Other aggregates must stay out: a standard deviation stored among the times could be smaller
    // than all of them and would be taken for the fastest. Storing "fastest" beside the
    // repetitions themselves does no harm, as the minimum stays the same.
    if (run.run_type == Run::RT_Iteration || run.aggregate_name == "fastest") {
      seconds[name].push_back(perIteration);
    }
  }
}

std::optional<double> RatioReport::secondsPerIteration(const std::string& name) const {
  const auto found = seconds.find(name);
  if (found == seconds.end() || found->second.empty()) {
    return std::nullopt;
  }
  return fastest(found->second);
}

bool RatioReport::writeSummary(std::ostream& out) const {
  bool allMet = true;
  // Comparisons with a figure that is missing (filtered out, or a benchmark
  // that failed its check) are left out and counted.
  int incomplete = 0;

  for (const auto& [section, comparisons] : plan().sections) {
    // The heading waits for the first complete row, so a section with no figures prints nothing.
    bool headed = false;
    for (const Comparison& comparison : comparisons) {
      const std::string ourName = comparison.group + "/" + Bench::ours;
      const std::string referenceName = comparison.group + "/" + comparison.reference;
      const std::optional<double> ourTime = secondsPerIteration(ourName);
      const std::optional<double> referenceTime = secondsPerIteration(referenceName);
      if (!ourTime || !referenceTime) {
        ++incomplete;
        continue;
      }
      if (!headed) {
        out << "\n### " << section << "\n\n"
            << "| Benchmark | Ours | Compared with | Its time | Ratio | Target | Met |\n"
            << "|---|---:|---|---:|---:|---:|---|\n";
        headed = true;
      }
      const bool speedUp = comparison.kind == RatioKind::speedUp;
      // The division turns with the kind. Ours at 2 ms against a reference at 6 ms is a speed-up
      // of 3.00×; ours at 3 ms against a limit of 2 ms is 1.50× its time.
      const double ratio = speedUp ? *referenceTime / *ourTime : *ourTime / *referenceTime;
      std::string target = "";
      std::string met = "";
      if (comparison.target) {
        // The unrounded ratio is judged: 1.504 prints as 1.50× and still misses a limit of 1.5. A
        // row without a target leaves the result alone.
        const bool reached = speedUp ? ratio >= *comparison.target : ratio <= *comparison.target;
        allMet = allMet && reached;
        target = formatNumber(speedUp ? "≥ %.2f×" : "≤ %.2f×", *comparison.target);
        met = verdict(reached);
      }
      out << "| " << comparison.group << " | " << formatTime(*ourTime) << " | "
          << comparison.reference << " | " << formatTime(*referenceTime) << " | "
          << formatNumber(speedUp ? "%.2f× faster" : "%.2f× its time", ratio) << " | " << target
          << " | " << met << " |\n";
    }
  }

  bool tickHeaded = false;
  for (const TickShare& share : plan().tickShares) {
    const std::optional<double> time = secondsPerIteration(share.benchmark);
    if (!time) {
      ++incomplete;
      continue;
    }
    if (!tickHeaded) {
      out << "\n### The frame against the 30 ms tick\n\n"
          << "| Frame | Time | Share of the tick | Target | Met |\n"
          << "|---|---:|---:|---:|---|\n";
      tickHeaded = true;
    }
    // 240 µs of the 30 ms tick is 0.008, printed as 0.800 %, and meets a target of 0.01, printed
    // as 1.00 %.
    const double fraction = *time / tickSeconds;
    std::string target;
    std::string met;
    if (share.target) {
      const bool reached = fraction <= *share.target;
      allMet = allMet && reached;
      target = formatNumber("≤ %.2f %%", *share.target * 100);
      met = verdict(reached);
    }
    out << "| " << share.description << " | " << formatTime(*time) << " | "
        << formatNumber("%.3f %%", fraction * 100) << " | " << target << " | " << met << " |\n";
  }

  for (const Growth& growth : plan().growths) {
    std::vector<double> sizes;
    std::vector<double> times;
    for (const int size : growth.sizes) {
      const std::string name = growth.prefix + "/" + std::to_string(size);
      const std::optional<double> time = secondsPerIteration(name);
      if (!time) {
        // A missing size drops only its own point; the line is fitted through those that remain.
        ++incomplete;
        continue;
      }
      sizes.push_back(size);
      times.push_back(*time);
    }
    if (sizes.size() < 2) {
      continue;
    }
    const Line line = fitLine(sizes, times);
    out << "\n### " << growth.prefix << ": growth with the number of actors\n\n"
        << "| Actors | Time | Fitted line | Deviation | Per actor since the previous size |\n"
        << "|---:|---:|---:|---:|---:|\n";
    double largestDeviation = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const double fitted = line.intercept + line.slope * sizes[i];
      const double deviation = (times[i] - fitted) / fitted;
      largestDeviation = std::max(largestDeviation, std::abs(deviation));
      // The previous size is the previous one measured. 20 µs at 10 actors and 65 µs at 100 make
      // 45 µs over 90 actors, or 500.0 ns each.
      const std::string marginal =
          i == 0 ? "" : formatTime((times[i] - times[i - 1]) / (sizes[i] - sizes[i - 1]));
      out << "| " << static_cast<long>(sizes[i]) << " | " << formatTime(times[i]) << " | "
          << formatTime(fitted) << " | " << formatNumber("%+.1f %%", deviation * 100) << " | "
          << marginal << " |\n";
    }
    // Printed only: a growth that is not linear does not turn the result false.
    const bool linear = largestDeviation <= growth.allowedDeviation;
    out << "\nFitted: " << formatTime(line.intercept) << " + " << formatTime(line.slope)
        << " per actor; largest deviation from the line "
        << formatNumber("%.1f %%", largestDeviation * 100) << " (allowed "
        << formatNumber("%.0f %%", growth.allowedDeviation * 100)
        << "): linear: " << (linear ? "yes" : "no") << "\n";
  }
  if (incomplete > 0) {
    out << "\n"
        << incomplete
        << " comparisons are left out: a figure is missing (filtered out, or failed).\n";
  }
  // A filtered run therefore returns false even when all the targets it could judge were met.
  return allMet && incomplete == 0;
}

} // namespace Bench
