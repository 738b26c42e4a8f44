// Typed dates and times: read as free text, never rejected, brought to a normal form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "clock.h"

namespace tempalor {

struct DateEntry {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  friend bool operator==(const DateEntry&, const DateEntry&) = default;
};

struct TimeEntry {
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  friend bool operator==(const TimeEntry&, const TimeEntry&) = default;
};

// "d,m,y" or "d.m.y"; a two-digit year is windowed, fields are pulled into their bounds.
// A text that yields fewer than three numbers is today's date, read once from the clock.
DateEntry ParseDateEntry(std::string_view text, const Clock& clock = SystemClock(),
                         const Zone& zone = SystemZone());

// "h,m,s" or "h:m:s"; what was read counts, the rest is 0, fields are pulled into their bounds.
TimeEntry ParseTimeEntry(std::string_view text);

std::string FormatDateEntry(const DateEntry& date);  // "05.03.2003"
std::string FormatTimeEntry(const TimeEntry& time);  // "07:05:00"

// The years a script may give: what both systems can represent.
inline constexpr std::int32_t kStrictFirstYear = 1601;
inline constexpr std::int32_t kStrictLastYear = 9999;

enum class EntryField : std::uint8_t { Year, Month, Day, Hour, Minute, Second };

// A number that was read whole but lies outside its range.
struct OutOfRange {
  EntryField field = EntryField::Year;
  std::int32_t value = 0;  // as read (a two-digit year already windowed)
  std::int32_t low = 0;
  std::int32_t high = 0;
  std::int32_t month = 0;  // for a day: the month and year whose range it missed
  std::int32_t year = 0;
  friend bool operator==(const OutOfRange&, const OutOfRange&) = default;
};

// For scripts, which must not be guessed for: the forms above and the ISO forms ("2003-03-05",
// "08:30", "08:30:15"), every number inside its range (a year of one or two digits windowed as
// above, a longer one taken as it is: "0099" is the year 99; the
// year within kStrictFirstYear..kStrictLastYear, the day within its month). None for a text
// that the rules above would replace by today or midnight, or that holds more than the numbers
// and their separators; none too for a number out of range, which *out_of_range then names.
std::optional<DateEntry> ParseDateStrict(std::string_view text, OutOfRange* out_of_range = nullptr);
std::optional<TimeEntry> ParseTimeStrict(std::string_view text, OutOfRange* out_of_range = nullptr);

// The date a day beyond its month's end stands for, as a composed time carries it over:
// 31.02.2003 is 03.03.2003.
DateEntry CarryOver(const DateEntry& date);

// Reads up to three numbers with scanf's "%d<sep>%d<sep>%d" rules and returns how many it read;
// end, when given, is set past the last number read. Numbers beyond 32 bits saturate.
int ScanTriple(std::string_view text, char separator, std::int32_t out[3],
               std::size_t* end = nullptr);

}  // namespace tempalor
