// Which of a file's times a run sets, over a file system that can set a creation time (as
// Windows can) and one that silently keeps none (as Wine does).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/batch.h"
#include "core/files_seen.h"
#include "support/fake_file_system.h"
#include "support/fake_zone.h"

namespace tempalor {
namespace {

using testing::FakeFileSystem;

// Three different seconds, and different nanoseconds below, make it visible if one time is
// computed from or written over another.
constexpr std::int64_t kModified = 1060000000;
constexpr std::int64_t kAccessed = 1070000000;
constexpr std::int64_t kCreated = 1050000000;

FileStatus AFile() {
  FileStatus s;
  s.m_mtime = Timestamp::FromSeconds(kModified);
  s.m_mtime_ns = 11;
  s.m_atime = Timestamp::FromSeconds(kAccessed);
  s.m_atime_ns = 22;
  s.m_btime = Timestamp::FromSeconds(kCreated);
  s.m_btime_ns = 33;
  s.m_btime_reported = true;
  // Device and inode together tell whether two names lead to the same file; a test that needs a
  // different file changes the inode.
  s.m_device = 1;
  s.m_inode = 5;
  return s;
}

// Keeps what the batch reports for the tests to check. For a time that was not kept it stores the
// kinds in a list, but the wanted and kept values of the last report alone.
class Recorder final : public BatchReport {
 public:
  void Changing(const std::string&, const FileStatus&, Timestamp) override {}
  void ChangingTimes(const std::string&, const FileStatus&, const TimesToSet& times) override {
    changing.push_back(times);
  }
  void Skipped(const std::string&, FileClass, const FileStatus&) override {}
  void Failed(const std::string&, BatchStep step, const FileSystemError&) override {
    failed.push_back(step);
  }
  void NotKeptTime(const std::string&, const FileStatus&, TimeKind kind, NewTime wanted,
                   NewTime kept) override {
    not_kept.push_back(kind);
    wanted_ = wanted;
    kept_ = kept;
  }
  void AlreadyDone(const std::string& entry, const FileStatus&) override { again.push_back(entry); }
  std::vector<TimesToSet> changing;
  std::vector<BatchStep> failed;
  std::vector<TimeKind> not_kept;
  std::vector<std::string> again;
  NewTime wanted_, kept_;
};

class BatchTimes : public ::testing::Test {
 protected:
  void Run(const TimeSelection& times, const std::vector<std::string>& entries) {
    // Moves the chosen times one hour forward, each from its own old value.
    const ShiftRule rule(TimeShift{.seconds = 3600}, zone);
    Batch batch(rule, BatchPolicy::NameEachFailure, fs, report);
    BatchScope scope;
    scope.times = times;
    // The record of files already handled belongs to the fixture, so it outlives the batch built
    // here.
    scope.seen = &seen;
    // Set before the first Apply, so that the selection and the record cover all entries.
    batch.SetScope(scope);
    for (const std::string& entry : entries) batch.Apply(entry);
    written = batch.Written();
    failures = batch.Failures();
  }
  const testing::FakeZone zone{3600};
  FakeFileSystem fs;
  Recorder report;
  FilesSeen seen;
  int written = 0;
  int failures = 0;
};

// Modified goes from 1060000000 to 1060003600 and created from 1050000000 to 1050003600, with
// their nanoseconds 11 and 33 carried over. Accessed stays unset in the request, not filled with
// its old value, and so the file keeps it.
TEST_F(BatchTimes, CreatedAndModifiedMoveEachFromItsOwnAndAccessedIsNotGiven) {
  fs.Add("a", AFile());
  Run({.modified = true, .accessed = false, .created = true}, {"a"});
  EXPECT_EQ(written, 1);
  ASSERT_EQ(fs.written_times.size(), 1u);
  const TimesToSet& set = fs.written_times[0];
  EXPECT_FALSE(set.accessed) << "a time not chosen is not written at all";
  ASSERT_TRUE(set.modified && set.created);
  EXPECT_EQ(*set.modified, (NewTime{Timestamp::FromSeconds(kModified + 3600), 11}));
  EXPECT_EQ(*set.created, (NewTime{Timestamp::FromSeconds(kCreated + 3600), 33}));
  const FileStatus after = fs.StatusOf("a");
  EXPECT_EQ(after.m_atime.Seconds(), kAccessed);
  EXPECT_EQ(after.m_atime_ns, 22);
  EXPECT_TRUE(report.not_kept.empty());
}

// The batch finds the loss by comparing what the file has after the write: 1050003600 was wanted
// and 1050000000 is still there. The file then counts as a failure, not as written, and the
// modified and accessed times that did change are taken back.
TEST_F(BatchTimes, ACreationTimeNotKeptIsNamedAndEveryTimeWrittenIsPutBack) {
  fs.Add("a", AFile());
  fs.DropCreationTimes();
  Run({.modified = true, .accessed = true, .created = true}, {"a"});
  EXPECT_EQ(written, 0);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(report.not_kept, std::vector<TimeKind>{TimeKind::Created});
  EXPECT_EQ(report.wanted_.mtime.Seconds(), kCreated + 3600);
  EXPECT_EQ(report.kept_.mtime.Seconds(), kCreated);
  // The write, then the old times back: the file is as it was, to the nanosecond.
  ASSERT_EQ(fs.written_times.size(), 2u);
  // The second write restores all three times with their old nanoseconds, including the creation
  // time that had never moved.
  const TimesToSet& back = fs.written_times[1];
  ASSERT_TRUE(back.modified && back.accessed && back.created);
  EXPECT_EQ(*back.modified, (NewTime{Timestamp::FromSeconds(kModified), 11}));
  EXPECT_EQ(*back.accessed, (NewTime{Timestamp::FromSeconds(kAccessed), 22}));
  const FileStatus after = fs.StatusOf("a");
  EXPECT_EQ(after.m_mtime.Seconds(), kModified);
  EXPECT_EQ(after.m_mtime_ns, 11);
  EXPECT_EQ(after.m_atime.Seconds(), kAccessed);
}

TEST_F(BatchTimes, ACreationTimeKeptWithinTwoSecondsIsKept) {
  fs.Add("a", AFile());
  // A file system that keeps times to two seconds, and no part of one.
  fs.KeepOnly(kCreated + 3600 - 2, kCreated + 3600 - 2);
  // 1050003600 is wanted and 1050003598 comes back. Two whole seconds of difference pass as the
  // file system's own rounding, while the 3600 in the test above do not.
  Run({.modified = false, .accessed = false, .created = true}, {"a"});
  EXPECT_EQ(written, 1);
  EXPECT_TRUE(report.not_kept.empty());
}

// The link has the same device and inode as "a", so it is reported as already done, and so is the
// repeated "a". Without that the shift would add up, to two hours after the link or three after
// the repeat if the names shared their data. An empty selection still moves the modified time.
TEST_F(BatchTimes, OneFileReachedByTwoNamesHasOneTurn) {
  fs.Add("a", AFile());
  fs.Add("hard link of a", AFile());
  FileStatus other = AFile();
  other.m_inode = 6;
  fs.Add("b", other);
  Run({}, {"a", "b", "hard link of a", "a"});
  EXPECT_EQ(written, 2);
  EXPECT_EQ(report.again, (std::vector<std::string>{"hard link of a", "a"}));
  EXPECT_EQ(fs.StatusOf("a").m_mtime.Seconds(), kModified + 3600);
}

}  // namespace
}  // namespace tempalor
