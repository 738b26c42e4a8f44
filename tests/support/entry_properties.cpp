/*
 * Checks the parsers and formatters for dates, times, window positions and stored integers against
 * a second reading: sscanf for the first three, a hand-written digit loop for the last. An empty
 * result means the property held; otherwise the string names the text and the mismatch. The text
 * checks accept arbitrary bytes, compare both readings, then format the parsed value and parse it
 * again. The round-trip checks start from a value instead, and expect date and time fields that
 * are out of range to come back clamped.
 */
#include "entry_properties.h"

#include <cstdio>
#include <optional>

#include "core/clock.h"
#include "support/fixed_clock.h"

namespace tempalor::testing {
namespace {

// Must be the calendar day of kPropertyToday, since it is the result expected for a text that
// holds no date.
constexpr DateEntry kToday{2031, 6, 15};

// Backslash and quote are escaped too, so a message shows exactly which bytes failed.
std::string Quote(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    // Without the cast a negative char would widen to a negative int and print as FFFFFFxx rather
    // than two digits.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '\'') {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out + "'";
}

// Day first, as in the text form, though the struct starts with the year: {2031, 6, 15} shows as
// 15/6/2031.
std::string Show(const DateEntry& d) {
  return std::to_string(d.day) + "/" + std::to_string(d.month) + "/" + std::to_string(d.year);
}
std::string Show(const TimeEntry& t) {
  return std::to_string(t.hour) + "/" + std::to_string(t.minute) + "/" + std::to_string(t.second);
}
std::string Show(const WindowRect& r) {
  return std::to_string(r.left) + "/" + std::to_string(r.top) + "/" + std::to_string(r.right) +
         "/" + std::to_string(r.bottom);
}

std::int32_t Bound(std::int32_t v, std::int32_t lo, std::int32_t hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// The day limit is 31 in every month, so 31 February passes, matching the clamping in Windowed.
bool InBounds(const DateEntry& d) {
  return d.year >= 1980 && d.year <= 2037 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= 31;
}
bool InBounds(const TimeEntry& t) {
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
         t.second <= 59;
}

// The triple as the date parser treats three numbers it has read.
DateEntry Windowed(std::int32_t day, std::int32_t month, std::int32_t year) {
  // The second test sees the result of the first. 31 becomes 2031 and stays; 85 becomes 1985; 50
  // becomes 1950 and is then clamped to 1980; -5 becomes 1995.
  if (year < 40) year += 2000;
  if (year < 100) year += 1900;
  return {Bound(year, 1980, 2037), Bound(month, 1, 12), Bound(day, 1, 31)};
}

// scanf sees the text up to its first NUL; its "%d" is defined only for numbers that fit, so
// the comparison is made only where no run of digits is longer than nine.
std::optional<std::string> ScanfView(std::string_view text) {
  const std::string c_text(text.substr(0, text.find('\0')));
  int run = 0;
  for (const char c : c_text) {
    // Leading zeros count towards the run as well. Nine digits reach at most 999999999, which fits
    // an int; nullopt tells the caller to skip the comparison, not to fail.
    run = (c >= '0' && c <= '9') ? run + 1 : 0;
    if (run > 9) return std::nullopt;
  }
  return c_text;
}

bool IsDigits(std::string_view s) {
  // Empty is refused so that a lone sign in CheckStoredIntText yields the fallback instead of 0.
  if (s.empty()) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "DD.MM.YYYY" or "HH:MM:SS": two-digit fields, the last one of the given width.
bool HasShape(std::string_view s, char separator, std::size_t last_width) {
  // The length is tested first, which keeps the indexing and substr calls inside the text: 10
  // characters for a date, 8 for a time.
  return s.size() == 6 + last_width && s[2] == separator && s[5] == separator &&
         IsDigits(s.substr(0, 2)) && IsDigits(s.substr(3, 2)) && IsDigits(s.substr(6));
}

std::string Fail(std::string_view what, std::string_view text, const std::string& detail) {
  return std::string(what) + " of " + Quote(text) + ": " + detail;
}

}  // namespace

std::string CheckDateText(std::string_view text) {
  const FixedClock clock(Timestamp::FromSeconds(kPropertyToday));
  const DateEntry date = ParseDateEntry(text, clock);
  if (!(date == kToday) && !InBounds(date))
    return Fail("date", text, "out of bounds " + Show(date));

  if (const auto c_text = ScanfView(text)) {
    int d = 0, m = 0, y = 0;
    DateEntry expected = kToday;
    // All three numbers must share one separator, and text after them is ignored. "31.2.85" gives
    // 31/2/1985, while "1.2,3" matches neither pattern and leaves today.
    if (std::sscanf(c_text->c_str(), "%d,%d,%d", &d, &m, &y) == 3 ||
        std::sscanf(c_text->c_str(), "%d.%d.%d", &d, &m, &y) == 3) {
      expected = Windowed(d, m, y);
    }
    if (!(date == expected)) {
      return Fail("date", text, Show(date) + ", scanf reads " + Show(expected));
    }
  }

  const std::string normal = FormatDateEntry(date);
  if (!HasShape(normal, '.', 4)) return Fail("date", text, "normal form '" + normal + "'");
  const DateEntry again = ParseDateEntry(normal, clock);
  if (!(again == date)) return Fail("date", text, "'" + normal + "' reparses to " + Show(again));
  // The same clock served both parses above, so together they may read it once at most.
  if (clock.Reads() > 1) return Fail("date", text, "the clock was read twice for one text");
  return {};
}

std::string CheckTimeText(std::string_view text) {
  const TimeEntry time = ParseTimeEntry(text);
  if (!InBounds(time)) return Fail("time", text, "out of bounds " + Show(time));

  if (const auto c_text = ScanfView(text)) {
    int v[3] = {0, 0, 0};
    if (std::sscanf(c_text->c_str(), "%d,%d,%d", &v[0], &v[1], &v[2]) != 3) {
      // The failed comma attempt may have filled some fields. For "7,30" it stores 7 and 30, but
      // the colon pattern reads just the 7, so without the reset 30 minutes would remain.
      v[0] = v[1] = v[2] = 0;
      // The count is ignored on purpose: fields not reached stay 0, so "7:30" means 7:30:00.
      std::sscanf(c_text->c_str(), "%d:%d:%d", &v[0], &v[1], &v[2]);
    }
    const TimeEntry expected{Bound(v[0], 0, 23), Bound(v[1], 0, 59), Bound(v[2], 0, 59)};
    if (!(time == expected)) {
      return Fail("time", text, Show(time) + ", scanf reads " + Show(expected));
    }
  }

  const std::string normal = FormatTimeEntry(time);
  if (!HasShape(normal, ':', 2)) return Fail("time", text, "normal form '" + normal + "'");
  const TimeEntry again = ParseTimeEntry(normal);
  if (!(again == time)) return Fail("time", text, "'" + normal + "' reparses to " + Show(again));
  return {};
}

std::string CheckDateRoundTrip(const DateEntry& date) {
  const FixedClock clock(Timestamp::FromSeconds(kPropertyToday));
  const std::string text = FormatDateEntry(date);
  const DateEntry back = ParseDateEntry(text, clock);
  // The year goes through the same windowing as typed text, so a date with year 85 is expected
  // back as 1985.
  const DateEntry expected = Windowed(date.day, date.month, date.year);
  if (!(back == expected)) {
    return Fail("date", text, "formatted from " + Show(date) + ", reads " + Show(back));
  }
  // The fixed shape is required just for dates in bounds, as larger numbers may need more digits.
  if (InBounds(date) && !HasShape(text, '.', 4)) return Fail("date", text, "not a normal form");
  return {};
}

std::string CheckTimeRoundTrip(const TimeEntry& time) {
  const std::string text = FormatTimeEntry(time);
  const TimeEntry back = ParseTimeEntry(text);
  const TimeEntry expected{Bound(time.hour, 0, 23), Bound(time.minute, 0, 59),
                           Bound(time.second, 0, 59)};
  if (!(back == expected)) {
    return Fail("time", text, "formatted from " + Show(time) + ", reads " + Show(back));
  }
  if (InBounds(time) && !HasShape(text, ':', 2)) return Fail("time", text, "not a normal form");
  return {};
}

std::string CheckWindowPosText(std::string_view text) {
  const std::optional<WindowRect> rect = ParseWindowPos(text);
  if (const auto c_text = ScanfView(text)) {
    int v[4] = {0, 0, 0, 0};
    const bool four = std::sscanf(c_text->c_str(), "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) == 4;
    // All or nothing: a position must exist exactly when scanf finds four numbers.
    if (four != rect.has_value()) {
      return Fail("position", text, four ? "none, scanf reads four" : "four, scanf reads fewer");
    }
    if (four && !(*rect == WindowRect{v[0], v[1], v[2], v[3]})) {
      return Fail("position", text, Show(*rect) + ", scanf reads something else");
    }
  }
  if (rect) {
    const std::string stored = FormatWindowPos(*rect);
    const auto again = ParseWindowPos(stored);
    if (!again || !(*again == *rect)) return Fail("position", text, "'" + stored + "' reads back");
    if (FormatWindowPos(*again) != stored) return Fail("position", text, "formats differently");
  }
  return {};
}

std::string CheckWindowPosRoundTrip(const WindowRect& rect) {
  const std::string stored = FormatWindowPos(rect);
  // Text after the fourth number and blanks before the first must not change the result.
  for (const std::string& text : {stored, stored + " trailing", " \t" + stored}) {
    const auto back = ParseWindowPos(text);
    if (!back || !(*back == rect)) return Fail("position", text, "formatted from " + Show(rect));
  }
  return {};
}

std::string CheckStoredIntText(std::string_view text, std::int32_t fallback) {
  const std::int32_t value = ParseStoredInt(text, fallback);

  // Independently: blanks around, at most one sign, then digits only, within 32 bits.
  std::string_view core = text;
  // Space and the range from tab to carriage return, spelled out so that the locale has no say.
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!core.empty() && blank(core.front())) core.remove_prefix(1);
  while (!core.empty() && blank(core.back())) core.remove_suffix(1);
  bool negative = false;
  if (!core.empty() && (core.front() == '+' || core.front() == '-')) {
    negative = core.front() == '-';
    // One sign is removed at most, so "+-5" leaves "-5", which is not all digits and gives the
    // fallback.
    core.remove_prefix(1);
  }
  std::int32_t expected = fallback;
  if (IsDigits(core)) {
    std::int64_t magnitude = 0;
    for (const char c : core) {
      magnitude = magnitude * 10 + (c - '0');
      // Stopping here keeps long digit runs from overflowing 64 bits. Exactly 2147483648 passes
      // on, because it is valid with a minus sign; the range test below rejects it without one.
      if (magnitude > (std::int64_t{1} << 31)) break;
    }
    const std::int64_t signed_value = negative ? -magnitude : magnitude;
    if (signed_value >= INT32_MIN && signed_value <= INT32_MAX) {
      expected = static_cast<std::int32_t>(signed_value);
    }
  }
  if (value != expected) {
    return Fail("stored integer", text,
                std::to_string(value) + ", expected " + std::to_string(expected));
  }
  // A value equal to the fallback is not sent on, since its round trip would succeed even if the
  // parser refused the text.
  if (value != fallback) return CheckStoredIntRoundTrip(value, fallback);
  return {};
}

std::string CheckStoredIntRoundTrip(std::int32_t value, std::int32_t fallback) {
  const std::string text = std::to_string(value);
  // The plus form is for values from zero up; a negative one would start with two signs.
  for (const std::string& form : {text, " " + text + "\n", value >= 0 ? "+" + text : text}) {
    const std::int32_t back = ParseStoredInt(form, fallback);
    if (back != value) return Fail("stored integer", form, "reads " + std::to_string(back));
  }
  return {};
}

}  // namespace tempalor::testing
