// How a run makes each file's new modification time: from typed fields, by a shift, as one
// instant for every file, or as recorded for each file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "date_time_entry.h"
#include "file_status.h"
#include "time_shift.h"
#include "timestamp.h"

namespace tempalor {

class EntryHandle;

// The times a rule that looks for each file's time found: each kind's (the same moment for
// each where the source has one moment), and where they came from.
struct FoundTimes {
  bool found = false;  // false: no source gave the file a time
  NewTime modified, accessed, created;
  std::string_view source;  // "EXIF", "Name", ...: the rule's, as long as it lives
  const NewTime& Of(TimeKind kind) const {
    return kind == TimeKind::Modified ? modified : kind == TimeKind::Accessed ? accessed : created;
  }
};

// Asked once per entry, possibly from several threads at once: implementations keep no state
// that a call changes.
class NewTimeRule {
 public:
  virtual ~NewTimeRule() = default;
  virtual NewTime Compose(const std::string& entry, const FileStatus& old) const = 0;
  // Any of the file's times, made from that time's own old value by the same rule: a date
  // keeps that time's time of day, a shift moves it from where it was, one instant is the
  // same for each. Rules with a counterpart for each time (a reference file) say so here.
  virtual NewTime ComposeTime(const std::string& entry, const FileStatus& old,
                              TimeKind kind) const {
    return Compose(entry, kind == TimeKind::Modified ? old : WithTimeAsModified(old, kind));
  }
  // Each kind of `kinds` the rule has a time for, made as ComposeTime makes it, indexed by
  // TimeKind; a kind it has none for stays as it is, though the run sets that kind. Asked once
  // per file, so that a rule that looks the entry up does so once.
  virtual std::array<std::optional<NewTime>, 3> ComposeTimes(const std::string& entry,
                                                             const FileStatus& old,
                                                             const TimeSelection& kinds) const {
    std::array<std::optional<NewTime>, 3> times;
    for (const TimeKind kind : kTimeKinds) {
      if (kinds.Has(kind)) times[static_cast<int>(kind)] = ComposeTime(entry, old, kind);
    }
    return times;
  }

  // A rule that looks for each file's times in sources (its contents, its name, another tree)
  // says so; the batch then asks Find once per file in place of ComposeTime.
  virtual bool Looks() const { return false; }
  // relative: the name another tree knows the file by. handle: the one its status was read
  // through, for reading its contents.
  virtual FoundTimes Find(const std::string& entry, std::string_view relative,
                          const FileStatus& old, const EntryHandle& handle) const {
    (void)entry;
    (void)relative;
    (void)old;
    (void)handle;
    return {};
  }
  // Whether Find may read a file's contents, and so move its access time where the system does
  // not keep it from that.
  virtual bool MayRead() const { return false; }
  // What a file no source dated is told with: "keine Zeit gefunden (--from-metadata)".
  virtual std::string_view NoTimeText() const { return {}; }
};

// The date, the time of day or both replaced; the rest of each file's own time kept.
class FieldsRule final : public NewTimeRule {
 public:
  // Made once the zone has been refreshed for the run: the zone over the date typed is asked for
  // here.
  FieldsRule(bool set_date, const DateEntry& date, bool set_time, const TimeEntry& time,
             const Zone& zone = SystemZone());
  // ComposeModificationTime of the file's time, with what every file shares worked out once.
  NewTime Compose(const std::string& entry, const FileStatus& old) const override;
  // The modification time alone, as most runs set it, without a call for each kind.
  std::array<std::optional<NewTime>, 3> ComposeTimes(const std::string& entry,
                                                     const FileStatus& old,
                                                     const TimeSelection& kinds) const override {
    if (!kinds.OnlyModified()) return NewTimeRule::ComposeTimes(entry, old, kinds);
    std::array<std::optional<NewTime>, 3> times;
    times[static_cast<int>(TimeKind::Modified)] = FieldsRule::Compose(entry, old);
    return times;
  }

 private:
  bool set_date_;
  DateEntry date_;
  bool set_time_;
  TimeEntry time_;
  const Zone& zone_;
  std::int64_t date_wall_ = 0;  // the date typed at 00:00:00, read as if UTC
  std::int64_t time_wall_ = 0;  // the time of day typed, in seconds
  ZoneStretch day_;             // with a date typed: the zone over the times it can read as
};

// Each file's own time moved by the shift, its part of a second kept.
class ShiftRule final : public NewTimeRule {
 public:
  explicit ShiftRule(const TimeShift& shift, const Zone& zone = SystemZone())
      : shift_(shift), zone_(zone) {}
  NewTime Compose(const std::string& entry, const FileStatus& old) const override;

 private:
  TimeShift shift_;
  const Zone& zone_;
};

// One instant for every file: the present, or a reference file's time.
class FixedRule final : public NewTimeRule {
 public:
  explicit FixedRule(const NewTime& time) : time_(time) {}
  NewTime Compose(const std::string&, const FileStatus&) const override { return time_; }

 private:
  NewTime time_;
};

// Each time from its counterpart in a reference file, composed once for the run.
class ReferenceRule final : public NewTimeRule {
 public:
  ReferenceRule(const NewTime& modified, const NewTime& accessed, const NewTime& created)
      : modified_(modified), accessed_(accessed), created_(created) {}
  NewTime Compose(const std::string&, const FileStatus&) const override { return modified_; }
  NewTime ComposeTime(const std::string&, const FileStatus&, TimeKind kind) const override {
    return kind == TimeKind::Modified   ? modified_
           : kind == TimeKind::Accessed ? accessed_
                                        : created_;
  }

 private:
  NewTime modified_, accessed_, created_;
};

// A reference file's modification time with the typed date or time of day in place of its own.
// The part of a second stays with the reference's time of day.
NewTime ComposeFromReference(const FileStatus& reference, bool set_date, const DateEntry& date,
                             bool set_time, const TimeEntry& time, const Zone& zone = SystemZone());

}  // namespace tempalor
