// Collects the repetitions of every benchmark and prints one table of medians and ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tempalor::bench {

// A counter of this name is a size in MB; every other counter is a time in seconds, or, named
// in a row's paired, a ratio. A counter's name may end in "#k": the k-th value of one
// repetition, counted as the others of that name (a repetition of several pairs).
inline constexpr const char* kMBCounter = "MB";
inline constexpr const char* kRatioCounter = "ratio";

enum class TargetKind {
  None,         // context only
  RatioAtMost,  // the row's ratio
  MoreAtMost,   // measured - baseline, in the row's unit
};

struct Row {
  Row(std::string figure_, std::string benchmark_, std::string what_, std::string baseline_,
      TargetKind target_ = TargetKind::None, double bound_ = 0, std::string paired_ = {})
      : figure(std::move(figure_)),
        benchmark(std::move(benchmark_)),
        what(std::move(what_)),
        baseline(std::move(baseline_)),
        target(target_),
        bound(bound_),
        paired(std::move(paired_)) {}

  std::string figure;     // the figure's name, "context", or empty for a baseline
  std::string benchmark;  // the registered name, or "name:counter" for one of its counters
  std::string what;       // what is measured, in words
  std::string baseline;   // the registered name it is compared with; empty for none
  TargetKind target = TargetKind::None;
  double bound = 0;
  // The counter holding the ratios taken pair by pair ("name:ratio"): the row's ratio is their
  // median, not the quotient of the two medians. The baseline is shown beside it.
  std::string paired;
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
