#include "timestamp.h"

#include <ctime>
#include <limits>

namespace tempalor {
namespace {

bool ToTimeT(Timestamp t, std::time_t& out) {
  if (!t.IsValid()) return false;
  if (t.Seconds() < std::numeric_limits<std::time_t>::min() ||
      t.Seconds() > std::numeric_limits<std::time_t>::max()) {
    return false;
  }
  out = static_cast<std::time_t>(t.Seconds());
  return true;
}

bool LocalTm(Timestamp t, std::tm& out) {
  std::time_t tt = 0;
  return ToTimeT(t, tt) && localtime_r(&tt, &out) != nullptr;
}

std::tm FieldsToTm(const LocalTime& f, int isdst) {
  std::tm tm{};
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  tm.tm_isdst = isdst;
  return tm;
}

}  // namespace

std::optional<LocalTime> BreakDownLocal(Timestamp t) {
  std::tm tm{};
  if (!LocalTm(t, tm)) return std::nullopt;
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

Timestamp ComposeLocal(const LocalTime& fields) {
  // tm_year is an int counted from 1900; refuse what it cannot hold.
  if (fields.year < std::numeric_limits<int>::min() + 1900) return {};

  // The offset mktime applies for standard time is the difference to the same fields read as UTC;
  // measuring it beats trusting how mktime renormalises its argument.
  std::tm standard = FieldsToTm(fields, 0);
  standard.tm_wday = -1;
  const std::time_t t0 = mktime(&standard);
  if (standard.tm_wday == -1) return {};

  std::tm utc = FieldsToTm(fields, 0);
  utc.tm_wday = -1;
  const std::time_t wall = timegm(&utc);
  if (utc.tm_wday == -1) return {};
  const std::int64_t standard_offset = static_cast<std::int64_t>(wall) - t0;

  std::tm local{};
  if (localtime_r(&t0, &local) == nullptr) return {};
  std::int64_t result = t0;
  if (local.tm_isdst > 0) result -= local.tm_gmtoff - standard_offset;
  return Timestamp::FromSeconds(result);
}

std::string FormatTimestamp(Timestamp t, std::string_view format) {
  std::tm tm{};
  if (!LocalTm(t, tm)) return {};
  char buffer[128];
  const std::string fmt(format);
  const std::size_t n = std::strftime(buffer, sizeof buffer, fmt.c_str(), &tm);
  // strftime also returns 0 for an empty rendering; both mean the empty text.
  return std::string(buffer, n);
}

}  // namespace tempalor
