#include "parallel_batch.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace tempalor {

// A worker's own batch. It reads a whole group first, then writes it once the group is
// decided: an entry that names the same file as one before it still in flight is left to the
// caller's thread, which does it at its turn, after that entry's write.
class ParallelBatch::Worker final : public FileSystem, public BatchReport {
 public:
  // Made on the worker's thread: its batch's run is the thread's.
  explicit Worker(ParallelBatch& run)
      : run_(run),
        batch_(run.rule_, run.policy_, *this, *this, run.guard_, FileSystemRun::Thread::Worker,
               run.shape_.close_together) {
    batch_.SetScope(run.scope_);
  }

  void Read(Group& group) {
    for (Entry& entry : group.entries) {
      if (entry.note != Note::None || entry.own) continue;  // the caller's at its turn
      if (entry.folder) {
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
      entry.Identify(*status);
    }
  }

  void Write(Group& group) {
    for (Entry& entry : group.entries) {
      if (entry.serial) {
        entry.read.reset();
        continue;
      }
      if (entry.note != Note::None || entry.own) continue;
      if (run_.Stopped()) break;  // nothing more is begun
      entry_ = &entry;
      const int written = batch_.Written(), failures = batch_.Failures();
      if (entry.folder) {
        batch_.Apply(entry.name, std::move(*entry.read), nullptr, entry.relative);
      } else {
        batch_.Apply(entry.name);
      }
      entry.written = batch_.Written() - written;
      entry.failures = batch_.Failures() - failures;
      entry.read.reset();  // closes its handle
      entry.done = true;
    }
    for (Entry& entry : group.entries) entry.read.reset();
  }

  // The status read for the entry in hand, through the handle that is written.
  StatusResult GetStatus(const std::string&, FileSystemRun&) override {
    return std::move(*entry_->read);
  }
  std::optional<FileSystemError> SetTimes(const std::string& path, const EntryHandle& handle,
                                          const TimesToSet& times, FileSystemRun& run) override {
    return run_.fs_.SetTimes(path, handle, times, run);
  }
  StatusResult StatusOfHandle(const EntryHandle& handle, const std::string& entry,
                              FileSystemRun& run) override {
    return run_.fs_.StatusOfHandle(handle, entry, run);
  }
  HandlePath PathOfHandle(const EntryHandle& handle, const std::string& entry) override {
    return run_.fs_.PathOfHandle(handle, entry);
  }

  void Changing(const std::string&, const FileStatus& status, Timestamp mtime) override {
    TimesToSet times;
    times.modified = NewTime{mtime, 0};
    Event event = Of(Event::Kind::Changing, status);
    event.times = times;
    Add(event);
  }
  void ChangingTimes(const std::string&, const FileStatus& status,
                     const TimesToSet& times) override {
    Event event = Of(Event::Kind::Changing, status);
    event.times = times;
    Add(event);
  }
  void Skipped(const std::string&, FileClass file_class, const FileStatus& status) override {
    Event event = Of(Event::Kind::Skipped, status);
    event.file_class = file_class;
    Add(event);
  }
  void Failed(const std::string&, BatchStep step, const FileSystemError& error) override {
    Event event = Of(Event::Kind::Failed);
    event.step = step;
    event.error = error;
    Add(event);
  }
  void NotKeptTime(const std::string&, const FileStatus& old, TimeKind kind, NewTime wanted,
                   NewTime kept) override {
    Event event = Of(Event::Kind::NotKept, old);
    event.time_kind = kind;
    event.wanted = wanted;
    event.kept = kept;
    Add(event);
  }
  void AlreadyDone(const std::string&, const FileStatus& status) override {
    Add(Of(Event::Kind::AlreadyDone, status));
  }
  void Found(const std::string&, std::string_view source) override {
    Event event = Of(Event::Kind::Found);
    event.text = source;
    Add(event);
  }
  void NoTimeFound(const std::string&, std::string_view text) override {
    Event event = Of(Event::Kind::NoTimeFound);
    event.text = text;
    Add(event);
  }

 private:
  // A walk's name, opened relative to its folder as this thread holds it.
  void ReadListed(Entry& entry) {
    const EntryHandle* at = FolderHere(*entry.folder);
    if (at == nullptr) {
      entry.serial = true;  // the caller's thread opens it in the folder it holds
      return;
    }
    FoundEntry found = run_.reader_->OpenIn(*at, entry.listed);
    if (!found.opened && found.opened.error().failure == FailureClass::TooManyOpenFiles) {
      entry.serial = true;
      return;
    }
    if (!Judge(entry, found, entry.folder->one_file_system, entry.folder->device)) return;
    entry.read.emplace(std::move(found.opened));
    entry.Identify(**entry.read);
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

  static Event Of(Event::Kind kind, const FileStatus& status = {}) {
    Event event;
    event.kind = kind;
    event.status = status;
    return event;
  }
  void Add(const Event& event) {
    // One entry's run reports a change, a skip or a failure; before a change where its time
    // was found, after it a time not kept and a failure.
    if (entry_->event_count < 4) entry_->events[entry_->event_count++] = event;
  }

  ParallelBatch& run_;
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
      serial_(rule, policy, fs, report, guard, FileSystemRun::Thread::Caller,
              shape_.close_together) {
  serial_.SetScope(scope_);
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
  spare_.clear();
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
    lock.lock();
    group.stage.store(kRead);
    Decide();
    lock.unlock();
    group.stage.wait(kRead);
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
      if (entry.identity) entry.serial = counts_.Add(*entry.identity) > 0 || entry.own;
      // Once a file cannot be told from another, none can be kept apart: the rest is serial.
      if (entry.unknown) unknown_seen_ = true;
      if (unknown_seen_ && (entry.identity || entry.unknown)) entry.serial = true;
    }
    group.stage.store(kDecided);
    group.stage.notify_one();
    ++decided_;
  }
}

void ParallelBatch::ApplySerially(const std::string& entry) {
  const SkipCounts before = serial_.Skipped();
  const int written = serial_.Written(), failures = serial_.Failures();
  serial_.Apply(entry);
  CountSerial(before, written, failures);
}

void ParallelBatch::ApplySerially(Entry& entry) {
  if (entry.note != Note::None) {
    Tell(entry);
    return;
  }
  if (!entry.own && !entry.folder) {
    ApplySerially(entry.name);
    return;
  }
  const SkipCounts before = serial_.Skipped();
  const int written = serial_.Written(), failures = serial_.Failures();
  if (entry.own) {
    serial_.Apply(entry.name, std::move(*entry.own), nullptr, entry.relative);
  } else {
    // Opened in the folder the caller's table holds, as the walk on one thread opens it.
    FoundEntry found = reader_->OpenIn(entry.folder->handle, entry.listed);
    if (!Judge(entry, found, entry.folder->one_file_system, entry.folder->device)) {
      Tell(entry);
      return;
    }
    serial_.Apply(entry.name, std::move(found.opened), nullptr, entry.relative);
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
    if (entry.serial || entry.own) {
      if (!Stopped()) ApplySerially(entry);
      continue;
    }
    if (!entry.done) continue;  // stopped before it was begun
    for (int i = 0; i < entry.event_count; ++i) {
      const Event& event = entry.events[i];
      switch (event.kind) {
        case Event::Kind::Changing:
          report_.ChangingTimes(entry.name, event.status, event.times);
          break;
        case Event::Kind::AlreadyDone:
          report_.AlreadyDone(entry.name, event.status);
          break;
        case Event::Kind::Skipped:
          skipped_.Count(event.file_class);
          report_.Skipped(entry.name, event.file_class, event.status);
          break;
        case Event::Kind::Failed:
          report_.Failed(entry.name, event.step, event.error);
          break;
        case Event::Kind::NotKept:
          report_.NotKeptTime(entry.name, event.status, event.time_kind, event.wanted, event.kept);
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
    if (entry.identity) releases_.emplace_back(*entry.identity, base_ + groups_.size());
  }
  std::vector<Entry> spent = std::move(group.entries);
  groups_.pop_front();
  ++base_;
  Decide();
  lock.unlock();
  // Its entries are freed off the lock, and its room holds the next group: no large block is
  // asked for and given back on every group.
  spent.clear();
  if (spent.capacity() > spare_.capacity()) spare_ = std::move(spent);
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
  filling_ = std::move(spare_);
  spare_ = std::vector<Entry>();
  filling_.clear();
  filling_.reserve(shape_.group);
  work_cv_.notify_one();
}

void ParallelBatch::Apply(const std::string& entry) {
  if (workers_.empty()) {
    ApplySerially(entry);  // no worker: the caller's thread does it all
    return;
  }
  filling_.emplace_back(entry);
  if (filling_.size() < shape_.group) return;
  Publish();
  while (ReportFront(false)) {
  }
}

ParallelBatch::Entry& ParallelBatch::Begin(std::string path) {
  // Made in place: an entry is large, and most are made this way.
  if (workers_.empty()) return alone_.emplace(std::move(path));
  return filling_.emplace_back(std::move(path));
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
  entry.listed = name;
  entry.relative = std::move(relative_name);
  if (current_folder_) {
    entry.folder = current_folder_;
  } else {
    // No second handle to be had: opened here, now, and done here at its turn.
    FoundEntry found = reader_->OpenIn(folder.handle, name);
    if (Judge(entry, found, one_file_system, folder.device)) {
      entry.Identify(*found.opened);
      entry.own.emplace(std::move(found.opened));
    }
  }
  Commit();
}

void ParallelBatch::ApplyOpened(const std::string& path, StatusResult opened,
                                std::string_view relative) {
  Entry& entry = Begin(path);
  entry.relative = relative;
  if (opened) entry.Identify(*opened);
  entry.own.emplace(std::move(opened));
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
