#include "new_time.h"

#include "batch.h"

namespace tempalor {
namespace {

constexpr std::int64_t kDay = 86400;

}  // namespace

FieldsRule::FieldsRule(bool set_date, const DateEntry& date, bool set_time, const TimeEntry& time,
                       const Zone& zone)
    : set_date_(set_date), date_(date), set_time_(set_time), time_(time), zone_(zone) {
  if (set_date_) date_wall_ = WallClockSeconds({date.year, date.month, date.day, 0, 0, 0});
  if (set_time_) {
    time_wall_ = WallClockSeconds({1970, 1, 1, time.hour, time.minute, time.second});
  }
  // Each file keeps its own time of day, or all get the one typed.
  if (set_date_) {
    day_ = set_time_ ? ZoneStretch(date_wall_ + time_wall_, date_wall_ + time_wall_, zone_)
                     : ZoneStretch(date_wall_, date_wall_ + kDay - 1, zone_);
  }
}

NewTime FieldsRule::Compose(const std::string&, const FileStatus& old) const {
  // Far inside the years an int holds, whatever the offset: the file's fields are then its
  // wall-clock seconds, and replacing some of them is arithmetic on those.
  constexpr std::int64_t kNear = std::int64_t{1} << 50;
  const Timestamp t = old.m_mtime;
  if (!t.IsValid() || t.Seconds() < -kNear || t.Seconds() > kNear) {
    return {ComposeModificationTime(t, set_date_, date_, set_time_, time_, zone_), 0};
  }
  const ZoneSpan span = zone_.At(t.Seconds());
  if (span.offset <= -kFurthestZoneOffset || span.offset >= kFurthestZoneOffset) {
    return {ComposeModificationTime(t, set_date_, date_, set_time_, time_, zone_), 0};
  }
  const std::int64_t local = t.Seconds() + span.offset;
  std::int64_t time_of_day = local % kDay;
  if (time_of_day < 0) time_of_day += kDay;
  const std::int64_t wall =
      (set_date_ ? date_wall_ : local - time_of_day) + (set_time_ ? time_wall_ : time_of_day);
  // The file's own span holds every instant that could read as the new time: only it counts.
  if (span.begin <= wall - kFurthestZoneOffset && wall + kFurthestZoneOffset < span.end) {
    return {Timestamp::FromSeconds(wall - span.offset), 0};
  }
  if (const std::optional<Timestamp> composed = day_.Compose(wall)) return {*composed, 0};
  return {ComposeWallClock(wall, zone_), 0};
}

NewTime ShiftRule::Compose(const std::string&, const FileStatus& old) const {
  return {ShiftTimestamp(old.m_mtime, shift_, zone_), old.m_mtime_ns};
}

NewTime ComposeFromReference(const FileStatus& reference, bool set_date, const DateEntry& date,
                             bool set_time, const TimeEntry& time, const Zone& zone) {
  if (!set_date && !set_time) return {reference.m_mtime, reference.m_mtime_ns};
  const Timestamp mtime =
      ComposeModificationTime(reference.m_mtime, set_date, date, set_time, time, zone);
  return {mtime, set_time ? 0 : reference.m_mtime_ns};
}

}  // namespace tempalor
