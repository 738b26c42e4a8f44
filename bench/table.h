// Collects the repetitions of every benchmark and prints one table of medians and ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace tempalor::bench {

// A counter of this name is a size in MB, one of kRatioCounter a plain ratio; every other
// counter is a time in seconds.
inline constexpr const char* kMBCounter = "MB";
inline constexpr const char* kRatioCounter = "ratio";

enum class TargetKind {
  None,         // context only
  RatioAtMost,  // measured / baseline
  // The median of the benchmark's own kRatioCounter, which took the ratio pair by pair; the
  // baseline is shown beside it.
  PairedRatioAtMost,
  MoreAtMost,  // measured - baseline, in the row's unit
};

struct Row {
  std::string figure;     // the figure's name, "context", or empty for a baseline
  std::string benchmark;  // the registered name, or "name:counter" for one of its counters
  std::string what;       // what is measured, in words
  std::string baseline;   // the registered name it is compared with; empty for none
  TargetKind target = TargetKind::None;
  double bound = 0;
};

class TableReporter final : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override;

  // Prints the table; returns false when a benchmark failed (not when a target was missed).
  bool Print(const std::vector<Row>& rows, const std::string& heading) const;

 private:
  bool Median(const std::string& name, double& out) const;
  std::map<std::string, std::vector<double>> values_;
  std::map<std::string, std::string> errors_;
};

// Marks a benchmark as left out for a reason that is no failure (a program the machine lacks).
void SkipBenchmark(benchmark::State& state, const std::string& why);

}  // namespace tempalor::bench
