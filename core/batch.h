// The program's one job: a new modification time for every file of a list. One loop for the
// window and the command line; each hands it a policy and composes its own texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "clock.h"
#include "date_time_entry.h"
#include "entry_list.h"
#include "failure.h"
#include "file_status.h"
#include "file_system.h"
#include "files_seen.h"
#include "new_time.h"

namespace tempalor {

// The file's old modification time with the date, the time of day, or both replaced.
// Invalid when the old time cannot be broken down or the result cannot be represented.
Timestamp ComposeModificationTime(Timestamp old_mtime, bool set_date, const DateEntry& date,
                                  bool set_time, const TimeEntry& time,
                                  const Zone& zone = SystemZone());

// How many entries of each kind a run passed over.
struct SkipCounts {
  int read_only = 0;
  int directories = 0;
  int network = 0;

  void Count(FileClass file_class);
  int Total() const { return read_only + directories + network; }
};

std::string ComposeSummary(int read_only, int directories, int network);

// What a run sets, already parsed.
struct BatchChange {
  bool set_date = false;
  DateEntry date;
  bool set_time = false;
  TimeEntry time;
};

enum class BatchPolicy {
  // The window: a failed write ends the run; an entry without a status or without a new time
  // is passed over without a trace.
  StopAtFirstFailure,
  // The command line: every entry that cannot be read, given a new time or written is
  // reported, and the run goes on.
  NameEachFailure,
  // As NameEachFailure, but nothing is written.
  DryRun,
};

// Record: the guard refused the write (a log of old times that could not be written).
enum class BatchStep { Read, Compose, Write, Record };

// Told of each entry right before it is written, on the thread that writes it, and able to
// stop that write: what it keeps is kept before the file changes. A failure ends the run. The
// handle is the one the write goes through (FileSystem::PathOfHandle names its file).
class BatchWriteGuard {
 public:
  virtual ~BatchWriteGuard() = default;
  virtual std::optional<FileSystemError> BeforeWrite(const std::string& entry,
                                                     const FileStatus& old,
                                                     const EntryHandle& handle) = 0;
  // The same, told which times the write sets.
  virtual std::optional<FileSystemError> BeforeWriteTimes(const std::string& entry,
                                                          const FileStatus& old,
                                                          const EntryHandle& handle,
                                                          const TimesToSet& times) {
    (void)times;
    return BeforeWrite(entry, old, handle);
  }
};

// A new time outside 1980..2037 is read back after the write: every file system here holds
// those years. A day inside each end, so that a file system keeping local time (FAT) holds
// them in every zone too.
inline constexpr std::int64_t kSurelyKeptFrom = 315619200;    // 1980-01-02 00:00 UTC
inline constexpr std::int64_t kSurelyKeptUntil = 2145830400;  // 2037-12-31 00:00 UTC
// A time read back this far or less from the one written was kept (FAT keeps two seconds).
inline constexpr std::int64_t kKeptWithinNanoseconds = 2'000'000'000;

// What a run hands its front end, entry by entry, in parts: the front end composes its texts.
class BatchReport {
 public:
  virtual ~BatchReport() = default;
  // A Plain entry about to be written (on a dry run: that would be), with its status as read
  // and its new modification time.
  virtual void Changing(const std::string& entry, const FileStatus& status, Timestamp mtime) = 0;
  // A Network, Directory or ReadOnly entry, passed over by rule and counted.
  virtual void Skipped(const std::string& entry, FileClass file_class,
                       const FileStatus& status) = 0;
  // The entry could not be read, given a new time (error class Generic), or written.
  virtual void Failed(const std::string& entry, BatchStep step, const FileSystemError& error) = 0;
  // The file system did not keep the new time (it keeps `kept` in its place, more than two
  // seconds off): the file has been put back to its old modification time and counts as a
  // failure. When that fails too, a Write failure follows.
  virtual void NotKept(const std::string& entry, const FileStatus& old, NewTime wanted,
                       NewTime kept);
  // The same for any of the file's times: all the times the write set have been put back.
  virtual void NotKeptTime(const std::string& entry, const FileStatus& old, TimeKind kind,
                           NewTime wanted, NewTime kept) {
    (void)kind;
    NotKept(entry, old, wanted, kept);
  }
  // As Changing, with every time the write sets: the others stay as they are.
  virtual void ChangingTimes(const std::string& entry, const FileStatus& status,
                             const TimesToSet& times) {
    Changing(entry, status, times.modified ? times.modified->mtime : status.m_mtime);
  }
  // A file the run has had already, under this name or another: passed over, so that no file
  // is changed twice in one run.
  virtual void AlreadyDone(const std::string& entry, const FileStatus& status) {
    (void)entry;
    (void)status;
  }
  // Right before ChangingTimes, for a rule that looks for each file's time: where it was
  // found ("EXIF", "Name"). The text lives as long as the rule.
  virtual void Found(const std::string& entry, std::string_view source) {
    (void)entry;
    (void)source;
  }
  // No source of the rule gave the file a time: it is left as it is and counts as a failure.
  // text ("keine Zeit gefunden (--from-metadata)") lives as long as the rule.
  virtual void NoTimeFound(const std::string& entry, std::string_view text);
};

// What the command line asks of a run beyond the window's rules.
struct BatchScope {
  TimeSelection times;   // which of a file's times are set
  bool folders = false;  // folders are set too; one with no write bit for anyone stays skipped
  // Which files the run has had (any FileTurns: FilesSeen, or a parallel run's claims): each
  // is changed at its first turn only. Shared by the batches of one run, and safe from several
  // threads.
  FileTurns* seen = nullptr;
};

// One run, an entry at a time, so that a front end may read its entries as it goes and stop
// between two of them. The caller refreshes the zone before the run, never within it.
class Batch {
 public:
  Batch(const BatchChange& change, BatchPolicy policy, FileSystem& fs, BatchReport& report,
        const Zone& zone = SystemZone())
      : own_rule_(std::in_place, change.set_date, change.date, change.set_time, change.time, zone),
        rule_(*own_rule_),
        policy_(policy),
        fs_(fs),
        report_(report) {}
  // Any way of making the new times; the guard, when given, sees every write first. The run is
  // of the thread that makes the batch: made on a worker, it is that worker's.
  Batch(const NewTimeRule& rule, BatchPolicy policy, FileSystem& fs, BatchReport& report,
        BatchWriteGuard* guard = nullptr,
        FileSystemRun::Thread thread = FileSystemRun::Thread::Caller,
        std::size_t close_together = FileSystemRun::kSizedByLimit)
      : rule_(rule),
        policy_(policy),
        fs_(fs),
        run_(thread, close_together),
        report_(report),
        guard_(guard) {}
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Reads, classifies, composes and writes one entry. False once the run has ended: after a
  // failure under StopAtFirstFailure nothing more is touched.
  bool Apply(const std::string& entry);
  // The same for an entry already opened (by a walk, relative to its folder): its status and
  // the handle the write goes through. A rule given here makes this entry's times in place of
  // the run's.
  // relative: the name another tree knows it by (relative to the folder walked).
  bool Apply(const std::string& entry, StatusResult opened, const NewTimeRule* rule = nullptr,
             std::string_view relative = {});

  // Set before the first entry.
  void SetScope(const BatchScope& scope) { scope_ = scope; }
  const BatchScope& Scope() const { return scope_; }

  bool Ended() const { return ended_; }
  const SkipCounts& Skipped() const { return skipped_; }
  int Failures() const { return failures_; }
  int Written() const { return written_; }  // or, on a dry run, would have been
  // What the run holds, for reads made for it elsewhere (a worker reads its group first).
  FileSystemRun& Run() { return run_; }

 private:
  void Fail(const std::string& entry, BatchStep step, const FileSystemError& error);
  // After a write: false when the file system did not keep the new time.
  bool Kept(const std::string& entry, const StatusResult& status, const TimesToSet& wanted);
  bool ApplyRead(const std::string& entry, const StatusResult& status, const NewTimeRule& rule,
                 std::string_view relative);
  // The times a looking rule found for the file; false when there are none to write.
  bool FindTimes(const std::string& entry, const StatusResult& status, const NewTimeRule& rule,
                 std::string_view relative, TimesToSet& times);
  // After the file's contents may have been read and no write followed: its access time as it
  // was.
  void KeepAccessTime(const std::string& entry, const StatusResult& status);

  const std::optional<FieldsRule> own_rule_;
  const NewTimeRule& rule_;
  const BatchPolicy policy_;
  FileSystem& fs_;
  FileSystemRun run_;  // on the thread that makes the batch, for as long as it lives
  BatchReport& report_;
  BatchWriteGuard* const guard_ = nullptr;
  BatchScope scope_;
  SkipCounts skipped_;
  int failures_ = 0;
  int written_ = 0;
  bool ended_ = false;
};

// --- The window's run ---------------------------------------------------------------------------

// What a run is asked to do, as read from the controls when it starts.
struct BatchRequest {
  bool set_date = false;
  bool set_time = false;
  std::string_view date_text;  // read only when set_date
  std::string_view time_text;  // read only when set_time
};

// Where the window's run reports. The status line shows ComposeBatchLine(entry, file_class,
// status) for the latest entry; handing over the parts lets a window compose only the lines it
// paints. The entry's bytes are the caller's only during the call.
class BatchOutlet {
 public:
  virtual ~BatchOutlet() = default;
  virtual void ShowEntry(std::string_view entry, FileClass file_class,
                         const FileStatus& status) = 0;
  // The summary of skipped entries, or the failure that ended the run: an error box.
  virtual void ShowError(const std::string& text) = 0;
};

enum class BatchOutcome {
  NotRun,     // neither switch on
  Completed,  // every entry seen; the summary, if any, has been shown
  Failed,     // a write failed; its box has been shown and the run ended there
};

// The texts parsed once per run (a date that falls back to today is one day for every file), the
// zone looked at afresh: where every way of running the window's batch starts.
BatchChange ParseBatchChange(const BatchRequest& request, const Clock& clock, const Zone& zone);
// The window's run of a change already parsed, on the caller's thread.
BatchOutcome ApplyChange(const BatchChange& change, const EntryList& entries, FileSystem& fs,
                         BatchOutlet& outlet, const Zone& zone);

// The texts parsed once, the entries stopping at the first failure, the summary at the end.
BatchOutcome ApplyTimestamps(const BatchRequest& request, const EntryList& entries, FileSystem& fs,
                             BatchOutlet& outlet, const Clock& clock = SystemClock(),
                             const Zone& zone = SystemZone());
BatchOutcome ApplyTimestamps(const BatchRequest& request, std::span<const std::string> entries,
                             FileSystem& fs, BatchOutlet& outlet,
                             const Clock& clock = SystemClock(), const Zone& zone = SystemZone());

}  // namespace tempalor
