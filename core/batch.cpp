#include "batch.h"

#include <cerrno>
#include <cstdio>

#include "res/strings.h"

namespace tempalor {

Timestamp ComposeModificationTime(Timestamp old_mtime, bool set_date, const DateEntry& date,
                                  bool set_time, const TimeEntry& time, const Zone& zone) {
  auto fields = BreakDownLocal(old_mtime, zone);
  if (!fields) return {};
  if (set_date) {
    fields->year = date.year;
    fields->month = date.month;
    fields->day = date.day;
  }
  if (set_time) {
    fields->hour = time.hour;
    fields->minute = time.minute;
    fields->second = time.second;
  }
  return ComposeLocal(*fields, zone);
}

std::string ComposeSummary(int read_only, int directories, int network) {
  const std::string pattern(LoadString(IDS_SUMMARY));
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, pattern.c_str(), read_only, directories, network);
  return buffer;
}

void SkipCounts::Count(FileClass file_class) {
  switch (file_class) {
    case FileClass::Network:
      ++network;
      break;
    case FileClass::Directory:
      ++directories;
      break;
    case FileClass::ReadOnly:
      ++read_only;
      break;
    case FileClass::Plain:
      break;
  }
}

void BatchReport::NotKept(const std::string& entry, const FileStatus&, NewTime, NewTime) {
  Failed(entry, BatchStep::Write, ErrorFromErrno(ERANGE));
}

void Batch::Fail(const std::string& entry, BatchStep step, const FileSystemError& error) {
  ++failures_;
  report_.Failed(entry, step, error);
}

void BatchReport::NoTimeFound(const std::string& entry, std::string_view) {
  Failed(entry, BatchStep::Compose, FileSystemError{});
}

bool Batch::Apply(const std::string& entry) {
  if (ended_) return false;
  const StatusResult status = fs_.GetStatus(entry, run_);
  return ApplyRead(entry, status, rule_, entry);
}

bool Batch::Apply(const std::string& entry, StatusResult opened, const NewTimeRule* rule,
                  std::string_view relative) {
  if (ended_) return false;
  return ApplyRead(entry, opened, rule != nullptr ? *rule : rule_,
                   relative.empty() ? std::string_view(entry) : relative);
}

bool Batch::FindTimes(const std::string& entry, const StatusResult& status, const NewTimeRule& rule,
                      std::string_view relative, TimesToSet& times) {
  const bool window = policy_ == BatchPolicy::StopAtFirstFailure;
  const FoundTimes found = rule.Find(entry, relative, *status, status.handle());
  if (!found.found) {
    if (rule.MayRead()) KeepAccessTime(entry, status);
    if (!window) {
      ++failures_;
      report_.NoTimeFound(entry, rule.NoTimeText());
    }
    return false;
  }
  for (const TimeKind kind : kTimeKinds) {
    if (!scope_.times.Has(kind)) continue;
    // A time found that a shift takes off the calendar: left as it is, as with any rule.
    if (!found.Of(kind).mtime.IsValid()) {
      if (rule.MayRead()) KeepAccessTime(entry, status);
      if (!window) Fail(entry, BatchStep::Compose, FileSystemError{});
      return false;
    }
    TimeIn(times, kind) = found.Of(kind);
  }
  report_.Found(entry, found.source);
  return true;
}

void Batch::KeepAccessTime(const std::string& entry, const StatusResult& status) {
  const StatusResult after = fs_.StatusOfHandle(status.handle(), entry, run_);
  if (after && after->m_atime == status->m_atime && after->m_atime_ns == status->m_atime_ns) {
    return;
  }
  TimesToSet times;
  times.accessed = NewTime{status->m_atime, status->m_atime_ns};
  // The read moved it and it cannot be put back: no quiet success.
  if (const auto error = fs_.SetTimes(entry, status.handle(), times, run_)) {
    Fail(entry, BatchStep::Write, *error);
  }
}

bool Batch::ApplyRead(const std::string& entry, const StatusResult& status, const NewTimeRule& rule,
                      std::string_view relative) {
  const bool window = policy_ == BatchPolicy::StopAtFirstFailure;
  if (!status) {
    if (!window) Fail(entry, BatchStep::Read, status.error());
    return true;
  }
  FileClass file_class = ClassifyEntry(entry, *status);
  // A folder asked for is written like a file, unless it is read-only like one.
  if (file_class == FileClass::Directory && scope_.folders) {
    file_class =
        (status->m_attribute & kAttributeReadOnly) ? FileClass::ReadOnly : FileClass::Plain;
  }
  if (file_class != FileClass::Plain) {
    skipped_.Count(file_class);
    report_.Skipped(entry, file_class, *status);
    return true;
  }
  if (scope_.seen != nullptr && !scope_.seen->FirstTurn(*status)) {
    report_.AlreadyDone(entry, *status);
    return true;
  }
  TimesToSet times;
  const bool looks = rule.Looks();
  if (looks && !FindTimes(entry, status, rule, relative, times)) return true;
  if (!looks) {
    const auto composed = rule.ComposeTimes(entry, *status, scope_.times);
    for (const TimeKind kind : kTimeKinds) {
      const std::optional<NewTime>& new_time = composed[static_cast<int>(kind)];
      if (!new_time) continue;
      // A time that has no calendar form, or none to go to, is left as it is: the file's other
      // times too, so that a file is changed whole or not at all.
      if (!new_time->mtime.IsValid()) {
        if (!window) Fail(entry, BatchStep::Compose, FileSystemError{});
        return true;
      }
      TimeIn(times, kind) = *new_time;
    }
  }
  report_.ChangingTimes(entry, *status, times);
  const bool may_have_read = looks && rule.MayRead();
  if (policy_ == BatchPolicy::DryRun) {
    if (may_have_read) KeepAccessTime(entry, status);
    ++written_;
    return true;
  }
  if (guard_ != nullptr) {
    if (const auto error = guard_->BeforeWriteTimes(entry, *status, status.handle(), times)) {
      if (may_have_read) KeepAccessTime(entry, status);
      Fail(entry, BatchStep::Record, *error);
      ended_ = true;
      return false;
    }
  }
  // Whatever reading the file moved goes back in the same write: the access time as it was.
  if (may_have_read && !times.accessed) {
    times.accessed = NewTime{status->m_atime, status->m_atime_ns};
  }
  if (const auto error = fs_.SetTimes(entry, status.handle(), times, run_)) {
    Fail(entry, BatchStep::Write, *error);
    if (window) ended_ = true;
    return !ended_;
  }
  if (!Kept(entry, status, times)) {
    if (window) ended_ = true;
    return !ended_;
  }
  ++written_;
  return true;
}

bool Batch::Kept(const std::string& entry, const StatusResult& status, const TimesToSet& wanted) {
  const auto surely_kept = [](const std::optional<NewTime>& time) {
    return !time ||
           (time->mtime.Seconds() >= kSurelyKeptFrom && time->mtime.Seconds() < kSurelyKeptUntil);
  };
  // No range says whether a file system keeps a creation time at all: it is always read back.
  if (surely_kept(wanted.modified) && surely_kept(wanted.accessed) && !wanted.created) return true;
  // Through the handle written: the file's own time, whatever its name names now.
  const StatusResult after = fs_.StatusOfHandle(status.handle(), entry, run_);
  if (!after) {
    // Written, but whether the time holds cannot be told: no success to report.
    Fail(entry, BatchStep::Write, after.error());
    return false;
  }
  for (const TimeKind kind : kTimeKinds) {
    const std::optional<NewTime>& time = TimeIn(wanted, kind);
    if (!time) continue;
    const NewTime kept = TimeOf(*after, kind);
    if (NanosecondsApart(kept, *time) <= kKeptWithinNanoseconds) continue;
    ++failures_;
    // Every time the write set goes back to what it was, before it is told: whoever looks at the
    // file then (a box waiting to be closed, a script reading the line) finds it as it was.
    TimesToSet old;
    for (const TimeKind each : kTimeKinds) {
      if (TimeIn(wanted, each)) TimeIn(old, each) = TimeOf(*status, each);
    }
    const auto put_back = fs_.SetTimes(entry, status.handle(), old, run_);
    report_.NotKeptTime(entry, *status, kind, *time, kept);
    if (put_back) report_.Failed(entry, BatchStep::Write, *put_back);
    return false;
  }
  return true;
}

namespace {

// The window's texts: the batch line of each entry, one box for a failure or the summary.
class WindowReport final : public BatchReport {
 public:
  explicit WindowReport(BatchOutlet& outlet) : outlet_(outlet) {}
  void Changing(const std::string& entry, const FileStatus& status, Timestamp) override {
    outlet_.ShowEntry(entry, FileClass::Plain, status);
  }
  void Skipped(const std::string& entry, FileClass file_class, const FileStatus& status) override {
    outlet_.ShowEntry(entry, file_class, status);
  }
  void Failed(const std::string&, BatchStep, const FileSystemError& error) override {
    outlet_.ShowError(ComposeFailureText(error.failure));
  }

 private:
  BatchOutlet& outlet_;
};

// The one loop of both lists: path_at(i) gives the i-th path, valid until it is asked for the
// next one.
template <typename PathAt>
BatchOutcome ApplyInOrder(const BatchChange& change, std::size_t count, PathAt path_at,
                          FileSystem& fs, BatchOutlet& outlet, const Zone& zone) {
  WindowReport report(outlet);
  Batch batch(change, BatchPolicy::StopAtFirstFailure, fs, report, zone);
  for (std::size_t i = 0; i < count; ++i) {
    if (!batch.Apply(path_at(i))) return BatchOutcome::Failed;
  }
  const SkipCounts& skipped = batch.Skipped();
  if (skipped.Total() > 0) {
    outlet.ShowError(ComposeSummary(skipped.read_only, skipped.directories, skipped.network));
  }
  return BatchOutcome::Completed;
}

}  // namespace

BatchChange ParseBatchChange(const BatchRequest& request, const Clock& clock, const Zone& zone) {
  // One zone for the whole run: a change made meanwhile is seen by the next one.
  zone.Refresh();
  // Parsed once, so a date that falls back to today is the same day for every file.
  BatchChange change;
  change.set_date = request.set_date;
  change.set_time = request.set_time;
  if (request.set_date) change.date = ParseDateEntry(request.date_text, clock, zone);
  if (request.set_time) change.time = ParseTimeEntry(request.time_text);
  return change;
}

BatchOutcome ApplyChange(const BatchChange& change, const EntryList& entries, FileSystem& fs,
                         BatchOutlet& outlet, const Zone& zone) {
  // Each path is composed into the same buffer, for the file system's NUL-terminated names.
  std::string path;
  return ApplyInOrder(
      change, entries.size(),
      [&entries, &path](std::size_t i) -> const std::string& { return entries.PathInto(i, path); },
      fs, outlet, zone);
}

BatchOutcome ApplyTimestamps(const BatchRequest& request, const EntryList& entries, FileSystem& fs,
                             BatchOutlet& outlet, const Clock& clock, const Zone& zone) {
  if (!request.set_date && !request.set_time) return BatchOutcome::NotRun;
  return ApplyChange(ParseBatchChange(request, clock, zone), entries, fs, outlet, zone);
}

BatchOutcome ApplyTimestamps(const BatchRequest& request, std::span<const std::string> entries,
                             FileSystem& fs, BatchOutlet& outlet, const Clock& clock,
                             const Zone& zone) {
  if (!request.set_date && !request.set_time) return BatchOutcome::NotRun;
  return ApplyInOrder(
      ParseBatchChange(request, clock, zone), entries.size(),
      [entries](std::size_t i) -> const std::string& { return entries[i]; }, fs, outlet, zone);
}

}  // namespace tempalor
