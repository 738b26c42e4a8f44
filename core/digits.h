// What the small parsers of dates and times share: digits, a part of a second, the calendar's
// months.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tempalor {

constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// From `min_digits` to `max_digits` digits at `pos`, as many as there are, advancing past them;
// false when there are fewer than `min_digits`. At most 9, so that no value overflows.
constexpr bool TakeDigits(std::string_view text, std::size_t& pos, int min_digits, int max_digits,
                          int& out) {
  if (max_digits > 9) max_digits = 9;
  int n = 0;
  int value = 0;
  while (pos < text.size() && n < max_digits && IsDigit(text[pos])) {
    value = value * 10 + (text[pos++] - '0');
    ++n;
  }
  out = value;
  return n >= min_digits;
}

// The digits of a part of a second at `pos` as nanoseconds, advancing past all of them: digits
// past the ninth count for nothing. False when there is none.
constexpr bool TakeFraction(std::string_view text, std::size_t& pos, std::int32_t& nanoseconds) {
  const std::size_t first = pos;
  std::int32_t value = 0;
  std::int32_t scale = 100'000'000;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
    value += (text[pos] - '0') * scale;
    scale /= 10;
  }
  if (pos == first) return false;
  nanoseconds = value;
  return true;
}

constexpr bool IsLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` from 1 to 12.
constexpr int DaysInMonth(std::int64_t year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace tempalor
