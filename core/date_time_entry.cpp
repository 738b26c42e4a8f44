#include "date_time_entry.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/scan.h"
#include "res/strings.h"

namespace tempalor {
namespace {

template <typename T>
T Clamp(T v, T lo, T hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

std::string FormatTriple(int id, std::int32_t a, std::int32_t b, std::int32_t c) {
  // The patterns come from our own table, never from input.
  const std::string pattern(LoadString(id));
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, pattern.c_str(), a, b, c);
  return n < 0 ? std::string() : std::string(buffer, std::min<std::size_t>(n, sizeof buffer - 1));
}

}  // namespace

int ScanTriple(std::string_view text, char separator, std::int32_t out[3]) {
  std::size_t pos = 0;
  int count = 0;
  for (;;) {
    if (!ScanInt(text, pos, out[count])) return count;
    if (++count == 3) return count;
    if (pos >= text.size() || text[pos] != separator) return count;
    ++pos;
  }
}

DateEntry ParseDateEntry(std::string_view text, const Clock& clock, const Zone& zone) {
  std::int32_t v[3] = {0, 0, 0};
  if (ScanTriple(text, ',', v) != 3 && ScanTriple(text, '.', v) != 3) {
    const auto today = BreakDownLocal(clock.Now(), zone);
    if (!today) return DateEntry{1980, 1, 1};
    return DateEntry{today->year, today->month, today->day};
  }
  std::int32_t day = v[0], month = v[1], year = v[2];
  if (year < 40) year += 2000;
  if (year < 100) year += 1900;
  return DateEntry{Clamp(year, 1980, 2037), Clamp(month, 1, 12), Clamp(day, 1, 31)};
}

TimeEntry ParseTimeEntry(std::string_view text) {
  std::int32_t v[3] = {0, 0, 0};
  if (ScanTriple(text, ',', v) != 3) {
    v[0] = v[1] = v[2] = 0;
    ScanTriple(text, ':', v);  // what it did not read stays 0
  }
  return TimeEntry{Clamp(v[0], 0, 23), Clamp(v[1], 0, 59), Clamp(v[2], 0, 59)};
}

std::string FormatDateEntry(const DateEntry& date) {
  return FormatTriple(IDS_DATE_ENTRY, date.day, date.month, date.year);
}

std::string FormatTimeEntry(const TimeEntry& time) {
  return FormatTriple(IDS_TIME_ENTRY, time.hour, time.minute, time.second);
}

}  // namespace tempalor
