// Any CSV text: read to its end or to a problem on a line it has, rows with names, and any time
// read is valid.
#include <algorithm>

#include "core/csv_times.h"
#include "fuzz_support.h"

using namespace tempalor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PinZone();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  const CsvTimes csv = ParseCsvTimes(text);
  const std::size_t lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                            static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r'));
  if (!csv.problem.empty() && (csv.problem_line < 1 || csv.problem_line > lines)) {
    fuzz::Require("a problem on a line the text does not have");
  }
  for (const CsvTime& row : csv.rows) {
    if (row.name.empty()) fuzz::Require("a row without a name");
    if (row.time && !IsValidReading(*row.time)) fuzz::Require("an invalid time from a row");
  }
  if (const auto t = ParseCsvTime(text); t && (!IsValidReading(*t) || t->date_only)) {
    fuzz::Require("an invalid time");
  }
  return 0;
}
