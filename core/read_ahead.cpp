#include "read_ahead.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "identity_counts.h"
#include "new_time.h"

namespace tempalor {

unsigned WindowWorkers() {
  const unsigned cpus = CpusAvailable();
  // Two at least where two CPUs are: one reads while the other writes.
  return cpus == 1 ? 1u : std::clamp(cpus - 1, 2u, 4u);
}

namespace {

using Identity = IdentityCounts::Identity;

std::optional<Identity> IdentityOf(const StatusResult& result) {
  if (!result || (result->m_device == 0 && result->m_inode == 0)) return std::nullopt;
  return Identity{result->m_device, result->m_inode};
}

// What the batch told of one entry: the window shows it, then any failure. A failed write is
// told once, a time not kept and then not put back twice.
struct Told {
  bool shown = false;
  FileClass file_class = FileClass::Plain;
  FileStatus status;
  std::size_t failures = 0;
  std::array<FileSystemError, 2> failure;
};

constexpr std::size_t kStopped = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

bool OutOfHandles(const StatusResult& read) {
  return !read && read.error().failure == FailureClass::TooManyOpenFiles;
}

struct Group {
  // The worker's own, from its read to its write: each with its handle, and the new time made
  // from it then.
  std::vector<std::optional<StatusResult>> reads;
  std::vector<NewTime> made;
  std::vector<Told> told;
  std::size_t done = 0;  // entries the run went through
  bool ended = false;    // a failure ended the run at its last entry done
  // The first entry its worker left to the caller's thread, with the rest of the group and the
  // turn; kNone: none.
  std::size_t callers_from = kNone;
  std::atomic<bool> ready{false};
};

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

class WindowRun {
 public:
  WindowRun(const EntryList& entries, FileSystem& fs, const BatchChange& change, const Zone& zone,
            unsigned workers, std::size_t group)
      : entries_(entries),
        fs_(fs),
        rule_(change.set_date, change.date, change.set_time, change.time, zone),
        workers_wanted_(std::clamp<std::size_t>(workers, 1, entries.size())),
        // On one CPU the thread that holds the turn would wait for the one that spins.
        spin_(CpusAvailable() > 1) {
    // Each worker holds a group's handles and those it has dropped and not yet closed; all of
    // them together leave half the descriptors free to the rest of the process.
    const std::size_t budget = std::max<std::size_t>(HandlesFree() / 2 / workers_wanted_, 2);
    close_together_ = std::clamp<std::size_t>(budget / 4, 1, FileSystemRun::kMostTogether);
    group_ = std::clamp<std::size_t>(std::min(group, budget - close_together_), 1, kWindowGroup);
    groups_ = (entries.size() + group_ - 1) / group_;
    // Room for the groups being read, the one being written and a few the caller has yet to
    // take.
    ring_ = std::vector<Group>(std::min(groups_, workers_wanted_ + 2));
  }
  ~WindowRun() { Stop(); }
  WindowRun(const WindowRun&) = delete;
  WindowRun& operator=(const WindowRun&) = delete;

  // False when no thread could be started.
  bool Start() {
    try {
      threads_.reserve(workers_wanted_);
      for (std::size_t i = 0; i < workers_wanted_; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      if (threads_.empty()) return false;
    }
    return true;
  }

  // Tells the outlet what was done, in list order, as it is done.
  BatchOutcome Tell(BatchOutlet& outlet);

 private:
  class Worker;

  void Work();

  // False once the run stops. The worker next in line spins for a while: a sleeping thread
  // takes longer to wake than a group's writes take.
  bool WaitForTurn(std::size_t g) {
    bool spun = false;
    for (std::size_t turn = turn_.load(std::memory_order_acquire); turn != g;
         turn = turn_.load(std::memory_order_acquire)) {
      if (turn == kStopped) return false;
      if (turn + 1 == g && !spun && spin_) {
        spun = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
        while (turn_.load(std::memory_order_relaxed) == turn &&
               std::chrono::steady_clock::now() < until) {
          CpuRelax();
        }
        continue;
      }
      turn_.wait(turn, std::memory_order_acquire);
    }
    return true;
  }

  // Every worker leaves at its next wait, and is joined.
  void Stop() {
    if (!stopped_) {
      stopped_ = true;
      reported_.store(kStopped, std::memory_order_release);
      reported_.notify_all();
      turn_.store(kStopped, std::memory_order_release);
      turn_.notify_all();
    }
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  const EntryList& entries_;
  FileSystem& fs_;
  const FieldsRule rule_;
  const std::size_t workers_wanted_;
  const bool spin_;
  std::size_t close_together_ = 1;
  std::size_t group_ = 1;
  std::size_t groups_ = 0;
  std::vector<Group> ring_;  // group g in ring_[g % ring_.size()]
  std::vector<std::thread> threads_;
  bool stopped_ = false;  // the caller's

  std::atomic<std::size_t> claimed_{0};   // the next group a worker takes
  std::atomic<std::size_t> reported_{0};  // groups the caller has told: their places are free
  std::atomic<std::size_t> turn_{0};      // the group whose entries are written now

  // The turn's: handed on with it, so touched by one thread at a time.
  bool ended_ = false;
  IdentityCounts written_;      // files written so far
  bool wrote_unknown_ = false;  // a write of a file that cannot be told from others
};

// A time made while the status was read ahead, off the turn: given back for that very status, made
// afresh for any other (a status read again at the turn, another of the file's times).
class MadeAhead final : public NewTimeRule {
 public:
  explicit MadeAhead(const NewTimeRule& rule) : rule_(rule) {}
  // For the entry in hand; none: every time made afresh.
  void Use(const FileStatus* from, const NewTime& made = {}) {
    from_ = from != nullptr ? std::optional(*from) : std::nullopt;
    made_ = made;
  }
  NewTime Compose(const std::string& entry, const FileStatus& old) const override {
    return from_ && old == *from_ ? made_ : rule_.Compose(entry, old);
  }

 private:
  const NewTimeRule& rule_;
  std::optional<FileStatus> from_;
  NewTime made_;
};

// One worker's batch, on its own thread: what it tells goes to the entry in hand.
class WindowRun::Worker final : public BatchReport {
 public:
  // Made on the thread it runs on.
  Worker(WindowRun& run, FileSystemRun::Thread thread)
      : run_(run),
        made_(run.rule_),
        batch_(made_, BatchPolicy::StopAtFirstFailure, run.fs_, *this, nullptr, thread,
               run.close_together_) {}

  void Changing(const std::string&, const FileStatus& status, Timestamp) override {
    Show(FileClass::Plain, status);
  }
  void Skipped(const std::string&, FileClass file_class, const FileStatus& status) override {
    Show(file_class, status);
  }
  void Failed(const std::string&, BatchStep, const FileSystemError& error) override {
    if (told_->failures < told_->failure.size()) told_->failure[told_->failures++] = error;
  }

  // Reads the group's statuses, each through a handle of this thread's.
  void Read(Group& group, std::size_t first, std::size_t count) {
    group.reads.resize(count);
    group.made.resize(count);
    group.told.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
      const std::string& path = run_.entries_.PathInto(first + k, path_);
      const StatusResult& read = group.reads[k].emplace(run_.fs_.GetStatus(path, batch_.Run()));
      if (read) group.made[k] = run_.rule_.Compose(path, *read);
    }
  }

  // At the group's turn: the run goes on where the group before left it.
  void Write(Group& group, std::size_t first) {
    group.done = 0;
    group.callers_from = kNone;
    group.ended = run_.ended_;
    if (run_.ended_) return;
    for (std::size_t k = 0; k < group.reads.size(); ++k) {
      const std::string& path = run_.entries_.PathInto(first + k, path_);
      StatusResult& read = *group.reads[k];
      // Read again now, as a run on one thread reads it: a status that could not be read
      // ahead (its failure is then this turn's own), or one of a file written since.
      const bool again = read ? MayBeStale(read) : !OutOfHandles(read);
      if (again) read = run_.fs_.GetStatus(path, batch_.Run());
      // Out of descriptors while this thread holds the group's handles: a read here again would
      // fail the same way. The caller's thread reads and writes the rest at this turn, so that
      // a failure it shows is the entry's own.
      if (OutOfHandles(read)) {
        group.callers_from = k;
        return;
      }
      made_.Use(again ? nullptr : &*read, again ? NewTime{} : group.made[k]);
      if (!Put(group, k, path, read)) return;
    }
  }

  // The rest of a group its worker left, on the caller's thread at the group's turn: each
  // status read afresh, as on one thread.
  void WriteRest(Group& group, std::size_t first) {
    for (std::size_t k = group.callers_from; k < group.told.size(); ++k) {
      const std::string& path = run_.entries_.PathInto(first + k, path_);
      const StatusResult read = run_.fs_.GetStatus(path, batch_.Run());
      made_.Use(nullptr);
      if (!Put(group, k, path, read)) return;
    }
  }

 private:
  // Entry k from its status: false once the run ended there.
  bool Put(Group& group, std::size_t k, const std::string& path, const StatusResult& read) {
    told_ = &group.told[k];
    *told_ = Told{};
    // The handle stays the reader's, to be closed after the turn is handed on.
    StatusResult lent =
        !read ? StatusResult(read.error())
        : read.handle().IsOpen()
            ? StatusResult(*read, EntryHandle(read.handle().native(), [](EntryHandle::Native) {}))
            : StatusResult(*read);
    const bool ended = !batch_.Apply(path, std::move(lent));
    ++group.done;
    // Written or not, what the file was read as may no longer be what it is.
    if (told_->shown && told_->file_class == FileClass::Plain) {
      if (const auto identity = IdentityOf(read)) {
        run_.written_.Add(*identity);
      } else {
        run_.wrote_unknown_ = true;
      }
    }
    if (ended) {
      run_.ended_ = true;
      group.ended = true;
    }
    return !ended;
  }

  bool MayBeStale(const StatusResult& read) const {
    if (run_.wrote_unknown_) return true;
    const auto identity = IdentityOf(read);
    return identity ? run_.written_.Count(*identity) > 0 : run_.written_.size() > 0;
  }

  void Show(FileClass file_class, const FileStatus& status) {
    told_->shown = true;
    told_->file_class = file_class;
    told_->status = status;
  }

  WindowRun& run_;
  MadeAhead made_;
  Batch batch_;
  std::string path_;  // each path composed into it
  Told* told_ = nullptr;
};

BatchOutcome WindowRun::Tell(BatchOutlet& outlet) {
  std::string path;
  SkipCounts skipped;
  std::optional<Worker> own;  // for what a worker left to this thread
  for (std::size_t g = 0; g < groups_; ++g) {
    Group& group = ring_[g % ring_.size()];
    group.ready.wait(false, std::memory_order_acquire);
    if (group.callers_from != kNone) {
      if (!own) own.emplace(*this, FileSystemRun::Thread::Caller);
      own->WriteRest(group, g * group_);
      if (!group.ended) {
        std::size_t expected = g;
        if (turn_.compare_exchange_strong(expected, g + 1, std::memory_order_acq_rel)) {
          turn_.notify_all();
        }
      }
    }
    // Boxes are shown with every worker stopped.
    if (group.ended) Stop();
    for (std::size_t k = 0; k < group.done; ++k) {
      const Told& told = group.told[k];
      if (told.shown) {
        outlet.ShowEntry(entries_.PathInto(g * group_ + k, path), told.file_class, told.status);
        skipped.Count(told.file_class);
      }
      for (std::size_t f = 0; f < told.failures; ++f) {
        outlet.ShowError(ComposeFailureText(told.failure[f].failure));
      }
    }
    if (group.ended) return BatchOutcome::Failed;
    group.ready.store(false, std::memory_order_relaxed);
    reported_.store(g + 1, std::memory_order_release);
    reported_.notify_all();
  }
  Stop();
  if (skipped.Total() > 0) {
    outlet.ShowError(ComposeSummary(skipped.read_only, skipped.directories, skipped.network));
  }
  return BatchOutcome::Completed;
}

void WindowRun::Work() {
  Worker worker(*this, FileSystemRun::Thread::Worker);
  for (;;) {
    const std::size_t g = claimed_.fetch_add(1);
    if (g >= groups_) return;
    // The place is free once the caller has told the group a ring before. The stop first: its
    // value plus the ring would wrap round.
    for (std::size_t told = reported_.load(std::memory_order_acquire);
         told == kStopped || g >= told + ring_.size();
         told = reported_.load(std::memory_order_acquire)) {
      if (told == kStopped) return;
      reported_.wait(told, std::memory_order_acquire);
    }
    Group& group = ring_[g % ring_.size()];
    const std::size_t first = g * group_;
    worker.Read(group, first, std::min(group_, entries_.size() - first));
    if (!WaitForTurn(g)) {
      // The handles are this thread's to close.
      group.reads.clear();
      return;
    }
    worker.Write(group, first);
    // A stop meanwhile stays a stop. A group left to the caller's thread: it hands the turn on.
    std::size_t expected = g;
    if (group.callers_from == kNone &&
        turn_.compare_exchange_strong(expected, g + 1, std::memory_order_acq_rel)) {
      turn_.notify_all();
    }
    // Closed off the turn, a few at a time.
    group.reads.clear();
    group.ready.store(true, std::memory_order_release);
    group.ready.notify_all();
  }
}

}  // namespace

BatchOutcome ApplyTimestampsOnWorkers(const BatchRequest& request, const EntryList& entries,
                                      FileSystem& fs, BatchOutlet& outlet, unsigned workers,
                                      std::size_t group, const Clock& clock, const Zone& zone) {
  if (!request.set_date && !request.set_time) return BatchOutcome::NotRun;
  const BatchChange change = ParseBatchChange(request, clock, zone);
  if (workers == 0 || entries.empty()) return ApplyChange(change, entries, fs, outlet, zone);
  WindowRun run(entries, fs, change, zone, workers, group);
  // No threads to be had: the caller's thread does it all.
  if (!run.Start()) return ApplyChange(change, entries, fs, outlet, zone);
  return run.Tell(outlet);
}

}  // namespace tempalor
