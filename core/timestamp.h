// A point in time in whole seconds, its local calendar form, and its rendering.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zone.h"

namespace tempalor {

// Signed 64-bit seconds since 1970-01-01 00:00:00 UTC, or invalid (a failed conversion).
class Timestamp {
 public:
  constexpr Timestamp() = default;  // invalid
  static constexpr Timestamp FromSeconds(std::int64_t seconds) { return Timestamp(seconds); }

  constexpr bool IsValid() const { return valid_; }
  constexpr std::int64_t Seconds() const { return seconds_; }

  friend constexpr bool operator==(Timestamp, Timestamp) = default;

 private:
  constexpr explicit Timestamp(std::int64_t seconds) : seconds_(seconds), valid_(true) {}
  std::int64_t seconds_ = 0;
  bool valid_ = false;
};

// Local calendar fields: month 1..12, day 1..31, as people write them.
struct LocalTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// The instant as the zone's clocks showed it: the instant plus the offset in force at it. None
// for an invalid instant or a year beyond an int.
std::optional<LocalTime> BreakDownLocal(Timestamp t, const Zone& zone = SystemZone());

// The instant at which the zone's clocks showed the fields (fields beyond their range carry
// over: 31 February is 3 March, 24:00 the next day). Read twice, where clocks went back: the
// later instant. Never read, where clocks went forward: the fields minus the offset in force
// after the skip, the instant just before it, shown as the fields moved earlier by the skip.
Timestamp ComposeLocal(const LocalTime& fields, const Zone& zone = SystemZone());

// Further than any zone's offset from UTC: every instant that can read as a wall-clock time lies
// within this of it.
inline constexpr std::int64_t kFurthestZoneOffset = 26 * 3600;

// The fields read as if they were UTC: seconds since 1970-01-01 00:00:00 of the wall clock,
// fields beyond their range carried over. ComposeLocal(fields) is ComposeWallClock of this.
std::int64_t WallClockSeconds(const LocalTime& fields);
// The instant at which the zone's clocks read `wall`, as ComposeLocal says.
Timestamp ComposeWallClock(std::int64_t wall, const Zone& zone = SystemZone());

// The zone's spans over every instant that can read as a wall-clock time of [first, last],
// asked for once: a run that gives many files times of one day then asks the zone nothing for
// each. Read-only once made, so threads may share it.
class ZoneStretch {
 public:
  ZoneStretch() = default;  // holds no wall-clock time
  ZoneStretch(std::int64_t first, std::int64_t last, const Zone& zone);
  // ComposeWallClock(wall, zone) for a wall of [first, last]; none outside it, or where the zone
  // did not answer in spans that follow one another.
  std::optional<Timestamp> Compose(std::int64_t wall) const;

 private:
  static constexpr int kMost = 8;  // a day and a bit either side: two changes at most, in practice
  ZoneSpan spans_[kMost];
  int count_ = 0;
  std::int64_t first_ = 0, last_ = -1;
};

// Renders in the zone's local time: %d %m %H %M %S as two digits, %Y as at least four, %% as %;
// everything else as it stands. Empty for an invalid time or a text over 127 characters.
std::string FormatTimestamp(Timestamp t, std::string_view format, const Zone& zone = SystemZone());
// The same for fields already broken down, appended to `out` (nothing for a text over 127
// characters): a caller rendering one instant in several formats looks its zone up once.
void AppendTimestamp(std::string& out, const LocalTime& fields, std::string_view format);

}  // namespace tempalor
