#include "parallel_batch.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>
#include <utility>

namespace tempalor {

namespace {

std::uint8_t KindsOf(const TimesToSet& times) {
  std::uint8_t kinds = 0;
  for (const TimeKind kind : kTimeKinds) {
    if (TimeIn(times, kind)) kinds |= static_cast<std::uint8_t>(1u << static_cast<int>(kind));
  }
  return kinds;
}

// The file's own times, as the status has them, of the kinds given.
TimesToSet TimesOf(const FileStatus& status, std::uint8_t kinds) {
  TimesToSet times;
  for (const TimeKind kind : kTimeKinds) {
    if (kinds & (1u << static_cast<int>(kind))) TimeIn(times, kind) = TimeOf(status, kind);
  }
  return times;
}

bool Known(const FileStatus& status) {
  return status.m_device != 0 || status.m_inode != 0;
}

}  // namespace

// What a batch of the run reaches the file system and asks for a file's turn through: the entry
// in hand is read as before the run where a later entry has claimed its file, and its writes put
// back whatever such an entry set.
class ParallelBatch::Turns : public FileSystem, public FileTurns {
 public:
  // on_worker: the entries it asks for are not at their turn, and may be done again there.
  Turns(ParallelBatch& run, bool on_worker) : run_(run), on_worker_(on_worker) {}

  // The entry in hand, and its status where it has been read already.
  void Begin(TurnState& turn, std::optional<StatusResult>* read = nullptr) {
    turn_ = &turn;
    read_ = read;
    lost_.reset();
  }
  StatusResult Prepared(StatusResult status) {
    // A worker's entry that read a later entry's write finds out when it claims the file.
    if (on_worker_) return status;
    if (turn_->deferred && status && !SameFile(*status, turn_->original)) {
      // Held over to its turn, and by now its name means another file: that file is done as it
      // is. What a later entry set on the first one cannot go back through this name: told.
      turn_->deferred = false;
      if (turn_->put_back != 0) lost_ = ErrorFromErrno(ENOENT);
      turn_->put_back = 0;
    }
    return run_.AsBeforeTheRun(*turn_, std::move(status));
  }
  // After the entry's batch is through with it: a later entry's times that its own write did
  // not put back (it wrote nothing) go back now, through a handle opened anew on the same file.
  // The failure to tell where they could not. On a worker that meets the descriptor limit, the
  // entry is done again at its turn, as a read that meets it is.
  template <typename Reopen>
  std::optional<FileSystemError> Settle(Reopen reopen, const std::string& path,
                                        FileSystemRun& run) {
    if (lost_) return std::exchange(lost_, std::nullopt);
    const std::uint8_t left = turn_->put_back & static_cast<std::uint8_t>(~turn_->written);
    if (left == 0) return std::nullopt;
    const StatusResult again = reopen();
    if (!again) {
      if (on_worker_ && again.error().failure == FailureClass::TooManyOpenFiles) {
        // It wrote nothing: done at its turn from the times before the run, put-back and all.
        turn_->deferred = true;
        return std::nullopt;
      }
      return again.error();
    }
    if (!SameFile(*again, turn_->original)) return ErrorFromErrno(ENOENT);
    turn_->written |= left;
    return run_.fs_.SetTimes(path, again.handle(), TimesOf(turn_->original, left), run);
  }

  StatusResult GetStatus(const std::string& path, FileSystemRun& run) override {
    if (read_ != nullptr) return Prepared(std::move(**read_));
    return Prepared(run_.fs_.GetStatus(path, run));
  }
  bool FirstTurn(const FileStatus& status) override {
    return run_.TakeTurn(*turn_, status, on_worker_);
  }
  std::optional<FileSystemError> SetTimes(const std::string& path, const EntryHandle& handle,
                                          const TimesToSet& times, FileSystemRun& run) override {
    if (turn_->put_back == 0) {
      turn_->written |= KindsOf(times);
      return run_.fs_.SetTimes(path, handle, times, run);
    }
    // A later entry wrote the file first: what it set and this write does not goes back too.
    TimesToSet all = times;
    const TimesToSet back = TimesOf(turn_->original, turn_->put_back);
    for (const TimeKind kind : kTimeKinds) {
      if (!TimeIn(all, kind)) TimeIn(all, kind) = TimeIn(back, kind);
    }
    turn_->written |= KindsOf(all);
    auto error = run_.fs_.SetTimes(path, handle, all, run);
    if (error) {
      // This entry's write failed: the file as it was before the run, as far as it goes; where
      // that fails too, the later entry's change stays, and is told as a failure more.
      if (auto lost = run_.fs_.SetTimes(path, handle, back, run)) lost_ = *lost;
    }
    return error;
  }
  StatusResult StatusOfHandle(const EntryHandle& handle, const std::string& entry,
                              FileSystemRun& run) override {
    return run_.fs_.StatusOfHandle(handle, entry, run);
  }
  HandlePath PathOfHandle(const EntryHandle& handle, const std::string& entry) override {
    return run_.fs_.PathOfHandle(handle, entry);
  }

 protected:
  ParallelBatch& run_;
  const bool on_worker_;
  TurnState* turn_ = nullptr;
  std::optional<StatusResult>* read_ = nullptr;
  std::optional<FileSystemError> lost_;  // a put-back of the entry in hand that was not done
};

// A worker's own batch. It reads a whole group first, then writes it: where the run claims files,
// at once; otherwise once the group is decided, and an entry that names the same file as one
// before it still in flight is left to the caller's thread, which does it at its turn, after
// that entry's write.
class ParallelBatch::Worker final : public Turns, public BatchReport {
 public:
  // Made on the worker's thread: its batch's run is the thread's.
  explicit Worker(ParallelBatch& run)
      : Turns(run, true),
        batch_(run.rule_, run.policy_, *this, *this, run.guard_, FileSystemRun::Thread::Worker,
               run.shape_.close_together) {
    BatchScope scope = run.scope_;
    if (run.claiming_) scope.seen = this;
    batch_.SetScope(scope);
  }

  void Read(Group& group) {
    for (Entry& entry : group.entries) {
      if (entry.note != Note::None || entry.Own()) continue;  // the caller's at its turn
      if (entry.Listed()) {
        ReadListed(entry);
        continue;
      }
      entry.read.emplace(run_.fs_.GetStatus(entry.name, batch_.Run()));
      const StatusResult& status = *entry.read;
      if (!status) {
        // Out of descriptors while holding a group's handles: the caller's thread reads it
        // again at its turn, so that a failure reported is its own.
        if (status.error().failure == FailureClass::TooManyOpenFiles) {
          entry.read.reset();
          entry.serial = true;
        }
        continue;
      }
      Identify(entry, *status);
    }
  }

  void Write(Group& group) {
    for (Entry& entry : group.entries) {
      if (entry.serial) {
        entry.read.reset();
        continue;
      }
      if (entry.note != Note::None || entry.Own()) continue;
      if (run_.Stopped()) break;  // nothing more is begun
      if (run_.claiming_ && run_.unknown_read_.load(std::memory_order_relaxed)) {
        entry.serial = true;
        entry.read.reset();
        continue;
      }
      entry_ = &entry;
      Begin(entry.turn, &entry.read);
      const int written = batch_.Written(), failures = batch_.Failures();
      if (entry.Listed()) {
        batch_.Apply(entry.name, Prepared(std::move(*entry.read)), nullptr, entry.walk->relative);
      } else {
        batch_.Apply(entry.name);
      }
      entry.written = batch_.Written() - written;
      entry.failures = batch_.Failures() - failures;
      entry.read.reset();  // closes its handle
      if (entry.turn.put_back != 0 && !entry.turn.deferred) Settle(entry);
      entry.done = true;
      std::atomic_ref<std::uint32_t>(entry.turn.applied).store(1, std::memory_order_release);
    }
    for (Entry& entry : group.entries) entry.read.reset();
  }

  // Each event is kept in place in the entry; every status an entry's run reports is the one
  // it read, kept once.
  void Changing(const std::string&, const FileStatus& status, Timestamp mtime) override {
    TimesToSet times;
    times.modified = NewTime{mtime, 0};
    ChangingTimes({}, status, times);
  }
  void ChangingTimes(const std::string&, const FileStatus& status,
                     const TimesToSet& times) override {
    if (Next(Event::Kind::Changing, &status) != nullptr)
      std::construct_at(&entry_->times.value, times);
  }
  void Skipped(const std::string&, FileClass file_class, const FileStatus& status) override {
    if (Event* event = Next(Event::Kind::Skipped, &status)) event->file_class = file_class;
  }
  void Failed(const std::string&, BatchStep step, const FileSystemError& error) override {
    if (Event* event = Next(Event::Kind::Failed)) {
      event->step = step;
      event->error = error;
    }
  }
  void NotKeptTime(const std::string&, const FileStatus& old, TimeKind kind, NewTime wanted,
                   NewTime kept) override {
    if (Event* event = Next(Event::Kind::NotKept, &old)) {
      event->time_kind = kind;
      event->wanted = wanted;
      event->kept = kept;
    }
  }
  void AlreadyDone(const std::string&, const FileStatus& status) override {
    Next(Event::Kind::AlreadyDone, &status);
  }
  void Found(const std::string&, std::string_view source) override {
    if (Event* event = Next(Event::Kind::Found)) event->text = source;
  }
  void NoTimeFound(const std::string&, std::string_view text) override {
    if (Event* event = Next(Event::Kind::NoTimeFound)) event->text = text;
  }

 private:
  // A walk's name, opened relative to its folder as this thread holds it.
  void ReadListed(Entry& entry) {
    const EntryHandle* at = FolderHere(*entry.walk->folder);
    if (at == nullptr) {
      entry.serial = true;  // the caller's thread opens it in the folder it holds
      return;
    }
    FoundEntry found = run_.reader_->OpenIn(*at, entry.walk->listed);
    if (!found.opened && found.opened.error().failure == FailureClass::TooManyOpenFiles) {
      entry.serial = true;
      return;
    }
    if (!Judge(entry, found, entry.walk->folder->one_file_system, entry.walk->folder->device))
      return;
    entry.read.emplace(std::move(found.opened));
    Identify(entry, **entry.read);
  }

  // A file that cannot be told from another, where the run claims files: it and every entry
  // after it are done at their turn.
  void Identify(Entry& entry, const FileStatus& status) {
    entry.Identify(status);
    if (run_.claiming_ && entry.unknown) {
      entry.serial = true;
      entry.read.reset();
      run_.unknown_read_.store(true, std::memory_order_relaxed);
    }
  }

  // Turns::Settle, the file reopened as it was read; a failure the entry's own.
  void Settle(Entry& entry) {
    const auto reopen = [&]() -> StatusResult {
      if (!entry.Listed()) return run_.fs_.GetStatus(entry.name, batch_.Run());
      const EntryHandle* at = FolderHere(*entry.walk->folder);
      if (at == nullptr) return ErrorFromErrno(EMFILE);
      return std::move(run_.reader_->OpenIn(*at, entry.walk->listed).opened);
    };
    if (const auto failure = Turns::Settle(reopen, entry.name, batch_.Run())) {
      ++entry.failures;
      Failed(entry.name, BatchStep::Write, *failure);
    }
  }

  // The walk's folder in this thread's table: taken from the caller's, never opened by name.
  const EntryHandle* FolderHere(const WalkFolder& folder) {
    if (!batch_.Run().OwnTable()) return &folder.handle;  // the caller's table is this one
    if (taken_key_ != folder.key) {
      taken_.Reset();
      taken_key_ = folder.key;
      taken_ = run_.reader_->TakeShared(folder.handle, folder.status);
    }
    return taken_.IsOpen() ? &taken_ : nullptr;
  }

  // One entry's run reports a change, a skip or a failure; before a change where its time was
  // found, after it a time not kept and a failure.
  Event* Next(Event::Kind kind, const FileStatus* status = nullptr) {
    if (entry_->event_count >= 4) return nullptr;
    if (status != nullptr) std::construct_at(&entry_->status.value, *status);
    Event* event = std::construct_at(&entry_->events[entry_->event_count++].value);
    event->kind = kind;
    return event;
  }

  Batch batch_;
  Entry* entry_ = nullptr;
  EntryHandle taken_;  // the walk's folder last taken, in this thread's table
  std::uint64_t taken_key_ = UINT64_MAX;
};

ParallelBatch::ParallelBatch(const BatchChange& change, BatchPolicy policy, FileSystem& fs,
                             BatchReport& report, const Zone& zone, unsigned jobs,
                             const StopFlag* stop)
    : own_rule_(std::in_place, change.set_date, change.date, change.set_time, change.time, zone),
      rule_(*own_rule_),
      policy_(policy),
      fs_(fs),
      report_(report),
      stop_(stop),
      shape_(ShapeFor(jobs)),
      claiming_(false),
      caller_turns_(std::make_unique<Turns>(*this, false)),
      serial_(rule_, policy, fs, report, nullptr, FileSystemRun::Thread::Caller,
              shape_.close_together) {
  StartWorkers();
}

ParallelBatch::ParallelBatch(const NewTimeRule& rule, BatchPolicy policy, FileSystem& fs,
                             BatchReport& report, unsigned jobs, BatchWriteGuard* guard,
                             const StopFlag* stop, const BatchScope& scope)
    : rule_(rule),
      guard_(guard),
      policy_(policy),
      fs_(fs),
      report_(report),
      stop_(stop),
      shape_(ShapeFor(jobs)),
      scope_(scope),
      // A log of old times keeps each file once, as a run on one thread writes it: with one, no
      // entry writes before the earlier ones are read.
      claiming_(scope.seen != nullptr && guard == nullptr),
      caller_turns_(std::make_unique<Turns>(*this, false)),
      serial_(rule, policy, claiming_ ? *caller_turns_ : fs, report, guard,
              FileSystemRun::Thread::Caller, shape_.close_together) {
  BatchScope own = scope_;
  if (claiming_) own.seen = caller_turns_.get();
  serial_.SetScope(own);
  StartWorkers();
}

ParallelBatch::Shape ParallelBatch::ShapeFor(unsigned jobs) {
  const std::size_t free = HandlesFree();
  Shape shape;
  shape.handles_free = free;
  shape.workers = std::max(jobs, 1u);
  // What one thread may hold open: with a table of its own, every descriptor free now; sharing
  // one, its part of them, the caller's thread counted, with fewer workers where parts would
  // be too small to be of use.
  std::size_t each = free;
  if (!WorkersHaveOwnTables()) {
    shape.workers = static_cast<unsigned>(std::clamp<std::size_t>(free / 8, 1, shape.workers));
    each = free / (shape.workers + 1);
  }
  // Half for a group's handles, an eighth for those waiting to be closed, the rest to spare.
  shape.group = std::clamp<std::size_t>(each / 2, 1, kGroup);
  shape.close_together = std::clamp<std::size_t>(each / 8, 1, FileSystemRun::kMostTogether);
  return shape;
}

void ParallelBatch::StartWorkers() {
  filling_.reserve(shape_.group);
  try {
    for (unsigned i = 0; i < shape_.workers; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No more threads to be had: those there are do the run; with none, the caller does.
  }
}

ParallelBatch::~ParallelBatch() {
  Finish();
  current_folder_.reset();
  spares_.clear();
}

unsigned ParallelBatch::DefaultJobs() {
  return std::clamp(CpusAvailable(), 1u, 8u);
}

void ParallelBatch::Work() {
  // A worker's handles never leave it; stop signals go to the caller's thread.
  Worker worker(*this);
  for (;;) {
    std::unique_lock lock(mutex_);
    work_cv_.wait(lock, [this] { return closing_ || claimed_ < base_ + groups_.size(); });
    if (claimed_ >= base_ + groups_.size()) return;
    Group& group = groups_[claimed_++ - base_];
    lock.unlock();

    worker.Read(group);
    if (!claiming_) {
      lock.lock();
      group.stage.store(kRead);
      Decide();
      lock.unlock();
      group.stage.wait(kRead);
    }
    worker.Write(group);

    lock.lock();
    group.stage.store(kDone);
    if (&group == &groups_.front()) done_cv_.notify_one();
  }
}

void ParallelBatch::Decide() {
  while (decided_ < base_ + groups_.size()) {
    Group& group = groups_[decided_ - base_];
    if (group.stage.load() < kRead) return;
    // A file reported before every group read since has been decided is no longer in flight.
    while (!releases_.empty() && releases_.front().second <= decided_) {
      counts_.Release(releases_.front().first);
      releases_.pop_front();
    }
    for (Entry& entry : group.entries) {
      if (entry.identity) entry.serial = counts_.Add(*entry.identity) > 0 || entry.Own();
      // Once a file cannot be told from another, none can be kept apart: the rest is serial.
      if (entry.unknown) unknown_seen_ = true;
      if (unknown_seen_ && (entry.identity || entry.unknown)) entry.serial = true;
    }
    group.stage.store(kDecided);
    group.stage.notify_one();
    ++decided_;
  }
}

void ParallelBatch::ApplySerially(const std::string& entry, TurnState& turn) {
  caller_turns_->Begin(turn);
  const SkipCounts before = serial_.Skipped();
  const int written = serial_.Written(), failures = serial_.Failures();
  serial_.Apply(entry);
  Settle(entry, [&] { return fs_.GetStatus(entry, serial_.Run()); });
  CountSerial(before, written, failures);
}

template <typename Reopen>
void ParallelBatch::Settle(const std::string& entry, Reopen reopen) {
  if (const auto failure = caller_turns_->Settle(reopen, entry, serial_.Run())) {
    ++failures_;
    report_.Failed(entry, BatchStep::Write, *failure);
  }
}

StatusResult ParallelBatch::AsBeforeTheRun(const TurnState& turn, StatusResult status) {
  if (!claiming_ || !status) return status;
  if (turn.deferred) return StatusResult(turn.original, status.TakeHandle());
  if (!Known(*status)) return status;
  const std::uint64_t holder = claims_.Holder({status->m_device, status->m_inode});
  if (holder == FileClaims::kNone || holder <= turn.index) return status;
  // A later entry has the file, and may have written it: what it saw is what this one sees.
  const TurnState& later = Applied(StateOf(holder));
  return StatusResult(later.original, status.TakeHandle());
}

const ParallelBatch::TurnState& ParallelBatch::Applied(const TurnState& turn) {
  const std::atomic_ref<const std::uint32_t> applied(turn.applied);
  // Mostly a moment; but the later entry may be reading its file's contents, and then this
  // thread sleeps between looks rather than keep a CPU busy.
  for (int looks = 0; applied.load(std::memory_order_acquire) == 0; ++looks) {
    if (looks < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  return turn;
}

bool ParallelBatch::TakeTurn(TurnState& turn, const FileStatus& status, bool on_worker) {
  if (!Known(status)) return true;
  turn.original = status;
  const std::uint64_t before = claims_.Claim({status.m_device, status.m_inode}, turn.index);
  if (before == FileClaims::kNone || before == turn.index) return true;
  if (before < turn.index) return false;
  // A later entry had it: it is passed over at its turn, and whatever it set goes back in this
  // entry's write, once its own is through.
  TurnState& later = StateOf(before);
  later.overtaken = true;
  Applied(later);
  turn.put_back = later.written | later.put_back;
  later.put_back = 0;  // this entry's now: the later one is passed over at its turn
  turn.original = later.original;
  const auto same = [](const FileStatus& a, const FileStatus& b) {
    for (const TimeKind kind : kTimeKinds) {
      if (TimeOf(a, kind) != TimeOf(b, kind)) return false;
    }
    return true;
  };
  if (same(status, later.original) || !on_worker) return true;
  // Read after that entry's write: done again at its turn, from the times before the run.
  turn.deferred = true;
  return false;
}

ParallelBatch::TurnState& ParallelBatch::StateOf(std::uint64_t index) {
  std::lock_guard lock(mutex_);
  const auto after = std::upper_bound(
      groups_.begin(), groups_.end(), index,
      [](std::uint64_t i, const Group& group) { return i < group.entries.front().turn.index; });
  assert(after != groups_.begin());
  Group& group = *std::prev(after);
  assert(index - group.entries.front().turn.index < group.entries.size());
  return group.entries[index - group.entries.front().turn.index].turn;
}

void ParallelBatch::ApplySerially(Entry& entry) {
  if (entry.note != Note::None) {
    Tell(entry);
    return;
  }
  if (!entry.Own() && !entry.Listed()) {
    ApplySerially(entry.name, entry.turn);
    return;
  }
  caller_turns_->Begin(entry.turn);
  const SkipCounts before = serial_.Skipped();
  const int written = serial_.Written(), failures = serial_.Failures();
  if (entry.Own()) {
    serial_.Apply(entry.name, caller_turns_->Prepared(std::move(*entry.walk->own)), nullptr,
                  entry.walk->relative);
    Settle(entry.name, [&] { return fs_.GetStatus(entry.name, serial_.Run()); });
  } else {
    // Opened in the folder the caller's table holds, as the walk on one thread opens it.
    FoundEntry found = reader_->OpenIn(entry.walk->folder->handle, entry.walk->listed);
    if (!Judge(entry, found, entry.walk->folder->one_file_system, entry.walk->folder->device)) {
      Tell(entry);
      return;
    }
    serial_.Apply(entry.name, caller_turns_->Prepared(std::move(found.opened)), nullptr,
                  entry.walk->relative);
    Settle(entry.name, [&] {
      return std::move(reader_->OpenIn(entry.walk->folder->handle, entry.walk->listed).opened);
    });
  }
  CountSerial(before, written, failures);
}

bool ParallelBatch::Judge(Entry& entry, const FoundEntry& found, bool one_file_system,
                          std::uint64_t device) {
  if (!found.opened) {
    entry.note = Note::Unreadable;
    entry.note_error = found.opened.error();
  } else if (found.kind == FoundKind::Link) {
    entry.note = Note::Link;
  } else if (found.kind == FoundKind::Folder) {
    // Listed as no folder, a folder when opened: replaced meanwhile, and not walked.
    entry.note = Note::Unreadable;
    entry.note_error = ErrorFromErrno(ENOENT);
  } else if (one_file_system && found.opened->m_device != device) {
    entry.note = Note::OtherDevice;
  } else {
    return true;
  }
  return false;
}

void ParallelBatch::Tell(const Entry& entry) {
  switch (entry.note) {
    case Note::Link:
      notes_->NoteLink(entry.name);
      break;
    case Note::OtherDevice:
      notes_->NoteOtherDevice(entry.name);
      break;
    case Note::Unreadable:
      notes_->NoteUnreadable(entry.name, entry.note_error);
      break;
    case Note::None:
      break;
  }
}

void ParallelBatch::CountSerial(const SkipCounts& before, int written, int failures) {
  skipped_.read_only += serial_.Skipped().read_only - before.read_only;
  skipped_.directories += serial_.Skipped().directories - before.directories;
  skipped_.network += serial_.Skipped().network - before.network;
  written_ += serial_.Written() - written;
  failures_ += serial_.Failures() - failures;
  ++handled_;
}

bool ParallelBatch::ReportFront(bool wait) {
  std::unique_lock lock(mutex_);
  if (groups_.empty()) return false;
  Group& group = groups_.front();
  if (group.stage.load() != kDone) {
    if (!wait) return false;
    done_cv_.wait(lock, [&] { return group.stage.load() == kDone; });
  }
  lock.unlock();
  for (Entry& entry : group.entries) {
    if (entry.note != Note::None) {
      Tell(entry);
      continue;
    }
    if (entry.serial || entry.Own() || entry.turn.overtaken || entry.turn.deferred) {
      // An entry overtaken is done again: by now its file has had its first turn. One held over
      // to its turn has begun, and is done even after a stop.
      if (!Stopped() || (entry.turn.deferred && !entry.turn.overtaken)) ApplySerially(entry);
      continue;
    }
    if (!entry.done) continue;  // stopped before it was begun
    for (int i = 0; i < entry.event_count; ++i) {
      const Event& event = entry.events[i].value;
      switch (event.kind) {
        case Event::Kind::Changing:
          report_.ChangingTimes(entry.name, entry.status.value, entry.times.value);
          break;
        case Event::Kind::AlreadyDone:
          report_.AlreadyDone(entry.name, entry.status.value);
          break;
        case Event::Kind::Skipped:
          skipped_.Count(event.file_class);
          report_.Skipped(entry.name, event.file_class, entry.status.value);
          break;
        case Event::Kind::Failed:
          report_.Failed(entry.name, event.step, event.error);
          break;
        case Event::Kind::NotKept:
          report_.NotKeptTime(entry.name, entry.status.value, event.time_kind, event.wanted,
                              event.kept);
          break;
        case Event::Kind::Found:
          report_.Found(entry.name, event.text);
          break;
        case Event::Kind::NoTimeFound:
          report_.NoTimeFound(entry.name, event.text);
          break;
      }
    }
    written_ += entry.written;
    failures_ += entry.failures;
    ++handled_;
  }
  lock.lock();
  // Groups handed on by now may have read these files before their writes: they still see them.
  for (const Entry& entry : group.entries) {
    if (entry.identity && !claiming_) {
      releases_.emplace_back(*entry.identity, base_ + groups_.size());
    }
  }
  std::vector<Entry> spent = std::move(group.entries);
  groups_.pop_front();
  ++base_;
  if (!claiming_) Decide();
  lock.unlock();
  // Its entries are freed off the lock, and its room holds the next group: no large block is
  // asked for and given back on every group.
  // Their names' buffers hold the next names: no allocation per name once the run is going.
  for (Entry& entry : spent) {
    if (names_.size() >= shape_.group * 2) break;
    names_.push_back(std::move(entry.name));
  }
  spent.clear();
  if (spares_.size() < kGroupsInFlight) spares_.push_back(std::move(spent));
  return true;
}

void ParallelBatch::Publish() {
  if (filling_.empty()) return;
  {
    std::unique_lock lock(mutex_);
    while (groups_.size() >= kGroupsInFlight) {
      lock.unlock();
      ReportFront(true);
      lock.lock();
    }
    groups_.emplace_back(std::move(filling_));
  }
  if (spares_.empty()) {
    filling_ = std::vector<Entry>();
  } else {
    filling_ = std::move(spares_.back());
    spares_.pop_back();
  }
  filling_.clear();
  filling_.reserve(shape_.group);
  work_cv_.notify_one();
}

void ParallelBatch::Apply(const std::string& entry) {
  if (workers_.empty()) {
    // No worker: the caller's thread does it all.
    TurnState turn;
    turn.index = next_index_++;
    ApplySerially(entry, turn);
    return;
  }
  filling_.emplace_back(Name(entry)).turn.index = next_index_++;
  if (filling_.size() < shape_.group) return;
  Publish();
  while (ReportFront(false)) {
  }
}

std::string ParallelBatch::Name(const std::string& path) {
  if (names_.empty()) return path;
  std::string name = std::move(names_.back());
  names_.pop_back();
  name.assign(path);
  return name;
}

ParallelBatch::Entry& ParallelBatch::Begin(std::string path) {
  // Made in place: an entry is large, and most are made this way.
  Entry& entry =
      workers_.empty() ? alone_.emplace(std::move(path)) : filling_.emplace_back(std::move(path));
  entry.turn.index = next_index_++;
  return entry;
}

void ParallelBatch::Commit() {
  if (workers_.empty()) {
    ApplySerially(*alone_);
    alone_.reset();
    return;
  }
  if (filling_.size() < shape_.group) return;
  Publish();
  while (ReportFront(false)) {
  }
}

void ParallelBatch::WalkWith(FolderReader& reader, WalkNotes& notes) {
  reader_ = &reader;
  notes_ = &notes;
  // Each folder in flight holds a second handle: a share of what the run may hold.
  most_folders_ = std::clamp<std::size_t>(shape_.handles_free / 8, 1, 64);
}

void ParallelBatch::ApplyListed(std::string&& path, const FolderName& name,
                                std::string_view relative, const ListedIn& folder,
                                std::uint64_t key, bool one_file_system) {
  if (!current_folder_ || current_folder_->key != key) {
    current_folder_.reset();
    while (live_folders_ >= most_folders_) {
      Publish();
      if (!ReportFront(true)) break;
    }
    EntryHandle shared = reader_->Share(folder.handle);
    if (shared.IsOpen()) {
      current_folder_ = std::make_shared<WalkFolder>(*this, std::move(shared), folder.status, key,
                                                     folder.device, one_file_system);
    }
  }
  std::string relative_name(relative);  // `relative` may be a view of `path`
  Entry& entry = Begin(std::move(path));
  Walked& walk = entry.Walk();
  walk.listed = name;
  walk.relative = std::move(relative_name);
  if (current_folder_) {
    walk.folder = current_folder_;
  } else {
    // No second handle to be had: opened here, now, and done here at its turn.
    FoundEntry found = reader_->OpenIn(folder.handle, name);
    if (Judge(entry, found, one_file_system, folder.device)) {
      entry.Identify(*found.opened);
      walk.own.emplace(std::move(found.opened));
    }
  }
  Commit();
}

void ParallelBatch::ApplyOpened(const std::string& path, StatusResult opened,
                                std::string_view relative) {
  Entry& entry = Begin(path);
  Walked& walk = entry.Walk();
  walk.relative = relative;
  if (opened) entry.Identify(*opened);
  walk.own.emplace(std::move(opened));
  Commit();
}

void ParallelBatch::ApplyNote(Note note, const std::string& path, const FileSystemError& error) {
  Entry& entry = Begin(path);
  entry.note = note;
  entry.note_error = error;
  Commit();
}

void ParallelBatch::HandOn() {
  Publish();
  while (ReportFront(false)) {
  }
}

void ParallelBatch::Finish() {
  if (!Stopped()) Publish();
  filling_.clear();
  while (ReportFront(true)) {
  }
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  work_cv_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

}  // namespace tempalor
