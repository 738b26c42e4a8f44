#include "new_time.h"

#include "batch.h"

namespace tempalor {

NewTime FieldsRule::Compose(const std::string&, const FileStatus& old) const {
  return {ComposeModificationTime(old.m_mtime, set_date_, date_, set_time_, time_, zone_), 0};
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
