// The console reporter of the benchmarks that also keeps every run's time per
// iteration, so that a benchmark can print ours / peer ratios at the end.
// With --benchmark_repetitions the median of the repetitions counts.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration) {
        times.emplace(r.benchmark_name(), r.GetAdjustedRealTime());
      } else if (r.aggregate_name == "median") {
        times[r.run_name.str()] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Prints "ours / theirs = ratio", with an optional note; nothing when either
// run is missing.
inline void print_ratio(const RatioReporter& r, const std::string& ours, const std::string& theirs,
                        const char* note = "") {
  auto a = r.times.find(ours), b = r.times.find(theirs);
  if (a == r.times.end() || b == r.times.end() || b->second <= 0) return;
  std::printf("  %-32s / %-30s = %6.2f  %s\n", ours.c_str(), theirs.c_str(),
              a->second / b->second, note);
}
