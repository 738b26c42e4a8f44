/*
 * Turns typed text into dates and times in two ways. The lenient parsers always give a value,
 * clamping numbers and falling back to today or to 0; the strict ones give none instead and can
 * report the first number out of range. ScanTriple knows one separator per call, so the parsers
 * try theirs in turn.
 */
#include "date_time_entry.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "core/digits.h"
#include "core/scan.h"
#include "res/strings.h"

namespace tempalor {
namespace {

std::string FormatTriple(int id, std::int32_t a, std::int32_t b, std::int32_t c) {
  // The patterns come from our own table, never from input.
  const std::string pattern(LoadString(id));
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, pattern.c_str(), a, b, c);
  // snprintf returns the length it wanted, which can exceed the buffer; the copy is held to the 63
  // characters that fit.
  return n < 0 ? std::string() : std::string(buffer, std::min<std::size_t>(n, sizeof buffer - 1));
}

// Below 40 a year counts from 2000, below 100 from 1900.
std::int32_t WindowYear(std::int32_t year) {
  if (year >= 0 && year < 40) return year + 2000;
  if (year >= 0 && year < 100) return year + 1900;
  return year;
}

// A two-digit year is windowed, then every field pulled into its bounds.
DateEntry NormalDate(std::int32_t day, std::int32_t month, std::int32_t year) {
  if (year < 40) year += 2000;
  if (year < 100) year += 1900;
  // The windowed year is clamped as well: 39 becomes 2039 and then 2037. The day is held to 31 and
  // not to its month, so 31 February passes here and is left to CarryOver.
  return DateEntry{std::clamp(year, 1980, 2037), std::clamp(month, 1, 12), std::clamp(day, 1, 31)};
}

// True when every value lies in its range; else the first that does not, in *out_of_range.
template <std::size_t N>
bool InRange(const OutOfRange (&checks)[N], OutOfRange* out_of_range) {
  for (const OutOfRange& check : checks) {
    if (check.value < check.low || check.value > check.high) {
      if (out_of_range != nullptr) *out_of_range = check;
      return false;
    }
  }
  return true;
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
    // By scanf's rules a number may start with blanks or a sign; demanding a digit first refuses
    // "2003- 3-05".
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
    // Set after each number but before its separator: for "8:" it stays at 1, so a strict caller
    // finds the colon left over and refuses the text.
    if (end != nullptr) *end = pos;
    if (++count == 3) break;
    if (pos >= text.size() || text[pos] != separator) break;
    ++pos;
  }
  return count;
}

DateEntry ParseDateEntry(std::string_view text, const Clock& clock, const Zone& zone) {
  std::int32_t v[3] = {0, 0, 0};
  // A partial read counts for nothing: "5,3" gives two numbers with the comma and one with the
  // dot, so it becomes today.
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
    // The comma scan may leave numbers behind: after "8,30" the colon scan reads only the 8, and
    // without the reset the 30 would stay as minutes.
    v[0] = v[1] = v[2] = 0;
    ScanTriple(text, ':', v);  // what it did not read stays 0
  }
  return NormalTime(v);
}

std::optional<DateEntry> ParseDateStrict(std::string_view text, OutOfRange* out_of_range) {
  std::int32_t v[3] = {0, 0, 0};
  bool read = false;
  std::size_t year_digits = 0;  // as written: "0001" is the year 1, not 2001
  for (const char separator : {'.', ','}) {
    std::size_t end = 0;
    if (ScanTriple(text, separator, v, &end) == 3 && OnlySpaceFrom(text, end)) {
      while (year_digits < end && IsDigit(text[end - 1 - year_digits])) ++year_digits;
      read = true;
      break;
    }
  }
  if (!read) {
    if (!ScanIsoDate(text, v)) return std::nullopt;
    // Here the year comes first, so its digits are counted forwards past the leading blanks.
    // ScanIsoDate has found a digit after them, which is what ends the unbounded loop.
    std::size_t pos = 0;
    while (IsScanSpace(text[pos])) ++pos;
    while (pos + year_digits < text.size() && IsDigit(text[pos + year_digits])) ++year_digits;
    // From year, month, day to the day, month, year order used below.
    std::swap(v[0], v[2]);
  }
  DateEntry date{year_digits <= 2 ? WindowYear(v[2]) : v[2], v[1], v[0]};
  // The order decides which field is reported: 31.13.2003 names the month. The day then gets the
  // plain limit of 31, because DaysInMonth would index outside its table with month 13.
  const OutOfRange checks[] = {
      {EntryField::Year, date.year, kStrictFirstYear, kStrictLastYear},
      {EntryField::Month, date.month, 1, 12},
      // Checked only once the month is known to be one.
      {EntryField::Day, date.day, 1,
       date.month >= 1 && date.month <= 12 ? DaysInMonth(date.year, date.month) : 31, date.month,
       date.year},
  };
  if (!InRange(checks, out_of_range)) return std::nullopt;
  return date;
}

std::optional<TimeEntry> ParseTimeStrict(std::string_view text, OutOfRange* out_of_range) {
  std::int32_t v[3] = {0, 0, 0};
  std::size_t end = 0;
  bool read = ScanTriple(text, ',', v, &end) == 3 && OnlySpaceFrom(text, end);
  if (!read) {
    v[0] = v[1] = v[2] = 0;
    end = 0;
    // One number is enough with colons, so "8" is 08:00:00, whereas "8,30" fails both scans: the
    // comma needs three numbers, and the colon scan leaves ",30" over.
    read = ScanTriple(text, ':', v, &end) >= 1 && OnlySpaceFrom(text, end);
  }
  if (!read) return std::nullopt;
  const OutOfRange checks[] = {
      {EntryField::Hour, v[0], 0, 23},
      {EntryField::Minute, v[1], 0, 59},
      {EntryField::Second, v[2], 0, 59},
  };
  if (!InRange(checks, out_of_range)) return std::nullopt;
  return TimeEntry{v[0], v[1], v[2]};
}

DateEntry CarryOver(const DateEntry& date) {
  // DaysInMonth needs a month from 1 to 12, so a date outside these bounds comes back unchanged.
  if (date.month < 1 || date.month > 12 || date.day < 1) return date;
  const std::int32_t days = DaysInMonth(date.year, date.month);
  if (date.day <= days) return date;
  // A day is at most 31, so it carries into the next month only; December has 31 days.
  return DateEntry{date.year, date.month + 1, date.day - days};
}

std::string FormatDateEntry(const DateEntry& date) {
  return FormatTriple(IDS_DATE_ENTRY, date.day, date.month, date.year);
}

std::string FormatTimeEntry(const TimeEntry& time) {
  return FormatTriple(IDS_TIME_ENTRY, time.hour, time.minute, time.second);
}

}  // namespace tempalor
