// A point in time in whole seconds, its local calendar form, and its rendering.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The instant in local time, with the daylight-saving state of the instant itself.
std::optional<LocalTime> BreakDownLocal(Timestamp t);

// Local calendar fields to an instant: taken as standard time first; an instant that then lies
// in daylight-saving time moves earlier by the daylight-saving difference. Days beyond the end
// of a month carry over. Invalid when the fields cannot be represented.
Timestamp ComposeLocal(const LocalTime& fields);

// Renders with strftime in local time; empty for an invalid time or a text over 127 characters.
std::string FormatTimestamp(Timestamp t, std::string_view format);

}  // namespace tempalor
