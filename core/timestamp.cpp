#include "timestamp.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace tempalor {
namespace {

constexpr std::int64_t kDay = 86400;

// Floor division, so that instants before 1970 fall on the day they belong to.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Days since 1970-01-01 of a proleptic Gregorian date; month 1..12, any day (it carries over).
constexpr std::int64_t DaysFromCivil(std::int64_t year, int month, std::int64_t day) {
  year -= month <= 2;
  const std::int64_t era = FloorDiv(year, 400);
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468 + (day - 1);
}

struct Civil {
  std::int64_t year;
  int month;
  int day;
};

constexpr Civil CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = FloorDiv(days, 146097);
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 is March
  const int day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  const int month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  return {year_of_era + era * 400 + (month <= 2), month, day};
}

static_assert(DaysFromCivil(1970, 1, 1) == 0);
static_assert(DaysFromCivil(2000, 3, 1) == 11017);
static_assert(DaysFromCivil(2003, 2, 31) == DaysFromCivil(2003, 3, 3));
static_assert(CivilFromDays(-1).year == 1969 && CivilFromDays(-1).day == 31);

std::optional<LocalTime> FieldsOfWallSeconds(std::int64_t wall) {
  const std::int64_t days = FloorDiv(wall, kDay);
  const std::int64_t seconds = wall - days * kDay;
  const Civil civil = CivilFromDays(days);
  if (civil.year < std::numeric_limits<int>::min() ||
      civil.year > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return LocalTime{static_cast<int>(civil.year),
                   civil.month,
                   civil.day,
                   static_cast<int>(seconds / 3600),
                   static_cast<int>(seconds / 60 % 60),
                   static_cast<int>(seconds % 60)};
}

constexpr std::int64_t kFurthestOffset = kFurthestZoneOffset;

// Walks the spans at(instant) gives over every instant that could read as `wall`: an instant of a
// span reads as `wall` when `wall` minus the span's offset lies in it, and a skip between two
// spans passes over `wall` when the earlier span's readings stop short of it and the later one's
// start beyond it. The zone's own spans and a stretch gathered from them walk the same way.
template <typename At>
Timestamp WalkSpans(std::int64_t wall, At at) {
  std::optional<std::int64_t> read_as_wall;
  std::optional<std::int64_t> before_skip;
  ZoneSpan span = at(wall - kFurthestOffset);
  for (std::optional<ZoneSpan> earlier;;) {
    const std::int64_t candidate = wall - span.offset;
    if (candidate >= span.begin && candidate < span.end) read_as_wall = candidate;  // the later
    if (earlier && span.begin + earlier->offset <= wall && wall < span.begin + span.offset) {
      before_skip = candidate;
    }
    if (span.end > wall + kFurthestOffset || span.end == ZoneSpan{}.end) break;
    earlier = span;
    span = at(earlier->end);
    if (span.end <= earlier->end) return {};  // a zone that does not answer for the instant
  }
  if (read_as_wall) return Timestamp::FromSeconds(*read_as_wall);
  if (before_skip) return Timestamp::FromSeconds(*before_skip);
  return {};  // only a zone with an offset beyond any real one
}

// Writes the number with at least `width` digits at `at`, which has room for 24 characters;
// returns the end.
char* PutNumber(char* at, std::int64_t value, int width) {
  char digits[24];
  int n = 0;
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *at++ = '-';
  for (int i = n; i < width; ++i) *at++ = '0';
  while (n > 0) *at++ = digits[--n];
  return at;
}

}  // namespace

std::optional<LocalTime> BreakDownLocal(Timestamp t, const Zone& zone) {
  // Far beyond the years an int holds, and far from where adding an offset could overflow.
  constexpr std::int64_t kFurthest = std::int64_t{1} << 58;
  if (!t.IsValid() || t.Seconds() < -kFurthest || t.Seconds() > kFurthest) return std::nullopt;
  return FieldsOfWallSeconds(t.Seconds() + zone.At(t.Seconds()).offset);
}

std::int64_t WallClockSeconds(const LocalTime& f) {
  // An int of any field, carried over, stays far inside 64 bits.
  const std::int64_t months = std::int64_t{f.month} - 1;
  const std::int64_t year = f.year + FloorDiv(months, 12);
  const int month = static_cast<int>(months - FloorDiv(months, 12) * 12) + 1;
  return DaysFromCivil(year, month, f.day) * kDay + std::int64_t{f.hour} * 3600 +
         std::int64_t{f.minute} * 60 + f.second;
}

Timestamp ComposeWallClock(std::int64_t wall, const Zone& zone) {
  return WalkSpans(wall, [&zone](std::int64_t instant) { return zone.At(instant); });
}

Timestamp ComposeLocal(const LocalTime& fields, const Zone& zone) {
  return ComposeWallClock(WallClockSeconds(fields), zone);
}

ZoneStretch::ZoneStretch(std::int64_t first, std::int64_t last, const Zone& zone) {
  // The walk asks for the span at wall - kFurthestOffset, then for the one at each span's end
  // while that end is at most wall + kFurthestOffset: those spans, for every wall of the stretch.
  const std::int64_t from = first - kFurthestOffset, until = last + kFurthestOffset;
  ZoneSpan span = zone.At(from);
  if (first > last || span.begin > from || from >= span.end) return;
  spans_[count_++] = span;
  while (span.end <= until && span.end != ZoneSpan{}.end) {
    const ZoneSpan next = zone.At(span.end);
    // A gap, a span that goes back, or more than a day's changes: the walk asks the zone.
    if (next.end <= span.end || next.begin > span.end || count_ == kMost) {
      count_ = 0;
      return;
    }
    spans_[count_++] = span = next;
  }
  first_ = first;
  last_ = last;
}

std::optional<Timestamp> ZoneStretch::Compose(std::int64_t wall) const {
  if (count_ == 0 || wall < first_ || wall > last_) return std::nullopt;
  // One span over the whole stretch: the walk would find the one instant it reads as there.
  if (count_ == 1 && spans_[0].offset > -kFurthestOffset && spans_[0].offset < kFurthestOffset) {
    return Timestamp::FromSeconds(wall - spans_[0].offset);
  }
  return WalkSpans(wall, [this](std::int64_t instant) {
    // Every instant asked for lies in a span gathered: the first holds the earliest, and each
    // next one begins where the one before ends, or before.
    int i = 0;
    while (i + 1 < count_ && spans_[i].end <= instant) ++i;
    return spans_[i];
  });
}

void AppendTimestamp(std::string& out, const LocalTime& fields, std::string_view format) {
  // The texts were rendered into 128 characters, terminator included: a longer one is none. It
  // is composed here and appended once.
  constexpr std::size_t kMost = 127;
  char text[kMost + 24];
  char* at = text;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // Nothing appended makes a text shorter, so one too long already stays too long.
    if (static_cast<std::size_t>(at - text) > kMost) return;
    if (format[i] != '%' || i + 1 == format.size()) {
      *at++ = format[i];
      continue;
    }
    switch (format[++i]) {
      case 'd':
        at = PutNumber(at, fields.day, 2);
        break;
      case 'm':
        at = PutNumber(at, fields.month, 2);
        break;
      case 'Y':
        at = PutNumber(at, fields.year, 4);
        break;
      case 'H':
        at = PutNumber(at, fields.hour, 2);
        break;
      case 'M':
        at = PutNumber(at, fields.minute, 2);
        break;
      case 'S':
        at = PutNumber(at, fields.second, 2);
        break;
      case '%':
        *at++ = '%';
        break;
      default:
        *at++ = '%';
        *at++ = format[i];
        break;
    }
  }
  const auto length = static_cast<std::size_t>(at - text);
  if (length <= kMost) out.append(text, length);
}

std::string FormatTimestamp(Timestamp t, std::string_view format, const Zone& zone) {
  const auto fields = BreakDownLocal(t, zone);
  if (!fields) return {};
  std::string out;
  out.reserve(format.size() + 8);
  AppendTimestamp(out, *fields, format);
  return out;
}

}  // namespace tempalor
