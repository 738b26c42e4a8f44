/*
 * Parses, prints and applies time shifts. The parser keeps the amounts non-negative with the
 * direction apart, and applying the shift puts the sign back. Days stay separate from elapsed
 * seconds throughout, because a local day is not always 86,400 seconds long.
 */
#include "time_shift.h"

namespace tempalor {
namespace {

constexpr std::int64_t kMaxDays = kMaxShiftDays;
constexpr std::int64_t kMaxSeconds = kMaxDays * 86'400;

void AppendPart(std::string& out, std::int64_t value, char unit) {
  out += std::to_string(value);
  out += unit;
}

}  // namespace

std::optional<TimeShift> ParseTimeShift(std::string_view text) {
  TimeShift shift;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) shift.earlier = text[i++] == '-';
  constexpr std::string_view kUnits = "dhms";
  // The entry for "d" only keeps the indexes in step with kUnits; days are stored without
  // conversion.
  constexpr std::int64_t kUnitSeconds[] = {0, 3600, 60, 1};
  std::size_t next_unit = 0;  // units come in order, each at most once
  bool any = false;
  while (i < text.size()) {
    std::int64_t value = 0;
    const std::size_t digits_begin = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i++] - '0');
      // Checked after each digit, so the next multiplication by ten cannot overflow.
      if (value > kMaxSeconds) return std::nullopt;
    }
    if (i == digits_begin || i == text.size()) return std::nullopt;
    // Searching from next_unit enforces the order: after "h" it is 2, so a later "d" or second "h"
    // is not found.
    const std::size_t unit = kUnits.find(text[i++], next_unit);
    if (unit == std::string_view::npos) return std::nullopt;
    next_unit = unit + 1;
    if (unit == 0) {
      if (value > kMaxDays) return std::nullopt;
      shift.days = value;
    } else {
      shift.seconds += value * kUnitSeconds[unit];
      if (shift.seconds > kMaxSeconds) return std::nullopt;
    }
    any = true;
  }
  if (!any) return std::nullopt;
  return shift;
}

std::string FormatTimeShift(const TimeShift& shift) {
  const bool zero = shift.days == 0 && shift.seconds == 0;
  std::string out(1, shift.earlier && !zero ? '-' : '+');
  if (shift.days != 0) AppendPart(out, shift.days, 'd');
  // Hours are not folded into days: 90000 seconds print as "25h", which parses back to the same
  // shift.
  const std::int64_t hours = shift.seconds / 3600;
  const std::int64_t minutes = shift.seconds / 60 % 60;
  const std::int64_t seconds = shift.seconds % 60;
  if (hours != 0) AppendPart(out, hours, 'h');
  if (minutes != 0) AppendPart(out, minutes, 'm');
  if (seconds != 0 || zero) AppendPart(out, seconds, 's');
  return out;
}

Timestamp ShiftTimestamp(Timestamp t, const TimeShift& shift, const Zone& zone) {
  if (!t.IsValid()) return {};
  // Without days the instant skips the trip through local fields, which would move the first pass
  // of a repeated hour to the second.
  if (shift.days != 0) {
    auto fields = BreakDownLocal(t, zone);
    if (!fields) return {};
    // Bounded by kMaxDays, so the day field stays far inside an int.
    fields->day += static_cast<int>(shift.earlier ? -shift.days : shift.days);
    // Composing carries the day over: 31 January plus one day is day 32, thus 1 February.
    t = ComposeLocal(*fields, zone);
    if (!t.IsValid()) return {};
  }
  std::int64_t seconds = 0;
  if (__builtin_add_overflow(t.Seconds(), shift.earlier ? -shift.seconds : shift.seconds,
                             &seconds)) {
    return {};
  }
  const Timestamp shifted = Timestamp::FromSeconds(seconds);
  // A time that cannot be shown cannot be checked either.
  if (!BreakDownLocal(shifted, zone)) return {};
  return shifted;
}

}  // namespace tempalor
