// A time as a file or a name writes it: calendar fields, perhaps with the offset that makes them
// one instant, perhaps a date only; and the new modification time it gives a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "file_status.h"
#include "new_time.h"
#include "timestamp.h"

namespace tempalor {

inline constexpr int kFirstReadableYear = 1601;
inline constexpr int kLastReadableYear = 9999;
inline constexpr std::int32_t kMaxUtcOffset = 18 * 3600;

struct TimeReading {
  LocalTime fields;
  std::int32_t nanoseconds = 0;
  // Seconds east of UTC. None: a reading of the local wall clock, composed by the zone's rule.
  std::optional<std::int32_t> offset;
  // Only the date is known: the file keeps its time of day, as with a typed date.
  bool date_only = false;

  friend bool operator==(const TimeReading&, const TimeReading&) = default;
};

// Every field within its bounds: years 1601..9999, the month's own days, 00:00:00..23:59:59,
// nanoseconds below a second, an offset within 18 hours. Values read from files are never
// pulled into bounds; one outside them is no time.
bool IsValidReading(const TimeReading& reading);

// The new time a reading gives: with an offset that very instant, without one the zone's
// composition of the wall-clock reading; a date only keeps old's local time of day. Invalid for
// a reading that is not valid.
NewTime ResolveReading(const TimeReading& reading, const FileStatus& old,
                       const Zone& zone = SystemZone());

// "+01:00", "-0530", "+01" or "Z", as seconds east of UTC; none for anything else.
std::optional<std::int32_t> ParseUtcOffset(std::string_view text);

// ISO 8601 as XMP, QuickTime and scripts write it: "2023-01-01T12:00:00", a blank for the "T",
// seconds optional, a fraction after "." or ",", then an optional offset. A date alone
// ("2023-01-01") only where allowed. None for anything else and for values out of bounds.
std::optional<TimeReading> ParseIsoReading(std::string_view text, bool allow_date_only);

}  // namespace tempalor
