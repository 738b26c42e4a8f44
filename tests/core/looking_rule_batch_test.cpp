// A rule that looks for each file's time: the batch reports where each was found, counts the
// files none was found for, and leaves the access time of every file it may have read as it
// was, on one thread and on several, written or not.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/batch.h"
#include "core/parallel_batch.h"
#include "support/fake_file_system.h"

namespace tempalor {
namespace {

// Finds a time for names that begin with "t", "reading" each file on the way: the fake file
// system's access time moves by a day, as where the system does not keep a read from moving it.
class ReadingRule final : public NewTimeRule {
 public:
  explicit ReadingRule(testing::FakeFileSystem& fs) : fs_(fs) {}
  NewTime Compose(const std::string&, const FileStatus&) const override { return {}; }
  bool Looks() const override { return true; }
  bool MayRead() const override { return true; }
  std::string_view NoTimeText() const override { return "keine Zeit gefunden (--test)"; }
  FoundTimes Find(const std::string& entry, std::string_view, const FileStatus& old,
                  const EntryHandle&) const override {
    {
      const std::lock_guard lock(mutex_);
      FileStatus moved = fs_.StatusOf(entry);
      moved.m_atime = Timestamp::FromSeconds(moved.m_atime.Seconds() + 86400);
      moved.m_atime_ns = 0;
      fs_.Add(entry, moved);
    }
    FoundTimes found;
    if (!entry.starts_with("t")) return found;
    found.found = true;
    found.modified = found.accessed =
        found.created = {Timestamp::FromSeconds(old.m_mtime.Seconds() + 3600), 5};
    found.source = "EXIF";
    return found;
  }

 private:
  testing::FakeFileSystem& fs_;
  mutable std::mutex mutex_;
};

class Lines final : public BatchReport {
 public:
  void Changing(const std::string& entry, const FileStatus&, Timestamp mtime) override {
    lines.push_back("changing " + entry + " " + std::to_string(mtime.Seconds()) + " " +
                    std::string(source_));
    source_ = {};
  }
  void Skipped(const std::string& entry, FileClass, const FileStatus&) override {
    lines.push_back("skipped " + entry);
  }
  void Failed(const std::string& entry, BatchStep step, const FileSystemError&) override {
    lines.push_back("failed " + entry + " " + std::to_string(static_cast<int>(step)));
  }
  void Found(const std::string&, std::string_view source) override { source_ = source; }
  void NoTimeFound(const std::string& entry, std::string_view text) override {
    lines.push_back(entry + ": " + std::string(text));
  }
  std::vector<std::string> lines;

 private:
  std::string_view source_;
};

FileStatus Plain(std::int64_t mtime) {
  FileStatus status;
  status.m_mtime = Timestamp::FromSeconds(mtime);
  status.m_mtime_ns = 1;
  status.m_atime = Timestamp::FromSeconds(1234567890);
  status.m_atime_ns = 987654321;
  status.m_device = 1;
  return status;
}

TEST(LookingRuleBatchTest, SourcesAreNamedFilesWithoutATimeCountedAccessTimesKept) {
  const std::vector<std::string> names = {"t1", "leer", "t2", "nichts", "t3"};
  for (const BatchPolicy policy : {BatchPolicy::NameEachFailure, BatchPolicy::DryRun}) {
    for (const unsigned jobs : {1u, 3u}) {
      SCOPED_TRACE(std::to_string(jobs) + (policy == BatchPolicy::DryRun ? " dry" : " write"));
      testing::FakeFileSystem fs;
      std::int64_t at = 1500000000;
      for (std::size_t i = 0; i < names.size(); ++i) {
        FileStatus status = Plain(at + static_cast<std::int64_t>(i) * 60);
        status.m_inode = i + 1;
        fs.Add(names[i], status);
      }
      const ReadingRule rule(fs);
      Lines report;
      int failures = 0, written = 0;
      if (jobs == 1) {
        Batch batch(rule, policy, fs, report);
        for (const std::string& name : names) batch.Apply(name);
        failures = batch.Failures();
        written = batch.Written();
      } else {
        ParallelBatch batch(rule, policy, fs, report, jobs, nullptr);
        for (const std::string& name : names) batch.Apply(name);
        batch.Finish();
        failures = batch.Failures();
        written = batch.Written();
      }
      EXPECT_EQ(report.lines, (std::vector<std::string>{
                                  "changing t1 1500003600 EXIF",
                                  "leer: keine Zeit gefunden (--test)",
                                  "changing t2 1500003720 EXIF",
                                  "nichts: keine Zeit gefunden (--test)",
                                  "changing t3 1500003840 EXIF",
                              }));
      EXPECT_EQ(failures, 2);
      EXPECT_EQ(written, 3);
      for (std::size_t i = 0; i < names.size(); ++i) {
        const FileStatus now = fs.StatusOf(names[i]);
        // Read by the rule, and put back: written or not.
        EXPECT_EQ(now.m_atime.Seconds(), 1234567890) << names[i];
        EXPECT_EQ(now.m_atime_ns, 987654321) << names[i];
        const bool changed = policy != BatchPolicy::DryRun && names[i].starts_with("t");
        EXPECT_EQ(now.m_mtime.Seconds(),
                  1500000000 + static_cast<std::int64_t>(i) * 60 + (changed ? 3600 : 0))
            << names[i];
      }
    }
  }
}

}  // namespace
}  // namespace tempalor
