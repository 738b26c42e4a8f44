// A run of the command line's kind on several threads: workers read, compose and write, while
// every report reaches the front end in list order, as a run on one thread makes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "batch.h"
#include "files_seen.h"
#include "identity_counts.h"
#include "stop_flag.h"
#include "tree_walk.h"

namespace tempalor {

// What a walk reports of names that are no file to change, told at their turn.
class WalkNotes {
 public:
  virtual ~WalkNotes() = default;
  virtual void NoteLink(const std::string& path) = 0;
  virtual void NoteOtherDevice(const std::string& path) = 0;
  virtual void NoteUnreadable(const std::string& path, const FileSystemError& error) = 0;
};

class ParallelBatch {
 public:
  // The policy is NameEachFailure or DryRun: a run that ends at its first failure is serial by
  // nature. The file system's and the zone's calls must be safe from several threads at once.
  // Once *stop is set, no file not yet begun is touched.
  ParallelBatch(const BatchChange& change, BatchPolicy policy, FileSystem& fs, BatchReport& report,
                const Zone& zone, unsigned jobs, const StopFlag* stop = nullptr);
  // Any way of making the new times; the rule and the guard are called from several threads
  // at once, the guard on the thread that writes, right before the write.
  ParallelBatch(const NewTimeRule& rule, BatchPolicy policy, FileSystem& fs, BatchReport& report,
                unsigned jobs, BatchWriteGuard* guard, const StopFlag* stop = nullptr,
                const BatchScope& scope = {});
  // Finishes the run.
  ~ParallelBatch();
  ParallelBatch(const ParallelBatch&) = delete;
  ParallelBatch& operator=(const ParallelBatch&) = delete;

  // Hands an entry on; the reports of entries done by now are passed on, in list order.
  void Apply(const std::string& entry);
  // Hands on the entries held back to make a group, as before waiting for more, and passes on
  // the reports of entries done by now.
  void HandOn();
  // Waits for every entry handed on and passes on the reports left: those of every entry done.
  void Finish();

  // A walk's entries. The reader opens names the workers take from a walk's folders, and the
  // notes hear, at their turn, of names that are no file to change.
  void WalkWith(FolderReader& reader, WalkNotes& notes);
  // A name listed in a walk's folder, not yet opened: a worker opens it relative to that very
  // folder (taken from the caller's table, never looked up by name) and never through a link.
  // key: one number per folder of the run.
  void ApplyListed(std::string&& path, const FolderName& name, std::string_view relative,
                   const ListedIn& folder, std::uint64_t key, bool one_file_system);
  // An entry opened on the caller's thread (a folder after its contents): done there, at its
  // turn.
  void ApplyOpened(const std::string& path, StatusResult opened, std::string_view relative);
  // A note of the walk's own, told at its turn.
  enum class Note : std::uint8_t { None, Link, OtherDevice, Unreadable };
  void ApplyNote(Note note, const std::string& path, const FileSystemError& error = {});

  // As for Batch, over the entries reported so far.
  const SkipCounts& Skipped() const { return skipped_; }
  int Failures() const { return failures_; }
  int Written() const { return written_; }
  std::size_t Handled() const { return handled_; }

  // The CPUs this process may run on, 1 to 8.
  static unsigned DefaultJobs();

  // Entries go to the workers up to this many at a time: fewer hand-overs and wake-ups. Each
  // worker holds a handle to each entry of its group between reading and writing it, in a
  // descriptor table of its own where it can have one. Groups and workers are sized from the
  // descriptors free when the run starts, so that the run's own handles leave room for every
  // name; an entry whose read still meets the limit is done again on the caller's thread.
  static constexpr std::size_t kGroup = 256;
  // The workers and the group size the run uses: fewer than asked for under a low limit.
  unsigned Workers() const { return static_cast<unsigned>(workers_.size()); }
  std::size_t GroupSize() const { return shape_.group; }
  // The descriptors free when the run started, read once: what a walk's own handles share.
  std::size_t HandlesFreeAtStart() const { return shape_.handles_free; }
  // At most this many groups are handed on and not yet reported.
  static constexpr std::size_t kGroupsInFlight = 32;

 private:
  using Identity = std::pair<std::uint64_t, std::uint64_t>;
  // An entry's part in the run's claims on files, where other threads may look while it is in
  // flight.
  struct TurnState {
    std::uint64_t index = 0;    // in list order
    FileStatus original;        // the file as it was before the run touched it, once claimed
    std::uint8_t written = 0;   // the kinds of time its writes set, as bits
    std::uint8_t put_back = 0;  // kinds a later entry set that go back to the original
    bool overtaken = false;     // an earlier entry took its file over: done again at its turn
    bool deferred = false;      // it read a later entry's write: done at its turn, from original
    std::uint32_t applied = 0;  // set, atomically, once its batch is through with it
  };
  // Storage made only when written: the fields it holds are read only after they are.
  template <typename T>
  union Late {
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>);
    Late() {}
    T value;
  };
  struct Event {
    enum class Kind : std::uint8_t {
      Changing,
      Skipped,
      Failed,
      NotKept,
      AlreadyDone,
      Found,
      NoTimeFound
    } kind = Kind::Failed;
    TimeKind time_kind = TimeKind::Modified;
    FileClass file_class = FileClass::Plain;
    BatchStep step = BatchStep::Read;
    FileSystemError error;
    NewTime wanted, kept;
    std::string_view text;  // where the time was found, or why none was: the rule's
  };
  // A walk's folder whose names are in flight: a second handle in the caller's table, freed on
  // the caller's thread once the last of them is reported.
  struct WalkFolder {
    WalkFolder(ParallelBatch& batch, EntryHandle h, const FileStatus& s, std::uint64_t k,
               std::uint64_t d, bool one)
        : run(batch), handle(std::move(h)), status(s), key(k), device(d), one_file_system(one) {
      ++run.live_folders_;
    }
    ~WalkFolder() { --run.live_folders_; }
    WalkFolder(const WalkFolder&) = delete;
    WalkFolder& operator=(const WalkFolder&) = delete;
    ParallelBatch& run;
    EntryHandle handle;
    FileStatus status;
    std::uint64_t key;
    std::uint64_t device;
    bool one_file_system;
  };
  // What only a walk's entries need, apart: a listed name's entry stays small.
  struct Walked {
    // A name listed in a walk's folder, opened by whoever does it.
    std::shared_ptr<WalkFolder> folder;
    FolderName listed;
    std::string relative;
    std::optional<StatusResult> own;  // opened on the caller's thread, done there
  };
  struct Entry {
    explicit Entry(std::string n) : name(std::move(n)) {}
    std::string name;
    std::unique_ptr<Walked> walk;  // only for a walk's entries
    Note note = Note::None;        // no file to change: what is told of it
    FileSystemError note_error;
    std::optional<StatusResult> read;
    std::optional<Identity> identity;  // of a file read, where it is known
    bool unknown = false;              // read, but which file it is cannot be told
    bool serial = false;               // done on the caller's thread, at its turn
    bool done = false;                 // done by a worker
    TurnState turn;
    // What the batch reported of it: at most where its time was found, a change, a time not
    // kept and a failed write; the status they were told with, and the times of a change.
    // Left unwritten until told: most of an entry, and what made each new one slow to make.
    Late<Event> events[4];
    Late<FileStatus> status;
    Late<TimesToSet> times;
    int event_count = 0;
    int written = 0;
    int failures = 0;

    bool Listed() const { return walk && walk->folder; }
    bool Own() const { return walk && walk->own; }
    Walked& Walk() {
      if (!walk) walk = std::make_unique<Walked>();
      return *walk;
    }

    // Which file was read: a status without device and inode cannot tell.
    void Identify(const FileStatus& status) {
      if (status.m_device == 0 && status.m_inode == 0) {
        unknown = true;
      } else {
        identity = Identity{status.m_device, status.m_inode};
      }
    }
  };
  enum Stage : int { kQueued, kRead, kDecided, kDone };
  struct Group {
    explicit Group(std::vector<Entry> e) : entries(std::move(e)) {}
    std::vector<Entry> entries;
    std::atomic<int> stage{kQueued};
  };
  class Turns;
  class Worker;
  friend class Turns;
  friend class Worker;

  void Work();
  void Publish();
  // Under the lock: decides, group by group in list order, which entries share a file with
  // one before them still in flight.
  void Decide();
  // Reports the first group, waiting for it when `wait`; false when there is none to report.
  bool ReportFront(bool wait);
  void ApplySerially(const std::string& entry, TurnState& turn);
  void ApplySerially(Entry& entry);
  // A later entry's times left on the file when this one wrote nothing: put back, or a failure.
  template <typename Reopen>
  void Settle(const std::string& entry, Reopen reopen);
  // What a walk's name opened as: a file to change (true), or a note set on the entry.
  static bool Judge(Entry& entry, const FoundEntry& found, bool one_file_system,
                    std::uint64_t device);
  void Tell(const Entry& entry);
  void CountSerial(const SkipCounts& before, int written, int failures);
  // Without waiting for earlier entries: an entry claims its file at its turn in the batch, and
  // one that reads a file a later entry has claimed reads it as it was before the run.
  StatusResult AsBeforeTheRun(const TurnState& turn, StatusResult status);
  bool TakeTurn(TurnState& turn, const FileStatus& status, bool on_worker);
  // What another entry's state says is read once its batch is through with it.
  static const TurnState& Applied(const TurnState& turn);
  // An entry in flight, found by its index; under the lock.
  TurnState& StateOf(std::uint64_t index);
  // A new entry at the end of the caller's group (alone_ with no worker), and its hand-over.
  Entry& Begin(std::string path);
  // A copy of the name, in the buffer of one reported where there is one.
  std::string Name(const std::string& path);
  void Commit();
  bool Stopped() const { return stop_ != nullptr && stop_->load() != 0; }

  // How many workers, how large a group, how many closes together, for the descriptors free.
  struct Shape {
    std::size_t handles_free = 0;  // when the run started
    unsigned workers = 1;
    std::size_t group = kGroup;
    std::size_t close_together = FileSystemRun::kMostTogether;
  };
  static Shape ShapeFor(unsigned jobs);
  void StartWorkers();

  const std::optional<FieldsRule> own_rule_;
  const NewTimeRule& rule_;
  BatchWriteGuard* const guard_ = nullptr;
  const BatchPolicy policy_;
  FileSystem& fs_;
  BatchReport& report_;
  const StopFlag* const stop_;
  const Shape shape_;
  const BatchScope scope_;
  // Each file at most once per run: entries write at once, and an earlier one that comes to a
  // file later takes it over. Otherwise (a restore, a log of old times), a worker writes only
  // once every earlier group is read.
  const bool claiming_;
  FileClaims claims_;
  std::unique_ptr<Turns> caller_turns_;  // the caller's batch asks through it
  Batch serial_;                         // the entries done at their turn on the caller's thread
  std::uint64_t next_index_ = 0;
  std::atomic<bool> unknown_read_{false};  // from then on every entry is done at its turn

  std::vector<Entry> filling_;  // the caller's group, not yet handed on
  // Groups reported, emptied: room for the next ones, so that no large block is asked for and
  // given back on every group; and the names of their entries, for their buffers.
  std::vector<std::vector<Entry>> spares_;
  std::vector<std::string> names_;
  std::optional<Entry> alone_;  // the entry in hand when there is no worker
  std::mutex mutex_;
  std::condition_variable work_cv_;  // a group to take, or the end
  std::condition_variable done_cv_;  // the first group is done
  std::deque<Group> groups_;         // groups_[0] has index base_
  std::size_t base_ = 0;
  std::size_t claimed_ = 0;  // the next group a worker takes
  std::size_t decided_ = 0;  // every group before it is decided
  bool closing_ = false;
  bool unknown_seen_ = false;  // from then on every entry read is done serially
  // Files read by entries still in flight, or reported so recently that a group read before
  // the write may not have been decided yet; each with how many entries read it.
  IdentityCounts counts_;
  // Files that leave counts_ once decided_ reaches the group index beside them.
  std::deque<std::pair<Identity, std::size_t>> releases_;

  SkipCounts skipped_;
  int failures_ = 0;
  int written_ = 0;
  std::size_t handled_ = 0;
  FolderReader* reader_ = nullptr;
  WalkNotes* notes_ = nullptr;
  std::shared_ptr<WalkFolder> current_folder_;  // the walk's folder names are listed from
  std::size_t live_folders_ = 0;                // on the caller's thread only
  std::size_t most_folders_ = 1;
  std::vector<std::thread> workers_;
};

}  // namespace tempalor
