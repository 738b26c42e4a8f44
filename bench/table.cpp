/*
 * Gathers the measurements of finished runs and turns them into medians, ratios and verdicts.
 * ReportRuns files each value under "name" or "name:counter", the same keys that rows use, and
 * errors under the bare name. Print only reads those two maps, so it belongs after the runs. A
 * skip travels as an ordinary error whose text starts with a prefix that Print recognises.
 */
#include "table.h"

#include <algorithm>
#include <cstdio>

namespace tempalor::bench {
namespace {

constexpr const char* kSkipPrefix = "skipped: ";

std::string FormatValue(double v, bool mb) {
  char buffer[32];
  if (mb) {
    std::snprintf(buffer, sizeof buffer, "%.1f MB", v);
  } else if (v >= 1) {
    std::snprintf(buffer, sizeof buffer, "%.3f s", v);
  } else if (v >= 1e-3) {
    std::snprintf(buffer, sizeof buffer, "%.1f ms", v * 1e3);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f us", v * 1e6);
  }
  return buffer;
}

const Row* FindRow(const std::vector<Row>& rows, const std::string& name) {
  // A name ending in ':' stands for any counter of that benchmark.
  for (const auto& r : rows) {
    if (r.benchmark == name) return &r;
    if (name.ends_with(':') && r.benchmark.starts_with(name)) return &r;
  }
  return nullptr;
}

}  // namespace

void SkipBenchmark(benchmark::State& state, const std::string& why) {
  state.SkipWithError((kSkipPrefix + why).c_str());
}

void TableReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const auto& run : runs) {
    // Leaves out the library's own aggregates, such as mean and stddev, which would distort the
    // medians.
    if (run.run_type != Run::RT_Iteration) continue;
    const std::string name = run.run_name.function_name;
    if (run.error_occurred) {
      // A failed repetition adds no values, and a later error replaces an earlier one of the same
      // benchmark.
      errors_[name] = run.error_message;
      continue;
    }
    for (const auto& [counter, value] : run.counters) {
      // "ratio#3" is filed under "ratio"; without a '#', find returns npos and substr keeps the
      // whole name.
      values_[name + ":" + counter.substr(0, counter.find('#'))].push_back(value.value);
    }
    // The accumulated time covers all iterations, so 4 s over 8 iterations is filed as 0.5 s; the
    // floor of 1 prevents a division by zero.
    const double iterations = static_cast<double>(std::max<std::int64_t>(run.iterations, 1));
    values_[name].push_back(run.real_accumulated_time / iterations);
  }
}

bool TableReporter::Median(const std::string& name, double& out) const {
  const auto it = values_.find(name);
  if (it == values_.end() || it->second.empty()) return false;
  std::vector<double> v = it->second;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  // An even count averages the middle two: 1, 2, 4, 10 gives 3.
  out = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return true;
}

bool TableReporter::Print(const std::vector<Row>& rows, const std::string& heading) const {
  bool ok = true;
  const char* layout = "%-13s %-22s %-92s %10s  %-22s %7s  %-8s %s\n";
  std::printf("%s\n\n", heading.c_str());
  std::printf(layout, "figure", "benchmark", "what is measured", "median", "compared with", "ratio",
              "target", "");
  std::printf("%s\n", std::string(186, '-').c_str());
  for (const auto& row : rows) {
    const bool mb = row.benchmark.ends_with(std::string(":") + kMBCounter);
    std::string value = "n/a", ratio, target, verdict;
    double v = 0, b = 0;
    const bool have = Median(row.benchmark, v);
    if (have) value = FormatValue(v, mb);
    // Errors carry no counter, so "start:main" is looked up as "start".
    if (const auto e = errors_.find(row.benchmark.substr(0, row.benchmark.find(':')));
        e != errors_.end()) {
      const bool skipped = e->second.rfind(kSkipPrefix, 0) == 0;
      value = skipped ? "skipped" : "FAILED";
      verdict = e->second;
      if (!skipped) ok = false;
    }
    // Without a positive baseline median, the ratio, target and met-or-missed verdict stay blank.
    if (have && !row.baseline.empty() && Median(row.baseline, b) && b > 0) {
      char buffer[32];
      double figure = row.target == TargetKind::MoreAtMost ? v - b : v / b;
      // Median overwrites figure with the paired median on success and leaves it alone on failure.
      if (!row.paired.empty() && !Median(row.paired, figure) && verdict.empty()) {
        verdict = "FAILED: no paired ratio";
        ok = false;
      }
      std::snprintf(buffer, sizeof buffer,
                    row.target == TargetKind::MoreAtMost ? "%+.1f MB" : "%.2f", figure);
      ratio = buffer;
      if (row.target != TargetKind::None) {
        std::snprintf(buffer, sizeof buffer,
                      row.target == TargetKind::MoreAtMost ? "+%.0f MB" : "<= %.2f", row.bound);
        target = buffer;
        // An error's text set above takes precedence over the target's verdict.
        if (verdict.empty()) verdict = figure <= row.bound ? "met" : "MISSED";
      }
    }
    std::printf(layout, row.figure.c_str(), row.benchmark.c_str(), row.what.c_str(), value.c_str(),
                row.baseline.c_str(), ratio.c_str(), target.c_str(), verdict.c_str());
  }
  for (const auto& [name, message] : errors_) {
    // Errors of benchmarks without a row would otherwise go unseen; the added ':' also finds rows
    // that name just a counter.
    if (FindRow(rows, name) == nullptr && FindRow(rows, name + ":") == nullptr) {
      std::printf("%s: %s\n", name.c_str(), message.c_str());
      ok = false;
    }
  }
  return ok;
}

}  // namespace tempalor::bench
