// The system's zone through Windows' own zone data: the rules of each year as the system states
// them, and the system's own reading of an instant under them.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "zone.h"

namespace tempalor {
namespace {

constexpr std::int64_t kDay = 86400;
// The calendar repeats itself, weekdays included, every 400 years.
constexpr std::int64_t kCycle = 146097 * kDay;
// What a SYSTEMTIME holds.
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;
// Seconds from 1601-01-01 to 1970-01-01, the two epochs.
constexpr std::int64_t kFileTimeEpoch = 11644473600;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && (a < 0));
}

// Days since 1970-01-01 of the first of January of a year (proleptic Gregorian).
std::int64_t DaysBeforeYear(std::int64_t year) {
  const std::int64_t y = year - 1;
  return 365 * (y - 1969) + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400) - 477;
}

std::int64_t YearOf(std::int64_t instant) {
  const std::int64_t days = FloorDiv(instant, kDay);
  std::int64_t year = 1970 + FloorDiv(days * 400, 146097);
  while (DaysBeforeYear(year) > days) --year;
  while (DaysBeforeYear(year + 1) <= days) ++year;
  return year;
}

struct Reading {
  std::int64_t offset = 0;
  bool daylight_saving = false;
  friend bool operator==(const Reading&, const Reading&) = default;
};

// The rules of one year and the system's reading of its instants.
class YearRules {
 public:
  explicit YearRules(int year) {
    if (!GetTimeZoneInformationForYear(static_cast<USHORT>(year), nullptr, &info_)) {
      GetTimeZoneInformation(&info_);
    }
  }

  Reading Read(std::int64_t instant) const {
    const std::uint64_t ticks = static_cast<std::uint64_t>(instant + kFileTimeEpoch) * 10000000u;
    FILETIME utc_file{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{}, local{};
    FILETIME local_file{};
    if (!FileTimeToSystemTime(&utc_file, &utc) ||
        !SystemTimeToTzSpecificLocalTime(&info_, &utc, &local) ||
        !SystemTimeToFileTime(&local, &local_file)) {
      return Standard();
    }
    const std::uint64_t local_ticks =
        (static_cast<std::uint64_t>(local_file.dwHighDateTime) << 32) | local_file.dwLowDateTime;
    const std::int64_t offset =
        static_cast<std::int64_t>(local_ticks / 10000000u) - kFileTimeEpoch - instant;
    return {offset, info_.DaylightDate.wMonth != 0 && offset != Standard().offset};
  }

 private:
  Reading Standard() const { return {-60 * std::int64_t{info_.Bias + info_.StandardBias}, false}; }

  TIME_ZONE_INFORMATION info_{};
};

// The spans of one UTC year, in order, covering it. Windows states rules per year with at most
// two changes, never closer than days apart, so a daily probe finds every change, and halving
// narrows it to the second.
std::vector<ZoneSpan> SpansOfYear(int year) {
  const YearRules rules(year);
  const std::int64_t first = DaysBeforeYear(year) * kDay;
  const std::int64_t end = DaysBeforeYear(year + 1) * kDay;
  std::vector<ZoneSpan> spans;
  std::int64_t begin = first;
  Reading reading = rules.Read(begin);
  for (std::int64_t probe = begin;;) {
    const std::int64_t next = std::min(probe + kDay, end);
    const Reading there = next < end ? rules.Read(next) : reading;
    if (there == reading) {
      if (next == end) break;
      probe = next;
      continue;
    }
    std::int64_t same = probe, other = next;
    while (other - same > 1) {
      const std::int64_t mid = same + (other - same) / 2;
      (rules.Read(mid) == reading ? same : other) = mid;
    }
    spans.push_back({reading.offset, reading.daylight_saving, begin, other});
    begin = other;
    reading = rules.Read(other);
    probe = other;
  }
  spans.push_back({reading.offset, reading.daylight_saving, begin, end});
  return spans;
}

class SystemZoneImpl final : public Zone {
 public:
  ZoneSpan At(std::int64_t instant) const override {
    // Years a SYSTEMTIME cannot hold are read as the year whole cycles away that it can; what
    // they get is the system's earliest or latest rule.
    std::int64_t shift = 0;
    const std::int64_t year = YearOf(instant);
    if (year < kFirstYear) shift = ((kFirstYear - year) / 400 + 1) * kCycle;
    if (year > kLastYear) shift = -((year - kLastYear) / 400 + 1) * kCycle;
    const std::int64_t shifted = instant + shift;

    std::lock_guard lock(mutex_);
    const int y = static_cast<int>(YearOf(shifted));
    auto found = years_.find(y);
    if (found == years_.end()) found = years_.emplace(y, SpansOfYear(y)).first;
    const auto& spans = found->second;
    auto span = std::upper_bound(spans.begin(), spans.end(), shifted,
                                 [](std::int64_t t, const ZoneSpan& s) { return t < s.begin; });
    ZoneSpan result = *std::prev(span);
    result.begin -= shift;
    result.end -= shift;
    return result;
  }

  void Refresh() const override {
    std::lock_guard lock(mutex_);
    years_.clear();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::map<int, std::vector<ZoneSpan>> years_;
};

}  // namespace

const Zone& SystemZone() {
  static const SystemZoneImpl zone;
  return zone;
}

}  // namespace tempalor
