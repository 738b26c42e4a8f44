#include "date_time_entry.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "res/strings.h"

namespace tempalor {
namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One "%d": white space, an optional sign, at least one digit. Advances pos past what it read.
bool ScanNumber(std::string_view text, std::size_t& pos, std::int32_t& out) {
  std::size_t i = pos;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !IsDigit(text[i])) return false;
  // Accumulate toward the sign's bound so that INT32_MIN itself is exact.
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::int64_t limit = negative ? kMax + 1 : kMax;
  std::int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    if (value < limit) value = std::min<std::int64_t>(limit, value * 10 + (text[i] - '0'));
  }
  out = static_cast<std::int32_t>(negative ? -value : value);
  pos = i;
  return true;
}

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
    if (!ScanNumber(text, pos, out[count])) return count;
    if (++count == 3) return count;
    if (pos >= text.size() || text[pos] != separator) return count;
    ++pos;
  }
}

DateEntry ParseDateEntry(std::string_view text, const Clock& clock) {
  std::int32_t v[3] = {0, 0, 0};
  if (ScanTriple(text, ',', v) != 3 && ScanTriple(text, '.', v) != 3) {
    const auto today = BreakDownLocal(clock.Now());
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
