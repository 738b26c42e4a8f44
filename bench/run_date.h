// Every run that writes gets a date of its own, and afterwards every file must show it: a run
// that wrote nothing, or only some files, leaves another run's date behind and fails.
#pragma once

#include <benchmark/benchmark.h>

#include <span>
#include <string>

namespace tempalor::bench {

struct RunDate {
  int year = 0, month = 0, day = 0;

  std::string Dotted() const;   // 05.03.2014, as the program takes it
  std::string Iso() const;      // 2014-03-05
  long long LocalNoon() const;  // noon of that day in local time, in seconds since 1970
};

// A date no run of this process has had, after the years the files start in.
RunDate NextRunDate();

// How many of the files do not show the date in local time; the first of them goes to first.
std::size_t CountNotShowing(std::span<const std::string> paths, const RunDate& date,
                            std::string& first);

// Ends the benchmark with an error unless every file shows the date.
bool CheckWritten(benchmark::State& state, std::span<const std::string> paths, const RunDate& date,
                  const std::string& who);

}  // namespace tempalor::bench
