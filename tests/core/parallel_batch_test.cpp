// A run on several threads reports exactly what a run on one thread reports, in the same order,
// writes the same files with the same times, and keeps two names of one file in their order.
#include "core/parallel_batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/batch.h"
#include "core/files_seen.h"
#include "core/new_time.h"
#include "core/time_shift.h"
#include "support/kind_list.h"
#include "support/temp_dir.h"
#include "support/wrapped_file_system.h"

namespace tempalor {
namespace {

using testing::TempDir;

// Every report as a line of text, its entry without the folder.
class Transcript final : public BatchReport {
 public:
  explicit Transcript(std::string folder) : folder_(std::move(folder)) {}
  void Changing(const std::string& entry, const FileStatus& status, Timestamp mtime) override {
    lines.push_back("changing " + Name(entry) + " " + std::to_string(status.m_mtime.Seconds()) +
                    " -> " + std::to_string(mtime.Seconds()));
  }
  void Skipped(const std::string& entry, FileClass file_class, const FileStatus&) override {
    lines.push_back("skipped " + Name(entry) + " " + std::to_string(static_cast<int>(file_class)));
  }
  void Failed(const std::string& entry, BatchStep step, const FileSystemError& error) override {
    lines.push_back("failed " + Name(entry) + " " + std::to_string(static_cast<int>(step)) + " " +
                    std::to_string(error.system_code));
  }
  std::vector<std::string> lines;

 private:
  std::string Name(const std::string& entry) const {
    return entry.starts_with(folder_) ? entry.substr(folder_.size()) : entry;
  }
  std::string folder_;
};

struct Outcome {
  std::vector<std::string> lines;
  int skipped_read_only = 0, skipped_directories = 0, failures = 0, written = 0;
  std::vector<std::int64_t> mtimes;  // of every name (of its target for a link), -1 for none
};

// Names whose reads fail on the workers, as if out of descriptors there. Unwrapped, over the real
// file system itself, where no write fails by design.
Outcome RunList(const std::string& kinds, BatchPolicy policy, unsigned jobs,
                std::size_t fail_worker_read_every = 0, bool wrapped = true) {
  TempDir dir;
  // The files' times an hour and a bit apart; a name ending in "!" is one whose write fails.
  const auto entries = testing::MakeKindList(dir, kinds, testing::kSummerFile, 3607);
  const BatchChange change{true, DateEntry{2014, 3, 5}, false, {}};
  testing::WrappedFileSystem fs;
  for (const std::string& entry : entries) {
    if (entry.ends_with("!")) fs.FailWrite(entry, EROFS);
  }
  for (std::size_t i = 0; fail_worker_read_every != 0 && i < entries.size();
       i += fail_worker_read_every) {
    fs.FailWorkerRead(entries[i], i % 2 == 0 ? EMFILE : ENFILE);
  }
  FileSystem& used = wrapped ? static_cast<FileSystem&>(fs) : RealFileSystem();
  Transcript transcript(dir.path());
  Outcome o;
  const auto counts = [&](const auto& batch) {
    o.skipped_read_only = batch.Skipped().read_only;
    o.skipped_directories = batch.Skipped().directories;
    o.failures = batch.Failures();
    o.written = batch.Written();
  };
  if (jobs == 0) {
    Batch batch(change, policy, used, transcript);
    for (const auto& e : entries) batch.Apply(e);
    counts(batch);
  } else {
    ParallelBatch batch(change, policy, used, transcript, SystemZone(), jobs);
    for (const auto& e : entries) batch.Apply(e);
    batch.Finish();
    counts(batch);
    EXPECT_EQ(batch.Handled(), entries.size());
  }
  o.lines = transcript.lines;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    struct stat st {};
    const std::string name = dir / testing::KindListName(kinds, i);
    o.mtimes.push_back(stat(name.c_str(), &st) == 0 ? st.st_mtime : -1);
  }
  return o;
}

TEST(ParallelBatch, ReportsAndWritesWhatASerialRunDoes) {
  struct Case {
    std::string kinds;
    unsigned jobs;
  };
  // Names of one file fall within one group the workers take and across groups.
  const std::string mixed = "frdmf!fl2fhmmdr!f2";
  const std::size_t group = ParallelBatch::kGroup;
  const Case cases[] = {
      {"f", 4},
      // more groups than may be in flight at once
      {std::string(group * ParallelBatch::kGroupsInFlight + group / 2, 'f'), 8},
      {std::string(200, 'f'), 1},
      {mixed + mixed + mixed + mixed, 4},  // every kind of skip and failure, and names of one file
      {"fhhhhhhhhhhl2222", 8},             // one file under many names
      {std::string(100, 'f') + "!" + std::string(100, 'l') + "d", 6},
      {"f" + std::string(group + 8, 'm') + "l" + std::string(group + 8, 'm') + "2", 3},
      {"mmmm", 2},
  };
  for (const Case& c : cases) {
    for (const auto& [policy, wrapped] :
         {std::pair{BatchPolicy::NameEachFailure, true}, std::pair{BatchPolicy::DryRun, true},
          std::pair{BatchPolicy::NameEachFailure, false}}) {
      SCOPED_TRACE(c.kinds.substr(0, 24) + ", jobs " + std::to_string(c.jobs) +
                   (policy == BatchPolicy::DryRun ? ", dry run" : "") +
                   (wrapped ? "" : ", real file system"));
      const Outcome serial = RunList(c.kinds, policy, 0, 0, wrapped);
      const Outcome parallel = RunList(c.kinds, policy, c.jobs, 0, wrapped);
      EXPECT_EQ(parallel.lines, serial.lines);
      EXPECT_EQ(parallel.skipped_read_only, serial.skipped_read_only);
      EXPECT_EQ(parallel.skipped_directories, serial.skipped_directories);
      EXPECT_EQ(parallel.failures, serial.failures);
      EXPECT_EQ(parallel.written, serial.written);
      EXPECT_EQ(parallel.mtimes, serial.mtimes);
    }
  }
}

TEST(ParallelBatch, AWorkerOutOfDescriptorsLeavesItsEntryToTheCallersThread) {
  const std::string kinds = std::string(ParallelBatch::kGroup * 3, 'f') + "frdf!l2h";
  const Outcome serial = RunList(kinds, BatchPolicy::NameEachFailure, 0);
  const Outcome parallel = RunList(kinds, BatchPolicy::NameEachFailure, 4, 7);
  EXPECT_EQ(parallel.lines, serial.lines);
  EXPECT_EQ(parallel.failures, serial.failures);
  EXPECT_EQ(parallel.written, serial.written);
  EXPECT_EQ(parallel.mtimes, serial.mtimes);
}

// Each of many files named three times, the names of one file far apart but in flight at once:
// every naming adds its hour after the one before it, and reports the time that one left, on a
// run of any number of workers, as on one thread.
TEST(ParallelBatch, NamesOfOneFileFarApartAreDoneInTheirOrder) {
  constexpr std::size_t kFiles = 3000;
  constexpr std::int64_t kFirst = 1000000000;
  TempDir dir;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < kFiles; ++i) {
    files.push_back(dir.MakeFile("f" + std::to_string(i), "", kFirst + 60 * std::int64_t(i)));
  }
  std::vector<std::string> entries, expected;
  for (std::int64_t round = 0; round < 3; ++round) {
    // Each round in another order, so that a file's names fall in groups far apart.
    for (std::size_t i = 0; i < kFiles; ++i) {
      const std::size_t file = round == 1 ? kFiles - 1 - i : (i * 7 + round) % kFiles;
      entries.push_back(files[file]);
      const std::int64_t old = kFirst + 60 * std::int64_t(file) + round * 3600;
      expected.push_back("changing /f" + std::to_string(file) + " " + std::to_string(old) + " -> " +
                         std::to_string(old + 3600));
    }
  }
  const ShiftRule rule(TimeShift{false, 0, 3600});
  for (const unsigned jobs : {1u, 2u, 8u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    for (std::size_t i = 0; i < kFiles; ++i) {
      testing::SetTimes(files[i], kFirst, kFirst + 60 * std::int64_t(i));
    }
    Transcript lines(dir.path());
    ParallelBatch batch(rule, BatchPolicy::NameEachFailure, RealFileSystem(), lines, jobs, nullptr);
    for (const auto& e : entries) batch.Apply(e);
    batch.Finish();
    EXPECT_EQ(batch.Failures(), 0);
    EXPECT_EQ(batch.Written(), static_cast<int>(entries.size()));
    EXPECT_EQ(lines.lines, expected);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < kFiles; ++i) {
      struct stat st {};
      if (stat(files[i].c_str(), &st) != 0 ||
          st.st_mtime != kFirst + 60 * std::int64_t(i) + 3 * 3600) {
        ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// The real file system, with one earlier name's read held back until a later name's write is
// through: the later entry writes first, and the earlier one comes to the file after it.
class HeldRead final : public FileSystem {
 public:
  // after: the held name is read first and handed on once the later write is through, so that
  // the earlier entry holds the times before that write; otherwise it reads after the write.
  HeldRead(std::string held, std::string until, bool after)
      : held_(std::move(held)), until_(std::move(until)), after_(after) {}
  // Every write of `path` fails; or only its first, as a passing fault does (a later write of
  // the same file through another name goes through).
  void FailWrite(const std::string& path, bool first_only) {
    (first_only ? failing_once_ : failing_) = path;
  }

  StatusResult GetStatus(const std::string& path, FileSystemRun& run) override {
    std::unique_lock lock(mutex_);
    if (path != held_) {
      lock.unlock();
      return RealFileSystem().GetStatus(path, run);
    }
    held_.clear();  // its first read only: the same name listed again is read at once
    StatusResult status =
        after_ ? RealFileSystem().GetStatus(path, run) : StatusResult(FileSystemError{});
    // Bounded: a run that never writes the later name first still ends, and the test says so.
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
    lock.unlock();
    return after_ ? std::move(status) : RealFileSystem().GetStatus(path, run);
  }
  std::optional<FileSystemError> SetTimes(const std::string& path, const EntryHandle& handle,
                                          const TimesToSet& times, FileSystemRun& run) override {
    std::optional<FileSystemError> error;
    if (path == failing_ || path == failing_once_) {
      if (path == failing_once_) failing_once_.clear();
      error = ErrorFromErrno(EIO);
    } else {
      error = RealFileSystem().SetTimes(path, handle, times, run);
    }
    std::lock_guard lock(mutex_);
    writes.push_back(path + (error ? " failed" : ""));
    if (path == until_) {
      released_ = true;
      cv_.notify_all();
    }
    return error;
  }
  StatusResult StatusOfHandle(const EntryHandle& handle, const std::string& entry,
                              FileSystemRun& run) override {
    return RealFileSystem().StatusOfHandle(handle, entry, run);
  }
  HandlePath PathOfHandle(const EntryHandle& handle, const std::string& entry) override {
    return RealFileSystem().PathOfHandle(handle, entry);
  }
  std::vector<std::string> writes;  // in the order they came; read once the run is over

 private:
  std::string held_, until_, failing_, failing_once_;
  bool after_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
};

// A shift of an hour, except for names with "none" in them, which get no new time.
class ShiftUnlessNone final : public NewTimeRule {
 public:
  NewTime Compose(const std::string& entry, const FileStatus& old) const override {
    if (entry.find("none") != std::string::npos) return {};
    return shift_.Compose(entry, old);
  }

 private:
  ShiftRule shift_{TimeShift{false, 0, 3600}};
};

class TurnTranscript final : public BatchReport {
 public:
  void Changing(const std::string& entry, const FileStatus& status, Timestamp mtime) override {
    lines.push_back("changing " + Base(entry) + " " + std::to_string(status.m_mtime.Seconds()) +
                    " -> " + std::to_string(mtime.Seconds()));
  }
  void Skipped(const std::string& entry, FileClass, const FileStatus&) override {
    lines.push_back("skipped " + Base(entry));
  }
  void Failed(const std::string& entry, BatchStep step, const FileSystemError&) override {
    lines.push_back("failed " + Base(entry) + " " + std::to_string(static_cast<int>(step)));
  }
  void AlreadyDone(const std::string& entry, const FileStatus&) override {
    lines.push_back("already " + Base(entry));
  }
  std::vector<std::string> lines;

 private:
  static std::string Base(const std::string& entry) {
    return entry.substr(entry.find_last_of('/') + 1);
  }
};

// A later name of a file written first, on another worker, and its earlier name reaching the
// file after that: the file is changed once, from its times before the run, by the earlier name;
// the later one is reported as a file already had, with nothing of its own write (a failure, a
// change) told; the end is what a run on one thread leaves, and tells.
TEST(ParallelBatch, AnEarlierNameTakesOverAFileALaterNameWroteFirst) {
  struct Case {
    const char* what;
    const char* first;   // the earlier name; "b" is a hard link of "a"
    const char* second;  // the later name, a group further on
    bool later_fails;    // every write through the later name fails
    bool earlier_fails;  // the earlier name's first write fails
  };
  const Case cases[] = {
      {"a hard link", "a", "b", false, false},
      {"a name listed twice", "a", "a", false, false},
      {"the later write failed", "a", "b", true, false},
      {"the earlier write fails", "a", "b", false, true},
      {"both writes fail", "a", "b", true, true},
      {"the earlier name gets no new time", "none", "b", false, false},
  };
  constexpr std::int64_t kOld = 1000000000;
  std::vector<std::pair<Case, bool>> both;  // each read after the later write, and before it
  for (const Case& c : cases) both.insert(both.end(), {{c, false}, {c, true}});
  for (const auto& [c, after] : both) {
    SCOPED_TRACE(std::string(c.what) + (after ? ", read before the later write" : ""));
    const auto run = [&](unsigned jobs,
                         std::vector<std::string>* writes) -> std::vector<std::string> {
      TempDir dir;
      const std::string a = dir.MakeFile("a", "", kOld);
      EXPECT_EQ(link(a.c_str(), (dir / "b").c_str()), 0);
      EXPECT_EQ(link(a.c_str(), (dir / "none").c_str()), 0);
      // One thread: nothing to hold back, the earlier name comes first anyway.
      HeldRead fs(jobs > 1 ? dir / c.first : "", dir / c.second, after);
      if (c.later_fails) fs.FailWrite(dir / c.second, false);
      if (c.earlier_fails) fs.FailWrite(dir / c.first, true);
      FilesSeen seen;
      BatchScope scope;
      scope.seen = &seen;
      const ShiftUnlessNone rule;
      TurnTranscript report;
      std::vector<std::string> others;
      {
        ParallelBatch batch(rule, BatchPolicy::NameEachFailure, fs, report, jobs, nullptr, nullptr,
                            scope);
        const std::size_t group = std::max<std::size_t>(batch.GroupSize(), 2);
        std::vector<std::string> entries{dir / c.first};
        for (std::size_t i = 1; i < group; ++i) {
          entries.push_back(dir.MakeFile("f" + std::to_string(i), "", kOld));
        }
        entries.push_back(dir / c.second);
        for (const std::string& entry : entries) batch.Apply(entry);
        batch.Finish();
        EXPECT_EQ(batch.Handled(), entries.size());
      }
      std::vector<std::string> lines;
      for (const std::string& line : report.lines) {
        if (!line.starts_with("changing f")) lines.push_back(line);
      }
      struct stat st {};
      EXPECT_EQ(stat(a.c_str(), &st), 0);
      lines.push_back("a at " + std::to_string(st.st_mtime));
      if (writes != nullptr) {
        for (const std::string& w : fs.writes) {
          const std::string base = w.substr(w.find_last_of('/') + 1);
          if (!base.starts_with("f")) writes->push_back(base);
        }
      }
      return lines;
    };
    std::vector<std::string> writes;
    const std::vector<std::string> serial = run(1, nullptr);
    const std::vector<std::string> parallel = run(2, &writes);
    EXPECT_EQ(parallel, serial);
    // The interleaving was the one meant: the later name's write came first.
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front(), std::string(c.second) + (c.later_fails ? " failed" : ""));
  }
}

}  // namespace
}  // namespace tempalor

namespace tempalor {
namespace {

// The real file system, where the first read of a name waits until another name has been
// written: the order of three workers' reads and writes is forced, not hoped for.
class GatedReads final : public FileSystem {
 public:
  // The first read of `path` waits until `until` is written; read at once (`early`) or after.
  void Gate(const std::string& path, const std::string& until, bool early) {
    gates_.push_back({path, until, early});
  }
  // Every read of `path` after its first meets the descriptor limit: on a worker, whose table
  // holds a group's handles; or on every thread (`everywhere`).
  void OutOfDescriptorsAfterFirstRead(const std::string& path, bool everywhere) {
    out_of_descriptors_ = path;
    everywhere_ = everywhere;
  }
  // Once `path` is written, `from` is renamed over `to`: a name that comes to mean another file.
  void SwapOnWrite(const std::string& path, const std::string& from, const std::string& to) {
    swap_ = {path, from, to};
  }

  StatusResult GetStatus(const std::string& path, FileSystemRun& run) override {
    std::unique_lock lock(mutex_);
    if (path == out_of_descriptors_ && reads_[path]++ > 0 &&
        (everywhere_ || run.thread() == FileSystemRun::Thread::Worker)) {
      return ErrorFromErrno(EMFILE);
    }
    for (GateRow& gate : gates_) {
      if (gate.path != path || gate.used) continue;
      gate.used = true;
      StatusResult status =
          gate.early ? RealFileSystem().GetStatus(path, run) : StatusResult(FileSystemError{});
      const std::string until = gate.until;
      // Bounded: an order that never comes still ends the run.
      cv_.wait_for(lock, std::chrono::seconds(10), [&] { return written_.count(until) > 0; });
      lock.unlock();
      return gate.early ? std::move(status) : RealFileSystem().GetStatus(path, run);
    }
    lock.unlock();
    return RealFileSystem().GetStatus(path, run);
  }
  std::optional<FileSystemError> SetTimes(const std::string& path, const EntryHandle& handle,
                                          const TimesToSet& times, FileSystemRun& run) override {
    auto error = RealFileSystem().SetTimes(path, handle, times, run);
    std::lock_guard lock(mutex_);
    if (!swap_[0].empty() && path == swap_[0]) {
      EXPECT_EQ(rename(swap_[1].c_str(), swap_[2].c_str()), 0);
      swap_[0].clear();
    }
    written_.insert(path);
    writes.push_back(path.substr(path.find_last_of('/') + 1));
    cv_.notify_all();
    return error;
  }
  StatusResult StatusOfHandle(const EntryHandle& handle, const std::string& entry,
                              FileSystemRun& run) override {
    return RealFileSystem().StatusOfHandle(handle, entry, run);
  }
  HandlePath PathOfHandle(const EntryHandle& handle, const std::string& entry) override {
    return RealFileSystem().PathOfHandle(handle, entry);
  }
  std::vector<std::string> writes;

 private:
  struct GateRow {
    std::string path, until;
    bool early;
    bool used = false;
  };
  std::vector<GateRow> gates_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::set<std::string> written_;
  std::array<std::string, 3> swap_;
  std::string out_of_descriptors_;
  bool everywhere_ = false;
  std::map<std::string, int> reads_;
};

// Three names of one file, a group apart, on three workers: the last one writes first, the
// middle one reads after that write (and is held over to its turn), then the first one takes
// the file over. The file is shifted once, as a run on one thread leaves it.
TEST(ParallelBatch, ThreeNamesOfOneFileEndAsOnOneThread) {
  constexpr std::int64_t kOld = 1000000000;
  for (const bool first_reads_early : {true, false}) {
    SCOPED_TRACE(first_reads_early ? "the first name read before any write"
                                   : "the first name read after the middle one's turn");
    const auto run = [&](unsigned jobs, std::vector<std::string>* writes) {
      TempDir dir;
      const std::string a = dir.MakeFile("a", "", kOld);
      EXPECT_EQ(link(a.c_str(), (dir / "b").c_str()), 0);
      EXPECT_EQ(link(a.c_str(), (dir / "c").c_str()), 0);
      GatedReads fs;
      FilesSeen seen;
      BatchScope scope;
      scope.seen = &seen;
      const ShiftUnlessNone rule;
      TurnTranscript report;
      {
        ParallelBatch batch(rule, BatchPolicy::NameEachFailure, fs, report, jobs, nullptr, nullptr,
                            scope);
        const std::size_t group = std::max<std::size_t>(batch.GroupSize(), 2);
        std::vector<std::string> entries{dir / "a"};
        for (std::size_t i = 1; i < group; ++i) {
          entries.push_back(dir.MakeFile("f" + std::to_string(i), "", kOld));
        }
        entries.push_back(dir / "b");
        for (std::size_t i = 1; i < group; ++i) {
          entries.push_back(dir.MakeFile("g" + std::to_string(i), "", kOld));
        }
        entries.push_back(dir / "c");
        if (jobs > 1) {
          fs.Gate(dir / "b", dir / "c", false);               // b reads c's write
          fs.Gate(dir / "a", dir / "g1", first_reads_early);  // a claims after b's turn
        }
        for (const std::string& entry : entries) batch.Apply(entry);
        batch.Finish();
        EXPECT_EQ(batch.Handled(), entries.size());
      }
      std::vector<std::string> lines;
      for (const std::string& line : report.lines) {
        if (!line.starts_with("changing f") && !line.starts_with("changing g")) {
          lines.push_back(line);
        }
      }
      struct stat st {};
      EXPECT_EQ(stat(a.c_str(), &st), 0);
      lines.push_back("a at " + std::to_string(st.st_mtime));
      if (writes != nullptr) {
        for (const std::string& w : fs.writes) {
          if (!w.starts_with("f") && !w.starts_with("g")) writes->push_back(w);
        }
      }
      return lines;
    };
    const std::vector<std::string> serial = run(1, nullptr);
    EXPECT_EQ(serial.back(), "a at " + std::to_string(kOld + 3600));
    std::vector<std::string> writes;
    const std::vector<std::string> parallel = run(3, &writes);
    EXPECT_EQ(parallel, serial);
    // The order was the one meant: c's write came first.
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front(), "c");
  }
}

// An earlier name read after a later name's write is done again at its turn from the file's
// times before the run. If by then the name has come to mean another file, that file is changed
// from its own times (or not at all), never given the first file's times.
TEST(ParallelBatch, ANameHeldOverToItsTurnThatNowMeansAnotherFile) {
  constexpr std::int64_t kOld = 1000000000, kOther = 900000000;
  TempDir dir;
  const std::string a = dir.MakeFile("a", "", kOld);
  ASSERT_EQ(link(a.c_str(), (dir / "c").c_str()), 0);
  const std::string other = dir.MakeFile("other", "", kOther);
  GatedReads fs;
  FilesSeen seen;
  BatchScope scope;
  scope.seen = &seen;
  const ShiftUnlessNone rule;
  TurnTranscript report;
  {
    ParallelBatch batch(rule, BatchPolicy::NameEachFailure, fs, report, 2, nullptr, nullptr, scope);
    const std::size_t group = std::max<std::size_t>(batch.GroupSize(), 2);
    std::vector<std::string> entries{a};
    for (std::size_t i = 1; i < group; ++i) {
      entries.push_back(dir.MakeFile("f" + std::to_string(i), "", kOld));
    }
    entries.push_back(dir / "c");
    fs.Gate(a, dir / "c", false);  // a reads c's write: held over to its turn
    // Once a's worker has passed it by, the name "a" comes to mean another file.
    fs.SwapOnWrite(dir / "f1", other, a);
    for (const std::string& entry : entries) batch.Apply(entry);
    batch.Finish();
  }
  ASSERT_FALSE(fs.writes.empty());
  ASSERT_EQ(fs.writes.front(), "c");  // the order meant
  struct stat st {};
  ASSERT_EQ(stat((dir / "c").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, kOld + 3600);  // the first file, shifted once (by c)
  ASSERT_EQ(stat(a.c_str(), &st), 0);   // now the other file
  EXPECT_TRUE(st.st_mtime == kOther || st.st_mtime == kOther + 3600)
      << "the other file got " << st.st_mtime;
  // The other file from its own times; c's write on the first file, which "a" can no longer put
  // back, told as a failure of a's; c passed over as a file already had.
  std::vector<std::string> lines;
  for (const std::string& line : report.lines) {
    if (!line.starts_with("changing f")) lines.push_back(line);
  }
  const std::vector<std::string> told{
      "changing a " + std::to_string(kOther) + " -> " + std::to_string(kOther + 3600), "failed a 2",
      "already c"};
  EXPECT_EQ(lines, told);
}

// A later name's write first, then every write through the earlier name fails, the put-back of
// the later one's times too: the file keeps a change the run does not report. On one thread the
// file is never written; here it must at least not be told as untouched.
TEST(ParallelBatch, APutBackThatFailsIsNotPassedOverInSilence) {
  constexpr std::int64_t kOld = 1000000000;
  for (const bool after : {false, true}) {
    SCOPED_TRACE(after ? "read before the later write" : "read after it");
    const auto run = [&](unsigned jobs) {
      TempDir dir;
      const std::string a = dir.MakeFile("a", "", kOld);
      EXPECT_EQ(link(a.c_str(), (dir / "b").c_str()), 0);
      HeldRead fs(jobs > 1 ? a : "", dir / "b", after);
      fs.FailWrite(a, false);
      FilesSeen seen;
      BatchScope scope;
      scope.seen = &seen;
      const ShiftUnlessNone rule;
      TurnTranscript report;
      int written = 0, failures = 0;
      {
        ParallelBatch batch(rule, BatchPolicy::NameEachFailure, fs, report, jobs, nullptr, nullptr,
                            scope);
        const std::size_t group = std::max<std::size_t>(batch.GroupSize(), 2);
        std::vector<std::string> entries{a};
        for (std::size_t i = 1; i < group; ++i) {
          entries.push_back(dir.MakeFile("f" + std::to_string(i), "", kOld));
        }
        entries.push_back(dir / "b");
        for (const std::string& entry : entries) batch.Apply(entry);
        batch.Finish();
        written = batch.Written();
        failures = batch.Failures();
      }
      std::vector<std::string> lines;
      for (const std::string& line : report.lines) {
        if (!line.starts_with("changing f")) lines.push_back(line);
      }
      struct stat st {};
      EXPECT_EQ(stat(a.c_str(), &st), 0);
      lines.push_back("a at " + std::to_string(st.st_mtime));
      lines.push_back("failures " + std::to_string(failures));
      lines.push_back("written " + std::to_string(written));
      return lines;
    };
    const std::vector<std::string> serial = run(1);
    const std::vector<std::string> parallel = run(2);
    // Either the file ends as on one thread, and all is told as there; or the change left on it
    // is told, as a failure more of the earlier name's write.
    const auto from_end = [](const std::vector<std::string>& lines, std::size_t back) {
      return lines[lines.size() - back];
    };
    if (from_end(parallel, 3) == from_end(serial, 3)) {
      EXPECT_EQ(parallel, serial);
    } else {
      const auto count = [&](const std::vector<std::string>& lines) {
        return std::stoi(from_end(lines, 2).substr(9));
      };
      EXPECT_EQ(count(parallel), count(serial) + 1)
          << from_end(parallel, 3) << ", told as untouched";
      const auto told = [](const std::vector<std::string>& lines) {
        return std::count(lines.begin(), lines.end(), "failed a 2");
      };
      EXPECT_EQ(told(parallel), told(serial) + 1);
    }
  }
}

// An earlier name that gets no new time, reaching a file a later name wrote first, must put that
// write back; where its worker meets the descriptor limit doing so, the put-back is left to the
// caller's thread as a read that meets it is, and the end is what a run on one thread leaves.
// Where the caller's thread meets the limit too, the change left on the file is told.
TEST(ParallelBatch, APutBackThatMeetsTheDescriptorLimitOnAWorkerIsDoneAtItsTurn) {
  constexpr std::int64_t kOld = 1000000000;
  bool everywhere = false;
  const auto run = [&](unsigned jobs) {
    TempDir dir;
    const std::string b = dir.MakeFile("b", "", kOld);
    EXPECT_EQ(link(b.c_str(), (dir / "none").c_str()), 0);
    GatedReads fs;
    if (jobs > 1) {
      fs.Gate(dir / "none", b, true);  // read before b is written: put back on the worker
      fs.OutOfDescriptorsAfterFirstRead(dir / "none", everywhere);
    }
    FilesSeen seen;
    BatchScope scope;
    scope.seen = &seen;
    const ShiftUnlessNone rule;
    TurnTranscript report;
    {
      ParallelBatch batch(rule, BatchPolicy::NameEachFailure, fs, report, jobs, nullptr, nullptr,
                          scope);
      const std::size_t group = std::max<std::size_t>(batch.GroupSize(), 2);
      std::vector<std::string> entries{dir / "none"};
      for (std::size_t i = 1; i < group; ++i) {
        entries.push_back(dir.MakeFile("f" + std::to_string(i), "", kOld));
      }
      entries.push_back(b);
      for (const std::string& entry : entries) batch.Apply(entry);
      batch.Finish();
    }
    std::vector<std::string> lines;
    for (const std::string& line : report.lines) {
      if (!line.starts_with("changing f")) lines.push_back(line);
    }
    struct stat st {};
    EXPECT_EQ(stat(b.c_str(), &st), 0);
    lines.push_back("b at " + std::to_string(st.st_mtime));
    return lines;
  };
  const std::vector<std::string> serial = run(1);
  EXPECT_EQ(run(2), serial);
  everywhere = true;
  // Read again at its turn, the read fails; and so does the put-back, told as its own failure.
  const std::vector<std::string> told{"failed none 0", "failed none 2", "already b",
                                      "b at " + std::to_string(kOld + 3600)};
  EXPECT_EQ(run(2), told);
}

}  // namespace
}  // namespace tempalor
