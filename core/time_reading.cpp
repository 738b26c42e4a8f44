/*
 * Reads date and time text into calendar fields and turns such readings into new file times. The
 * ISO parser moves one position through the text, hands what is left to the offset parser and puts
 * its result through the shared bounds check. Resolving checks the bounds again, since a reading
 * can also be filled in by other code.
 */
#include "time_reading.h"

#include <cstddef>

#include "batch.h"
#include "digits.h"

namespace tempalor {
namespace {

// Exactly `width` digits at `pos`, advancing past them.
bool TakeNumber(std::string_view text, std::size_t& pos, int width, int& out) {
  return TakeDigits(text, pos, width, width, out);
}

// On a mismatch the position stays put, so a caller can try an optional character and go on.
bool TakeChar(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

bool IsValidReading(const TimeReading& r) {
  const LocalTime& f = r.fields;
  if (f.year < kFirstReadableYear || f.year > kLastReadableYear) return false;
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > DaysInMonth(f.year, f.month)) {
    return false;
  }
  // A date-only reading has its clock fields ignored. Second 60 is refused, so a leap second is no
  // time.
  if (!r.date_only && (f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 ||
                       f.second > 59)) {
    return false;
  }
  if (r.nanoseconds < 0 || r.nanoseconds > 999'999'999) return false;
  return !r.offset || (*r.offset >= -kMaxUtcOffset && *r.offset <= kMaxUtcOffset);
}

NewTime ResolveReading(const TimeReading& r, const FileStatus& old, const Zone& zone) {
  if (!IsValidReading(r)) return {};
  if (r.date_only) {
    const DateEntry date{r.fields.year, r.fields.month, r.fields.day};
    return {ComposeModificationTime(old.m_mtime, true, date, false, {}, zone), 0};
  }
  // The reading's own offset replaces the zone: 12:00 with offset 3600 is 11:00 UTC.
  if (r.offset) return {ComposeLocal(r.fields, FixedZone(*r.offset)), r.nanoseconds};
  const Timestamp t = ComposeLocal(r.fields, zone);
  return {t, t.IsValid() ? r.nanoseconds : 0};
}

std::optional<std::int32_t> ParseUtcOffset(std::string_view text) {
  if (text == "Z") return 0;
  if (text.empty() || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  std::size_t pos = 1;
  int hours = 0;
  int minutes = 0;
  if (!TakeNumber(text, pos, 2, hours)) return std::nullopt;
  if (pos < text.size()) {
    // The result is ignored because the colon is optional; "+05:" still fails, as two digits must
    // follow.
    TakeChar(text, pos, ':');
    if (!TakeNumber(text, pos, 2, minutes) || pos != text.size()) return std::nullopt;
  }
  if (minutes > 59) return std::nullopt;
  const std::int32_t seconds = hours * 3600 + minutes * 60;
  // The total also bounds the hours: "+18:00" gives 64800 and passes, "+18:01" gives 64860 and
  // does not.
  if (seconds > kMaxUtcOffset) return std::nullopt;
  return text[0] == '-' ? -seconds : seconds;
}

std::optional<TimeReading> ParseIsoReading(std::string_view text, bool allow_date_only) {
  TimeReading r;
  LocalTime& f = r.fields;
  std::size_t pos = 0;
  if (!TakeNumber(text, pos, 4, f.year) || !TakeChar(text, pos, '-') ||
      !TakeNumber(text, pos, 2, f.month) || !TakeChar(text, pos, '-') ||
      !TakeNumber(text, pos, 2, f.day)) {
    return std::nullopt;
  }
  if (pos == text.size()) {
    if (!allow_date_only) return std::nullopt;
    r.date_only = true;
    f.hour = f.minute = f.second = 0;
    return IsValidReading(r) ? std::optional(r) : std::nullopt;
  }
  // The end of the text was handled above, so there is a character at pos.
  if (text[pos] != 'T' && text[pos] != ' ') return std::nullopt;
  ++pos;
  if (!TakeNumber(text, pos, 2, f.hour) || !TakeChar(text, pos, ':') ||
      !TakeNumber(text, pos, 2, f.minute)) {
    return std::nullopt;
  }
  f.second = 0;
  if (TakeChar(text, pos, ':')) {
    if (!TakeNumber(text, pos, 2, f.second)) return std::nullopt;
    // A fraction may only follow seconds: in "12:00.5" the ".5" is left to the offset parser,
    // which refuses it.
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
      ++pos;
      if (!TakeFraction(text, pos, r.nanoseconds)) return std::nullopt;
    }
  }
  if (pos < text.size()) {
    // The offset parser must use up the whole rest, so trailing text makes the reading none.
    r.offset = ParseUtcOffset(text.substr(pos));
    if (!r.offset) return std::nullopt;
  }
  return IsValidReading(r) ? std::optional(r) : std::nullopt;
}

}  // namespace tempalor
