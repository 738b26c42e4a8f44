#include "date_time_entry.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/scan.h"
#include "res/strings.h"

namespace tempalor {
namespace {

std::string FormatTriple(int id, std::int32_t a, std::int32_t b, std::int32_t c) {
  // The patterns come from our own table, never from input.
  const std::string pattern(LoadString(id));
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, pattern.c_str(), a, b, c);
  return n < 0 ? std::string() : std::string(buffer, std::min<std::size_t>(n, sizeof buffer - 1));
}

// A two-digit year is windowed, then every field pulled into its bounds.
DateEntry NormalDate(std::int32_t day, std::int32_t month, std::int32_t year) {
  if (year < 40) year += 2000;
  if (year < 100) year += 1900;
  return DateEntry{std::clamp(year, 1980, 2037), std::clamp(month, 1, 12), std::clamp(day, 1, 31)};
}

TimeEntry NormalTime(const std::int32_t v[3]) {
  return TimeEntry{std::clamp(v[0], 0, 23), std::clamp(v[1], 0, 59), std::clamp(v[2], 0, 59)};
}

// Nothing but white space from pos on.
bool OnlySpaceFrom(std::string_view text, std::size_t pos) {
  for (; pos < text.size(); ++pos) {
    if (!IsScanSpace(text[pos])) return false;
  }
  return true;
}

// "2003-03-05": three unsigned numbers joined by '-', and nothing else.
bool ScanIsoDate(std::string_view text, std::int32_t v[3]) {
  std::size_t pos = 0;
  while (pos < text.size() && IsScanSpace(text[pos])) ++pos;
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (pos >= text.size() || text[pos++] != '-')) return false;
    if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return false;
    if (!ScanInt(text, pos, v[i])) return false;
  }
  return OnlySpaceFrom(text, pos);
}

}  // namespace

int ScanTriple(std::string_view text, char separator, std::int32_t out[3], std::size_t* end) {
  std::size_t pos = 0;
  int count = 0;
  for (;;) {
    if (!ScanInt(text, pos, out[count])) break;
    if (end != nullptr) *end = pos;
    if (++count == 3) break;
    if (pos >= text.size() || text[pos] != separator) break;
    ++pos;
  }
  return count;
}

DateEntry ParseDateEntry(std::string_view text, const Clock& clock, const Zone& zone) {
  std::int32_t v[3] = {0, 0, 0};
  if (ScanTriple(text, ',', v) != 3 && ScanTriple(text, '.', v) != 3) {
    const auto today = BreakDownLocal(clock.Now(), zone);
    if (!today) return DateEntry{1980, 1, 1};
    return DateEntry{today->year, today->month, today->day};
  }
  return NormalDate(v[0], v[1], v[2]);
}

TimeEntry ParseTimeEntry(std::string_view text) {
  std::int32_t v[3] = {0, 0, 0};
  if (ScanTriple(text, ',', v) != 3) {
    v[0] = v[1] = v[2] = 0;
    ScanTriple(text, ':', v);  // what it did not read stays 0
  }
  return NormalTime(v);
}

std::optional<DateEntry> ParseDateStrict(std::string_view text) {
  std::int32_t v[3] = {0, 0, 0};
  for (const char separator : {'.', ','}) {
    std::size_t end = 0;
    if (ScanTriple(text, separator, v, &end) == 3 && OnlySpaceFrom(text, end)) {
      return NormalDate(v[0], v[1], v[2]);
    }
  }
  if (ScanIsoDate(text, v)) return NormalDate(v[2], v[1], v[0]);
  return std::nullopt;
}

std::optional<TimeEntry> ParseTimeStrict(std::string_view text) {
  std::int32_t v[3] = {0, 0, 0};
  std::size_t end = 0;
  if (ScanTriple(text, ',', v, &end) == 3 && OnlySpaceFrom(text, end)) return NormalTime(v);
  v[0] = v[1] = v[2] = 0;
  end = 0;
  if (ScanTriple(text, ':', v, &end) >= 1 && OnlySpaceFrom(text, end)) return NormalTime(v);
  return std::nullopt;
}

std::string FormatDateEntry(const DateEntry& date) {
  return FormatTriple(IDS_DATE_ENTRY, date.day, date.month, date.year);
}

std::string FormatTimeEntry(const TimeEntry& time) {
  return FormatTriple(IDS_TIME_ENTRY, time.hour, time.minute, time.second);
}

}  // namespace tempalor
