#include "new_time.h"

#include "batch.h"

namespace tempalor {

NewTime FieldsRule::Compose(const std::string&, const FileStatus& old) const {
  return {ComposeModificationTime(old.m_mtime, set_date_, date_, set_time_, time_, zone_), 0};
}

NewTime ShiftRule::Compose(const std::string&, const FileStatus& old) const {
  return {ShiftTimestamp(old.m_mtime, shift_, zone_), old.m_mtime_ns};
}

void RecordedRule::Record(const std::string& entry, TimeKind kind, const NewTime& time) {
  Times& times = times_[entry];
  (kind == TimeKind::Modified   ? times.modified
   : kind == TimeKind::Accessed ? times.accessed
                                : times.created) = time;
}

NewTime RecordedRule::Compose(const std::string& entry, const FileStatus&) const {
  const auto it = times_.find(entry);
  return it == times_.end() ? NewTime{} : it->second.modified;
}

bool RecordedRule::Sets(const std::string& entry, TimeKind kind) const {
  const auto it = times_.find(entry);
  if (it == times_.end()) return kind == TimeKind::Modified;
  const NewTime& time = kind == TimeKind::Modified   ? it->second.modified
                        : kind == TimeKind::Accessed ? it->second.accessed
                                                     : it->second.created;
  return time.mtime.IsValid();
}

NewTime RecordedRule::ComposeTime(const std::string& entry, const FileStatus&,
                                  TimeKind kind) const {
  const auto it = times_.find(entry);
  if (it == times_.end()) return {};
  return kind == TimeKind::Modified   ? it->second.modified
         : kind == TimeKind::Accessed ? it->second.accessed
                                      : it->second.created;
}

NewTime ComposeFromReference(const FileStatus& reference, bool set_date, const DateEntry& date,
                             bool set_time, const TimeEntry& time, const Zone& zone) {
  if (!set_date && !set_time) return {reference.m_mtime, reference.m_mtime_ns};
  const Timestamp mtime =
      ComposeModificationTime(reference.m_mtime, set_date, date, set_time, time, zone);
  return {mtime, set_time ? 0 : reference.m_mtime_ns};
}

}  // namespace tempalor
