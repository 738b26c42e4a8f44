// Central European rules worked out by hand, so expectations do not lean on the code under test.
#pragma once

#include <cstdint>

namespace tempalor::testing {

// Seconds since the epoch of a UTC calendar time; days beyond a month's end carry over.
constexpr std::int64_t Utc(int y, int mo, int d, int h, int mi, int s) {
  // Days from civil (Howard Hinnant).
  y -= mo <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
  return days * 86400 + h * 3600 + mi * 60 + s;
}

// The last Sunday of a month, as a day of that month.
constexpr int LastSunday(int y, int mo, int days_in_month) {
  const std::int64_t last = Utc(y, mo, days_in_month, 0, 0, 0) / 86400;
  const int weekday = static_cast<int>((last + 4) % 7);  // 1970-01-01 was a Thursday
  return days_in_month - weekday;
}

// Summer time runs from 01:00 UTC on the last Sunday of March to 01:00 UTC on the last Sunday
// of October.
constexpr bool IsCetSummer(std::int64_t t, int year) {
  return t >= Utc(year, 3, LastSunday(year, 3, 31), 1, 0, 0) &&
         t < Utc(year, 10, LastSunday(year, 10, 31), 1, 0, 0);
}

// The composition rule for CET-1CEST,M3.5.0,M10.5.0/3: the fields taken as standard time, then
// an hour earlier when that instant lies in summer time. The fields must lie within their year.
constexpr std::int64_t CetCompose(int y, int mo, int d, int h, int mi, int s) {
  const std::int64_t standard = Utc(y, mo, d, h, mi, s) - 3600;
  return IsCetSummer(standard, y) ? standard - 3600 : standard;
}

struct CetFields {
  int year, month, day, hour, minute, second;
};

// The calendar fields of a count of seconds read as UTC.
constexpr CetFields CivilFromSeconds(std::int64_t t) {
  const std::int64_t days = (t >= 0 ? t : t - 86399) / 86400;
  const std::int64_t secs = t - days * 86400;
  // Civil from days (Howard Hinnant).
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
  return {y,
          m,
          d,
          static_cast<int>(secs / 3600),
          static_cast<int>(secs / 60 % 60),
          static_cast<int>(secs % 60)};
}

// An instant as a Central European clock shows it.
constexpr CetFields CetBreakDown(std::int64_t t) {
  const CetFields winter = CivilFromSeconds(t + 3600);
  // Summer time never touches the turn of the year, so the winter reading's year will do.
  return IsCetSummer(t, winter.year) ? CivilFromSeconds(t + 7200) : winter;
}

}  // namespace tempalor::testing
