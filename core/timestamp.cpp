#include "timestamp.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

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

// The zone interval of the last composition. mktime re-reads the zone on every call (with TZ
// unset, one stat of /etc/localtime each time), and a batch over thousands of files asks it
// nothing new. So its standard offset is reused when the instant it gives shows the same offset
// and daylight-saving state, and the hours around the result show them too: then no other
// reading of the fields exists nearby, and mktime would have found the same instant. Hours
// probed so are remembered, so that a run of files on one day asks the zone nothing at all.
// Anything else goes the exact way and refreshes the entry.
struct ZoneCache {
  bool valid = false;
  bool tz_set = false;
  std::string tz;  // the TZ variable the entry was found under
  std::int64_t standard_offset = 0;
  long gmtoff = 0;
  bool dst = false;
  // Instants known to show that offset and state: windows that were probed at both ends and
  // overlap one another. Empty while span_lo > span_hi.
  std::int64_t span_lo = 1;
  std::int64_t span_hi = 0;
};

ZoneCache& Cache() {
  thread_local ZoneCache cache;
  return cache;
}

bool SameZoneVariable(const ZoneCache& cache) {
  const char* tz = std::getenv("TZ");
  return tz == nullptr ? !cache.tz_set : cache.tz_set && cache.tz == tz;
}

void Remember(std::int64_t standard_offset, const std::tm& local) {
  // A standard-time instant whose offset is not the standard one lies in no interval worth
  // reusing (a change of the zone's standard offset).
  const bool dst = local.tm_isdst > 0;
  ZoneCache& cache = Cache();
  cache.valid = dst || local.tm_gmtoff == standard_offset;
  const char* tz = std::getenv("TZ");
  cache.tz_set = tz != nullptr;
  cache.tz = tz != nullptr ? tz : "";
  cache.standard_offset = standard_offset;
  cache.gmtoff = local.tm_gmtoff;
  cache.dst = dst;
  cache.span_lo = 1;
  cache.span_hi = 0;
}

// Wider than any difference between a zone's offsets, narrower than the time between its changes.
constexpr std::int64_t kSteadyMargin = 6 * 3600;

bool ShowsState(std::int64_t t, long gmtoff, bool dst) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm local{};
  return localtime_r(&tt, &local) != nullptr && local.tm_gmtoff == gmtoff &&
         (local.tm_isdst > 0) == dst;
}

std::int64_t MoveOutOfDaylightSaving(std::int64_t t0, std::int64_t standard_offset,
                                     const std::tm& local) {
  return local.tm_isdst > 0 ? t0 - (local.tm_gmtoff - standard_offset) : t0;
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

  std::tm utc = FieldsToTm(fields, 0);
  utc.tm_wday = -1;
  const std::time_t wall = timegm(&utc);
  if (utc.tm_wday == -1) return {};

  if (ZoneCache& cache = Cache(); cache.valid && SameZoneVariable(cache)) {
    const std::int64_t t0 = static_cast<std::int64_t>(wall) - cache.standard_offset;
    const std::int64_t result = cache.dst ? t0 - (cache.gmtoff - cache.standard_offset) : t0;
    const std::int64_t lo = result - kSteadyMargin, hi = result + kSteadyMargin;
    if (lo >= cache.span_lo && hi <= cache.span_hi && t0 >= cache.span_lo && t0 <= cache.span_hi) {
      return Timestamp::FromSeconds(result);
    }
    if (ShowsState(t0, cache.gmtoff, cache.dst) && ShowsState(lo, cache.gmtoff, cache.dst) &&
        ShowsState(hi, cache.gmtoff, cache.dst)) {
      const bool overlaps = lo <= cache.span_hi && hi >= cache.span_lo;
      cache.span_lo = overlaps ? std::min(cache.span_lo, lo) : lo;
      cache.span_hi = overlaps ? std::max(cache.span_hi, hi) : hi;
      return Timestamp::FromSeconds(result);
    }
  }

  // The offset mktime applies for standard time is the difference to the same fields read as UTC;
  // measuring it beats trusting how mktime renormalises its argument.
  std::tm standard = FieldsToTm(fields, 0);
  standard.tm_wday = -1;
  const std::time_t t0 = mktime(&standard);
  if (standard.tm_wday == -1) return {};
  const std::int64_t standard_offset = static_cast<std::int64_t>(wall) - t0;

  std::tm local{};
  if (localtime_r(&t0, &local) == nullptr) return {};
  Remember(standard_offset, local);
  return Timestamp::FromSeconds(MoveOutOfDaylightSaving(t0, standard_offset, local));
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
