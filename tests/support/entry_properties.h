// What every text entry point must keep, whatever it is given. Shared by the fuzz targets and
// the seeded property test; no test framework here, so the fuzzers can use it too.
// Each check returns the empty text, or what went wrong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/date_time_entry.h"
#include "core/stored_values.h"

namespace tempalor::testing {

// "Today" for the date fallback: 15 June 2031, 10:00 UTC.
inline constexpr std::int64_t kPropertyToday = 1939284000;

// Typed texts: results inside the bounds (or today), normal forms reparse to themselves, and,
// where scanf's own "%d" is defined (no number over nine digits), the same result as scanf.
std::string CheckDateText(std::string_view text);
std::string CheckTimeText(std::string_view text);

// Any triple: its normal form parses back to the triple as the parser bounds it.
std::string CheckDateRoundTrip(const DateEntry& date);
std::string CheckTimeRoundTrip(const TimeEntry& time);

// A stored position: four numbers or none, as scanf reads them; a formatted one reads back.
std::string CheckWindowPosText(std::string_view text);
std::string CheckWindowPosRoundTrip(const WindowRect& rect);

// A stored integer: the fallback, or the value the text spells exactly.
std::string CheckStoredIntText(std::string_view text, std::int32_t fallback);
std::string CheckStoredIntRoundTrip(std::int32_t value, std::int32_t fallback);

}  // namespace tempalor::testing
