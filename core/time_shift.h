// Moving a time by an amount: whole days on the calendar, the rest as elapsed time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "timestamp.h"

namespace tempalor {

struct TimeShift {
  bool earlier = false;
  // Calendar days: the local reading keeps its time of day across a daylight-saving change.
  std::int64_t days = 0;
  // Elapsed seconds, added to the instant.
  std::int64_t seconds = 0;
  friend bool operator==(const TimeShift&, const TimeShift&) = default;
};

// The longest shift either way: 10,000 Gregorian years, in days or in elapsed time.
inline constexpr std::int64_t kMaxShiftDays = 3'652'425;

// An optional sign, then numbers with their units in the order d, h, m, s, each at most once:
// "+1h", "-2d3h", "30m", "+90s". Nothing else: no blanks, no number without a unit, no
// amount beyond 10,000 years. None for a text that does not follow these rules.
std::optional<TimeShift> ParseTimeShift(std::string_view text);

// The normal form: sign, days, then hours, minutes and seconds of the elapsed part with minutes
// and seconds below 60 and zero parts left out: "+1h30m" for "+90m", "+0s" for no shift.
std::string FormatTimeShift(const TimeShift& shift);

// The days first, on the zone's wall clock (a reading that occurs twice or never is resolved as
// ComposeLocal does), then the elapsed seconds. Invalid when t is, or when the result has no
// calendar form.
Timestamp ShiftTimestamp(Timestamp t, const TimeShift& shift, const Zone& zone = SystemZone());

}  // namespace tempalor
