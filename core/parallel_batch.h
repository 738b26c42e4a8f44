// A run of the command line's kind on several threads: workers read, compose and write, while
// every report reaches the front end in list order, as a run on one thread makes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "batch.h"

namespace tempalor {

class ParallelBatch {
 public:
  // The policy is NameEachFailure or DryRun: a run that ends at its first failure is serial by
  // nature. The file system's and the zone's calls must be safe from several threads at once.
  // At most `window` entries are handed on and not yet reported.
  ParallelBatch(const BatchChange& change, BatchPolicy policy, FileSystem& fs, BatchReport& report,
                const Zone& zone, unsigned jobs, std::size_t window = 1024);
  // Finishes the run.
  ~ParallelBatch();
  ParallelBatch(const ParallelBatch&) = delete;
  ParallelBatch& operator=(const ParallelBatch&) = delete;

  // Hands an entry on; the reports of entries done by now are passed on, in list order.
  void Apply(const std::string& entry);
  // Entries handed on and not yet taken by a worker are dropped: what a worker holds is
  // finished, nothing else is touched. Then as Finish.
  void Stop();
  // Waits for every entry handed on and passes on the reports left.
  void Finish();

  // As for Batch, over the entries reported so far.
  const SkipCounts& Skipped() const { return skipped_; }
  int Failures() const { return failures_; }
  int Written() const { return written_; }
  std::size_t Handled() const { return handled_; }

  // The machine's cores, 1 to 8.
  static unsigned DefaultJobs();

 private:
  using Identity = std::pair<std::uint64_t, std::uint64_t>;
  struct Event {
    enum class Kind { Changing, Skipped, Failed } kind;
    FileStatus status;
    Timestamp mtime;
    FileClass file_class = FileClass::Plain;
    BatchStep step = BatchStep::Read;
    FileSystemError error;
  };
  enum Stage : int { kQueued, kRead, kDecided, kDone };
  struct Job {
    explicit Job(const std::string& e) : entry(e) {}
    std::string entry;
    std::vector<Event> events;
    int written = 0;
    int failures = 0;
    std::optional<Identity> identity;  // of a file read, where it is known
    bool unknown = false;              // read, but which file it is cannot be told
    bool counted = false;              // its identity is in counts_
    bool serial = false;               // done on the caller's thread, at its turn
    std::atomic<int> stage{kQueued};
  };
  class Worker;
  friend class Worker;

  void Work();
  // Under the lock: the read of `index` is in; decides every job whose earlier ones are in.
  void Register(std::size_t index, std::optional<Identity> identity, bool unknown);
  void Decide();
  // Reports the first job, waiting for it when `wait`; false when there is none to report.
  bool ReportFront(bool wait);
  void ApplySerially(const std::string& entry);

  const BatchChange change_;
  const BatchPolicy policy_;
  FileSystem& fs_;
  BatchReport& report_;
  const Zone& zone_;
  const std::size_t window_;
  Batch serial_;  // the entries done at their turn on the caller's thread

  std::mutex mutex_;
  std::condition_variable work_cv_;  // a job to take, or the end
  std::condition_variable done_cv_;  // the first job is done
  std::deque<Job> jobs_;             // jobs_[0] has index base_
  std::size_t base_ = 0;
  std::size_t claimed_ = 0;  // the next job a worker takes
  std::size_t decided_ = 0;  // every job before it is decided
  bool closing_ = false;
  bool unknown_seen_ = false;  // from then on every job is serial
  // Files read by jobs still in flight, or reported so recently that a job read before the
  // write may not have been decided yet; each with how many jobs read it.
  struct IdentityHash {
    std::size_t operator()(const Identity& id) const {
      return std::hash<std::uint64_t>()(id.first * 0x9E3779B97F4A7C15ull ^ id.second);
    }
  };
  std::unordered_map<Identity, int, IdentityHash> counts_;
  std::deque<std::pair<Identity, std::size_t>> releases_;  // leave counts_ once decided_ reaches

  SkipCounts skipped_;
  int failures_ = 0;
  int written_ = 0;
  std::size_t handled_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace tempalor
