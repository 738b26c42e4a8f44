#include "parallel_batch.h"

#include <algorithm>
#include <system_error>

namespace tempalor {

// A worker's own batch, reading through a gate that holds each status back until every entry
// before it has been read: a file that an earlier entry still in flight also names is left to
// the caller's thread, which does it at its turn, after that entry's write.
class ParallelBatch::Worker final : public FileSystem, public BatchReport {
 public:
  explicit Worker(ParallelBatch& run)
      : run_(run), batch_(run.change_, run.policy_, *this, *this, run.zone_) {}

  void Do(std::size_t index, Job& job) {
    index_ = index;
    job_ = &job;
    registered_ = false;
    const int written = batch_.Written(), failures = batch_.Failures();
    batch_.Apply(job.entry);
    if (!registered_) {  // not read at all: nothing of it to keep apart
      std::lock_guard lock(run_.mutex_);
      run_.Register(index, std::nullopt, false);
    }
    job.written = batch_.Written() - written;
    job.failures = batch_.Failures() - failures;
  }

  StatusResult GetStatus(const std::string& path) override {
    StatusResult status = run_.fs_.GetStatus(path);
    std::optional<Identity> identity;
    bool unknown = false;
    if (status) {
      if (status->m_device == 0 && status->m_inode == 0) {
        unknown = true;
      } else {
        identity = Identity{status->m_device, status->m_inode};
      }
    }
    {
      std::lock_guard lock(run_.mutex_);
      run_.Register(index_, identity, unknown);
    }
    registered_ = true;
    job_->stage.wait(kRead);
    if (job_->serial) return FileSystemError{};  // what is reported of it here is dropped
    return status;
  }
  std::optional<FileSystemError> SetModificationTime(const std::string& path,
                                                     const EntryHandle& handle, Timestamp mtime,
                                                     std::int32_t nanoseconds) override {
    return run_.fs_.SetModificationTime(path, handle, mtime, nanoseconds);
  }

  void Changing(const std::string&, const FileStatus& status, Timestamp mtime) override {
    job_->events.push_back({Event::Kind::Changing, status, mtime, FileClass::Plain, {}, {}});
  }
  void Skipped(const std::string&, FileClass file_class, const FileStatus& status) override {
    job_->events.push_back({Event::Kind::Skipped, status, {}, file_class, {}, {}});
  }
  void Failed(const std::string&, BatchStep step, const FileSystemError& error) override {
    job_->events.push_back({Event::Kind::Failed, {}, {}, FileClass::Plain, step, error});
  }

 private:
  ParallelBatch& run_;
  Batch batch_;
  std::size_t index_ = 0;
  Job* job_ = nullptr;
  bool registered_ = false;
};

ParallelBatch::ParallelBatch(const BatchChange& change, BatchPolicy policy, FileSystem& fs,
                             BatchReport& report, const Zone& zone, unsigned jobs,
                             std::size_t window)
    : change_(change),
      policy_(policy),
      fs_(fs),
      report_(report),
      zone_(zone),
      window_(std::max<std::size_t>(window, 1)),
      serial_(change, policy, fs, report, zone) {
  try {
    for (unsigned i = 0; i < std::max(jobs, 1u); ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No more threads to be had: those there are do the run; with none, the caller does.
    if (workers_.empty()) unknown_seen_ = true;
  }
}

ParallelBatch::~ParallelBatch() {
  Finish();
}

unsigned ParallelBatch::DefaultJobs() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

void ParallelBatch::Work() {
  Worker worker(*this);
  for (;;) {
    std::unique_lock lock(mutex_);
    work_cv_.wait(lock, [this] { return closing_ || claimed_ < base_ + jobs_.size(); });
    if (claimed_ >= base_ + jobs_.size()) return;
    const std::size_t index = claimed_++;
    Job& job = jobs_[index - base_];
    lock.unlock();
    worker.Do(index, job);
    lock.lock();
    job.stage.store(kDone);
    if (index == base_) done_cv_.notify_one();
  }
}

void ParallelBatch::Register(std::size_t index, std::optional<Identity> identity, bool unknown) {
  Job& job = jobs_[index - base_];
  job.identity = identity;
  job.unknown = unknown;
  job.stage.store(kRead);
  Decide();
}

void ParallelBatch::Decide() {
  while (decided_ < base_ + jobs_.size()) {
    Job& job = jobs_[decided_ - base_];
    if (job.stage.load() < kRead) return;
    // A file reported before every job read since has been decided is no longer in flight.
    while (!releases_.empty() && releases_.front().second <= decided_) {
      const auto it = counts_.find(releases_.front().first);
      if (it != counts_.end() && --it->second == 0) counts_.erase(it);
      releases_.pop_front();
    }
    if (job.identity) {
      int& count = counts_[*job.identity];
      job.serial = count > 0;
      ++count;
      job.counted = true;
    }
    // Once a file cannot be told from another, none can be kept apart: the rest goes serial.
    if (job.unknown) unknown_seen_ = true;
    if (unknown_seen_ && (job.identity || job.unknown)) job.serial = true;
    job.stage.store(kDecided);
    job.stage.notify_one();
    ++decided_;
  }
}

void ParallelBatch::ApplySerially(const std::string& entry) {
  const SkipCounts before = serial_.Skipped();
  const int written = serial_.Written(), failures = serial_.Failures();
  serial_.Apply(entry);
  skipped_.read_only += serial_.Skipped().read_only - before.read_only;
  skipped_.directories += serial_.Skipped().directories - before.directories;
  skipped_.network += serial_.Skipped().network - before.network;
  written_ += serial_.Written() - written;
  failures_ += serial_.Failures() - failures;
}

bool ParallelBatch::ReportFront(bool wait) {
  std::unique_lock lock(mutex_);
  if (jobs_.empty()) return false;
  Job& job = jobs_.front();
  if (job.stage.load() != kDone) {
    if (!wait) return false;
    done_cv_.wait(lock, [&] { return job.stage.load() == kDone; });
  }
  lock.unlock();
  if (job.serial) {
    ApplySerially(job.entry);
  } else {
    for (const Event& event : job.events) {
      switch (event.kind) {
        case Event::Kind::Changing:
          report_.Changing(job.entry, event.status, event.mtime);
          break;
        case Event::Kind::Skipped:
          skipped_.Count(event.file_class);
          report_.Skipped(job.entry, event.file_class, event.status);
          break;
        case Event::Kind::Failed:
          report_.Failed(job.entry, event.step, event.error);
          break;
      }
    }
    written_ += job.written;
    failures_ += job.failures;
  }
  ++handled_;
  lock.lock();
  // Jobs handed on by now may have read the file before this write: they still see it.
  if (job.counted) releases_.emplace_back(*job.identity, base_ + jobs_.size());
  jobs_.pop_front();
  ++base_;
  Decide();
  if (!jobs_.empty() && jobs_.front().stage.load() == kDone) done_cv_.notify_one();
  return true;
}

void ParallelBatch::Apply(const std::string& entry) {
  if (workers_.empty()) {
    // No worker: the caller's thread does it all.
    ApplySerially(entry);
    ++handled_;
    return;
  }
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (jobs_.size() < window_) {
        jobs_.emplace_back(entry);
        break;
      }
    }
    ReportFront(true);
  }
  work_cv_.notify_one();
  while (ReportFront(false)) {
  }
}

void ParallelBatch::Stop() {
  {
    std::lock_guard lock(mutex_);
    while (base_ + jobs_.size() > claimed_) jobs_.pop_back();
  }
  Finish();
}

void ParallelBatch::Finish() {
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
