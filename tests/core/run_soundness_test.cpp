// A name means what it names at its turn, the program's own descriptors never fail a file, and
// a time the file system does not keep is no success: for the serial run, the window's
// read-ahead and the parallel run alike, each checked against everything else in the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/batch.h"
#include "core/parallel_batch.h"
#include "core/read_ahead.h"
#include "support/fake_file_system.h"
#include "support/fixed_clock.h"
#include "support/fixture_times.h"
#include "support/folder_facts.h"
#include "support/recording_outlet.h"
#include "support/temp_dir.h"
#include "support/wrapped_file_system.h"

namespace tempalor {
namespace {

using testing::TempDir;

constexpr std::int64_t kOld = testing::kSummerFile;
constexpr std::int64_t kNew = 1300000000;  // 13.03.2011

// Every report as a line.
class Lines final : public BatchReport {
 public:
  // Runs before the write's result is known, so a time that is not kept leaves this line and a
  // "not kept" line after it.
  void Changing(const std::string& entry, const FileStatus&, Timestamp mtime) override {
    Add("changing " + entry + " " + std::to_string(mtime.Seconds()));
  }
  void Skipped(const std::string& entry, FileClass, const FileStatus&) override {
    Add("skipped " + entry);
  }
  void Failed(const std::string& entry, BatchStep step, const FileSystemError& error) override {
    // The step goes in as its number, so a line can be compared as plain text.
    Add("failed " + entry + " " + std::to_string(static_cast<int>(step)) + " " +
        std::to_string(error.system_code));
  }
  void NotKept(const std::string& entry, const FileStatus& old, NewTime wanted,
               NewTime kept) override {
    // Seconds alone, in the order old, wanted, kept. Nanoseconds are checked through the folder
    // facts instead.
    Add("not kept " + entry + " " + std::to_string(old.m_mtime.Seconds()) + " " +
        std::to_string(wanted.mtime.Seconds()) + " " + std::to_string(kept.mtime.Seconds()));
  }
  std::vector<std::string> lines;

 private:
  // Takes no lock, so a batch with several jobs must not make two reports at once.
  void Add(std::string line) { lines.push_back(std::move(line)); }
};

// Only what every report must say: NotKept left as a failed write.
class PlainLines final : public BatchReport {
 public:
  void Changing(const std::string&, const FileStatus&, Timestamp) override {}
  void Skipped(const std::string&, FileClass, const FileStatus&) override {}
  void Failed(const std::string& entry, BatchStep step, const FileSystemError& error) override {
    // Records the failure class, where Lines records the system code: a time not kept comes out as
    // the entry, step 2 and the Generic class.
    lines.push_back(entry + " " + std::to_string(static_cast<int>(step)) + " " +
                    std::to_string(static_cast<int>(error.failure)));
  }
  std::vector<std::string> lines;
};

bool WaitForMTime(const std::string& path, std::int64_t mtime) {
  // A deadline on the steady clock, which a change of the system time does not move. A write that
  // never comes then fails the test after 20 seconds instead of hanging it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (testing::MTimeOf(path) != mtime) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// --- A folder replaced or a folder link re-pointed between two names ------------------------

// A batch fed one name at a time, the way a list that comes slowly feeds it.
class Feed {
 public:
  // Virtual because the test owns either kind of feed through a pointer to Feed.
  virtual ~Feed() = default;
  virtual void Give(const std::string& name) = 0;  // done, or at least handed on
  // Must be called before the counts are read: with the parallel feed, names may still be on their
  // way until then.
  virtual void End() = 0;
  virtual int Failures() const = 0;
  virtual int Written() const = 0;
};

class SerialFeed final : public Feed {
 public:
  SerialFeed(const NewTimeRule& rule, BatchReport& report)
      : batch_(rule, BatchPolicy::NameEachFailure, RealFileSystem(), report) {}
  void Give(const std::string& name) override { batch_.Apply(name); }
  void End() override {}
  int Failures() const override { return batch_.Failures(); }
  int Written() const override { return batch_.Written(); }

 private:
  Batch batch_;
};

class ParallelFeed final : public Feed {
 public:
  ParallelFeed(const NewTimeRule& rule, BatchReport& report, unsigned jobs)
      : batch_(rule, BatchPolicy::NameEachFailure, RealFileSystem(), report, jobs, nullptr) {}
  void Give(const std::string& name) override {
    batch_.Apply(name);
    // The test waits for a and b to be written before it gives c. A name held back until more
    // names arrive would make that wait run out.
    batch_.HandOn();
  }
  void End() override { batch_.Finish(); }
  int Failures() const override { return batch_.Failures(); }
  int Written() const override { return batch_.Written(); }

 private:
  ParallelBatch batch_;
};

TEST(NameAtItsTurn, AFolderReplacedOrALinkRePointedMidRunIsFollowed) {
  const FixedRule rule(NewTime{Timestamp::FromSeconds(kNew), 0});
  // Zero jobs is this test's own sign for the serial batch; 1 and 4 go to the parallel one.
  for (const unsigned jobs : {0u, 1u, 4u}) {
    for (const bool link : {false, true}) {
      SCOPED_TRACE(std::string(link ? "link re-pointed" : "folder replaced") + ", jobs " +
                   std::to_string(jobs));
      TempDir dir;
      // d holds a, b and c; the list names them through d, or through the link cur -> d.
      ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
      for (const char* name : {"d/a", "d/b", "d/c"}) dir.MakeFile(name, "old", kOld);
      if (link) {
        ASSERT_EQ(symlink("d", (dir / "cur").c_str()), 0);
      }
      const std::string folder = dir / (link ? "cur" : "d");

      // Declared before the feed, so it is destroyed after the batch that reports to it.
      Lines report;
      std::unique_ptr<Feed> feed;
      if (jobs == 0) {
        feed = std::make_unique<SerialFeed>(rule, report);
      } else {
        feed = std::make_unique<ParallelFeed>(rule, report, jobs);
      }
      feed->Give(folder + "/a");
      feed->Give(folder + "/b");
      // Both, before the swap: with several jobs b can be written before a.
      ASSERT_TRUE(WaitForMTime(dir / "d/a", kNew));
      // Without this wait the swap could overtake b, and b would then be looked up in the new
      // folder, which holds nothing but c.
      ASSERT_TRUE(WaitForMTime(dir / "d/b", kNew));

      // Swapped the way people do: a new folder moved in, or a new link renamed over the old.
      ASSERT_EQ(mkdir((dir / "next").c_str(), 0755), 0);
      dir.MakeFile("next/c", "new", kOld);
      std::string new_c;
      // The path at which the first c can be found after the swap. A re-pointed link leaves it
      // where it was, while a replaced folder takes it along to d.old.
      std::string old_c = dir / "d/c";
      if (link) {
        ASSERT_EQ(symlink("next", (dir / "cur.new").c_str()), 0);
        // symlink() fails on a name that exists, so the new link is made beside the old one and
        // renamed over it. The rename is one step, and cur names a folder at every moment.
        ASSERT_EQ(rename((dir / "cur.new").c_str(), (dir / "cur").c_str()), 0);
        new_c = dir / "next/c";
      } else {
        // Two renames, because rename() does not replace a folder that still has files in it.
        ASSERT_EQ(rename((dir / "d").c_str(), (dir / "d.old").c_str()), 0);
        ASSERT_EQ(rename((dir / "next").c_str(), (dir / "d").c_str()), 0);
        new_c = dir / "d/c";
        old_c = dir / "d.old/c";
      }
      // Taken after the swap, so that the swap's own moves do not count as changes and what
      // differs later comes from the last name alone.
      const testing::FolderFacts before = testing::ReadFolderFacts(dir.path());
      feed->Give(folder + "/c");
      feed->End();

      // new_c is the one path allowed to differ. The c named earlier, and a and b with the times
      // they already got, must be as they were.
      EXPECT_EQ(testing::CompareFolderFacts(before, testing::ReadFolderFacts(dir.path()), {new_c}),
                std::vector<std::string>{});
      EXPECT_EQ(testing::MTimeOf(new_c), kNew) << "the file the name now names is written";
      EXPECT_EQ(testing::MTimeOf(old_c), kOld) << "the file it named before is left";
      EXPECT_EQ(testing::ReadAll(new_c), "new");
      // a and b from before the swap and the new c after it: a swap costs no name its turn.
      EXPECT_EQ(feed->Written(), 3);
      EXPECT_EQ(feed->Failures(), 0);
    }
  }
}

// The window's run over the read-ahead: its worker opens the names ahead of the writes, each at
// its own turn, so a swap made after one name was opened reaches the names opened after it.
TEST(NameAtItsTurn, TheReadAheadOpensEachNameAtItsOwnTurn) {
  // The same moment as kNew, given as local time: 1300000000 is 07:06:40 UTC on that day, and the
  // request is read one hour ahead of UTC.
  const BatchRequest request{true, true, "13.03.2011", "08:06:40"};
  const FixedClock clock(Timestamp::FromSeconds(testing::kToday));
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "link re-pointed" : "folder replaced");
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
    for (const char* name : {"d/a", "d/b", "d/c"}) dir.MakeFile(name, "old", kOld);
    ASSERT_EQ(mkdir((dir / "next").c_str(), 0755), 0);
    dir.MakeFile("next/c", "new", kOld);
    if (link) {
      ASSERT_EQ(symlink("d", (dir / "cur").c_str()), 0);
    }
    const std::string folder = dir / (link ? "cur" : "d");
    // Both paths are worked out for the state after the swap, although the swap happens later,
    // inside the run.
    const std::string new_c = dir / (link ? "next/c" : "d/c");
    const std::string old_c = dir / (link ? "d/c" : "d.old/c");

    testing::FolderFacts before;  // once the swap is made
    testing::WrappedFileSystem wrapped;
    // Makes the swap in the middle of the run, once b has been read. The new folder holds just c,
    // so from here on the names of a and b lead nowhere, and a write still due to them must reach
    // the file that was opened.
    wrapped.AfterRead(folder + "/b", [&] {
      if (link) {
        EXPECT_EQ(symlink("next", (dir / "cur.new").c_str()), 0);
        EXPECT_EQ(rename((dir / "cur.new").c_str(), (dir / "cur").c_str()), 0);
      } else {
        EXPECT_EQ(rename((dir / "d").c_str(), (dir / "d.old").c_str()), 0);
        EXPECT_EQ(rename((dir / "next").c_str(), (dir / "d").c_str()), 0);
      }
      // The facts must be taken inside the hook: before the run they would lack the swap, and
      // after it they would already hold the new times.
      before = testing::ReadFolderFacts(dir.path());
    });
    const EntryList entries({folder + "/a", folder + "/b", folder + "/c"});
    testing::RecordingOutlet outlet;
    // One worker, so that c is opened after b's read and its swap.
    const BatchOutcome outcome =
        ApplyTimestampsOnWorkers(request, entries, wrapped, outlet, 1, kWindowGroup, clock);
    EXPECT_EQ(outcome, BatchOutcome::Completed);
    EXPECT_EQ(outlet.boxes, std::vector<std::string>{});
    EXPECT_EQ(testing::MTimeOf(new_c), kNew) << "the file the name names at its turn";
    EXPECT_EQ(testing::MTimeOf(old_c), kOld) << "the file it named before is left";
    const std::string old_folder = dir / (link ? "d" : "d.old");
    // a and b are allowed to differ under the folder's later name, since their writes may come
    // after the facts were taken. The old c is not in the set, so a write to it would show up.
    EXPECT_EQ(testing::CompareFolderFacts(before, testing::ReadFolderFacts(dir.path()),
                                          {old_folder + "/a", old_folder + "/b", new_c}),
              std::vector<std::string>{});
    EXPECT_EQ(testing::ReadAll(new_c), "new");
  }
}

// --- The program's own descriptors never fail a file ----------------------------------------

enum class Way { Serial, Window, ReadAhead, Parallel };

// Runs in a child process whose descriptor limit is `limit`: 0 when every file was written
// without a failure, else how many were not (at most 99), 100 and more for a child that died.
int RunUnderLimit(Way way, unsigned jobs, rlim_t limit, const std::vector<std::string>& names) {
  // fork() copies stdio buffers that are not yet flushed, and the child could then print the
  // parent's text a second time.
  std::fflush(nullptr);
  // The limit holds for a whole process, so it is lowered in a child and the test program keeps
  // its own.
  const pid_t child = fork();
  if (child == 0) {
    struct rlimit r {};
    // Read first so that the hard limit is passed back unchanged; the soft limit is the one that
    // is lowered.
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = limit;
    // 99 lies outside the 1 to 98 used for unwritten files, so a limit that could not be set is
    // told apart from a failed run.
    if (setrlimit(RLIMIT_NOFILE, &r) != 0) _exit(99);
    const int count = static_cast<int>(names.size());
    int failures = 0, written = 0;
    const FixedRule rule(NewTime{Timestamp::FromSeconds(kNew), 0});
    const FixedClock clock(Timestamp::FromSeconds(testing::kToday));
    const BatchRequest request{true, true, "13.03.2011", "08:06:40"};
    PlainLines report;
    if (way == Way::Serial) {
      Batch batch(rule, BatchPolicy::NameEachFailure, RealFileSystem(), report);
      for (const std::string& name : names) batch.Apply(name);
      failures = batch.Failures();
      written = batch.Written();
    } else if (way == Way::Window || way == Way::ReadAhead) {
      const EntryList entries(names);
      testing::RecordingOutlet outlet;
      BatchOutcome outcome = BatchOutcome::NotRun;
      if (way == Way::Window) {
        outcome = ApplyTimestamps(request, entries, RealFileSystem(), outlet, clock);
      } else {
        outcome = ApplyTimestampsOnWorkers(request, entries, RealFileSystem(), outlet, 3,
                                           kWindowGroup, clock);
      }
      for (const std::string& box : outlet.boxes) std::fprintf(stderr, "%s\n", box.c_str());
      // These runs return an outcome and no counts, so the entries shown stand for the files
      // written. A run that did not complete counts as none written: with 300 names the exit code
      // is then 98.
      written = outcome == BatchOutcome::Completed ? static_cast<int>(outlet.lines.size()) : 0;
      failures = outlet.boxes.empty() ? 0 : 1;
    } else {
      ParallelBatch batch(rule, BatchPolicy::NameEachFailure, RealFileSystem(), report, jobs,
                          nullptr);
      for (const std::string& name : names) batch.Apply(name);
      batch.Finish();
      failures = batch.Failures();
      written = batch.Written();
    }
    // The parent sees nothing but an exit code, so the failures are printed here to say which file
    // and step it was.
    for (const std::string& line : report.lines) std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    // The lower bound of 1 keeps a failure from passing as success even if every file was written;
    // three unwritten files give 3. _exit leaves at once, without the exit handlers inherited from
    // the parent and without going on into the parent's tests.
    _exit(failures == 0 && written == count ? 0 : std::clamp(count - written, 1, 98));
  }
  int status = 0;
  // Above everything the next line can give, as signal numbers end at 64.
  if (child < 0 || waitpid(child, &status, 0) != child) return 200;
  // A child ended by signal 11 gives 111, clear of the child's own codes, which stop at 99.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(OwnDescriptors, ARunOfAnyKindCompletesUnderALowLimit) {
  // Far more files than either limit allows descriptors, so a run that kept one open for each file
  // could not finish.
  constexpr int kFiles = 300;
  struct Case {
    Way way;
    unsigned jobs;
    const char* name;
  };
  // The jobs count matters to the parallel rows alone. With 64 jobs under a limit of 24 there are
  // more workers than descriptors to go round.
  const Case cases[] = {
      {Way::Serial, 0, "serial"},        {Way::Window, 0, "window"},
      {Way::ReadAhead, 0, "read-ahead"}, {Way::Parallel, 1, "--jobs 1"},
      {Way::Parallel, 4, "--jobs 4"},    {Way::Parallel, 64, "--jobs 64"},
  };
  for (const rlim_t limit : {rlim_t{24}, rlim_t{64}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", ulimit -n " + std::to_string(limit));
      TempDir dir;
      std::vector<std::string> names;
      // In two folders, so that names move between them as well as follow one another.
      ASSERT_EQ(mkdir((dir / "x").c_str(), 0755), 0);
      ASSERT_EQ(mkdir((dir / "y").c_str(), 0755), 0);
      for (int i = 0; i < kFiles; ++i) {
        // Every third name goes to y, which gives the order y/0, x/1, x/2, y/3.
        names.push_back(dir.MakeFile((i % 3 == 0 ? "y/" : "x/") + std::to_string(i), "data", kOld));
      }
      const testing::FolderFacts before = testing::ReadFolderFacts(dir.path());
      EXPECT_EQ(RunUnderLimit(c.way, c.jobs, limit, names), 0);
      // Each named file may change, but the folders x and y are not in the set, so a stray file
      // left in them or a change to the folders themselves is not excused.
      EXPECT_EQ(testing::CompareFolderFacts(before, testing::ReadFolderFacts(dir.path()),
                                            std::set<std::string>(names.begin(), names.end())),
                std::vector<std::string>{});
      int written = 0;
      // Counted from the disk, because the exit code is just the child's own account of the run.
      for (const std::string& name : names) written += testing::MTimeOf(name) == kNew;
      EXPECT_EQ(written, kFiles);
    }
  }
}

// --- Times the file system does not keep ------------------------------------------------------

// A folder on /var/tmp, which here is ext4: the kernel clamps its times silently to
// 1901-12-13 20:45:52 .. 2446-05-10 22:38:55.
class Ext4Dir {
 public:
  Ext4Dir() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array. If it
    // fails, path_ stays empty, which IsExt4 and the destructor both check.
    char name[] = "/var/tmp/tempalor-test-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~Ext4Dir() {
    std::error_code ec;
    // The overload with an error code, since a destructor must not throw.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  bool IsExt4() const {
    struct statfs fs {};
    return !path_.empty() && statfs(path_.c_str(), &fs) == 0 && fs.f_type == 0xEF53;
  }
  const std::string& path() const { return path_; }
  std::string Make(const std::string& name) const {
    const std::string path = path_ + "/" + name;
    testing::WriteAll(path, "data");
    // Access time first, then modification time, as utimensat expects. Both have nanoseconds other
    // than zero, so a put-back that dropped them would be seen in the folder facts.
    const struct timespec times[2] = {{testing::kOtherAccess, 5}, {kOld, 123456789}};
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // string.
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
  }

 private:
  std::string path_;
};

// The signed 32-bit maximum plus three times 2^32, from the two extra epoch bits of ext4:
// 2147483647 + 12884901888. The first time is the plain 32-bit minimum.
constexpr std::int64_t kExt4Last = 15032385535;   // 2446-05-10 22:38:55 UTC
constexpr std::int64_t kExt4First = -2147483648;  // 1901-12-13 20:45:52 UTC

TEST(TimesNotKept, AClampedTimeIsPutBackAndReported) {
  Ext4Dir dir;
  if (!dir.IsExt4()) GTEST_SKIP() << "/var/tmp is not ext4 here";
  struct Case {
    std::int64_t wanted;
    std::int64_t kept;  // what the kernel keeps; the wanted time itself when it is kept
  };
  const Case cases[] = {
      {kExt4Last + 86400, kExt4Last},                     // --shift +3652425d lands past the end
      {kOld - std::int64_t{100000} * 86400, kExt4First},  // --shift -100000d before the start
      {4102444800, 4102444800},                           // 2100: read back, and kept
      {-1000000000, -1000000000},                         // 1938: read back, and kept
  };
  for (const Case& c : cases) {
    for (const unsigned jobs : {0u, 2u}) {
      SCOPED_TRACE(std::to_string(c.wanted) + ", jobs " + std::to_string(jobs));
      // Made again on each pass, since a pass whose time was kept leaves the files at that time
      // and the next one must start from kOld.
      const std::string a = dir.Make("a"), b = dir.Make("b");
      const testing::FolderFacts before = testing::ReadFolderFacts(dir.path());
      const FixedRule rule(NewTime{Timestamp::FromSeconds(c.wanted), 7});
      Lines report;
      int failures = 0, written = 0;
      if (jobs == 0) {
        Batch batch(rule, BatchPolicy::NameEachFailure, RealFileSystem(), report);
        batch.Apply(a);
        batch.Apply(b);
        failures = batch.Failures();
        written = batch.Written();
      } else {
        ParallelBatch batch(rule, BatchPolicy::NameEachFailure, RealFileSystem(), report, jobs,
                            nullptr);
        batch.Apply(a);
        batch.Apply(b);
        batch.Finish();
        failures = batch.Failures();
        written = batch.Written();
      }
      const bool kept = c.kept == c.wanted;
      // One fixed order, a before b, for two jobs as well: the parallel batch must report in the
      // order of the names. For the first case a gives "changing" with 15032471935, then "not
      // kept" with kOld, 15032471935 and 15032385535.
      std::vector<std::string> expected;
      for (const std::string& name : {a, b}) {
        expected.push_back("changing " + name + " " + std::to_string(c.wanted));
        if (!kept) {
          expected.push_back("not kept " + name + " " + std::to_string(kOld) + " " +
                             std::to_string(c.wanted) + " " + std::to_string(c.kept));
        }
      }
      EXPECT_EQ(report.lines, expected);
      // A time not kept counts as a failure and not as a write, although the file system accepted
      // the call.
      EXPECT_EQ(failures, kept ? 0 : 2);
      EXPECT_EQ(written, kept ? 2 : 0);
      // Put back to the nanosecond; nothing else in the folder moved.
      const std::set<std::string> changed =
          kept ? std::set<std::string>{a, b} : std::set<std::string>{};
      // With an empty set even a and b must match their earlier facts, so a put-back that restored
      // the seconds alone would fail here.
      EXPECT_EQ(testing::CompareFolderFacts(before, testing::ReadFolderFacts(dir.path()), changed),
                std::vector<std::string>{});
      for (const std::string& name : {a, b}) {
        EXPECT_EQ(testing::MTimeOf(name), kept ? c.wanted : kOld) << name;
      }
    }
  }
}

TEST(TimesNotKept, TheWindowsRunEndsAtTheFirstTimeNotKept) {
  Ext4Dir dir;
  if (!dir.IsExt4()) GTEST_SKIP() << "/var/tmp is not ext4 here";
  const std::string a = dir.Make("a"), b = dir.Make("b");
  const testing::FolderFacts before = testing::ReadFolderFacts(dir.path());
  const FixedRule rule(NewTime{Timestamp::FromSeconds(kExt4Last + 1000), 0});
  PlainLines report;  // NotKept as every report has it: a failed write
  Batch batch(rule, BatchPolicy::StopAtFirstFailure, RealFileSystem(), report);
  EXPECT_FALSE(batch.Apply(a));
  // The batch has already ended, so b is refused. The single report line and the unchanged folder
  // below show that it was not tried.
  EXPECT_FALSE(batch.Apply(b));
  EXPECT_EQ(report.lines, std::vector<std::string>{
                              a + " 2 " + std::to_string(static_cast<int>(FailureClass::Generic))});
  EXPECT_EQ(batch.Written(), 0);
  EXPECT_EQ(testing::CompareFolderFacts(before, testing::ReadFolderFacts(dir.path()), {}),
            std::vector<std::string>{});
}

TEST(TimesNotKept, OnlyATimeOutsideTheSureYearsIsReadBack) {
  FileStatus old;
  old.m_btime = old.m_atime = old.m_mtime = Timestamp::FromSeconds(kOld);
  // Nanoseconds other than zero, so that the check of the put-back can tell a full restore from
  // one of whole seconds.
  old.m_mtime_ns = 42;
  struct Case {
    std::int64_t first, last;  // what the fake keeps
    std::int64_t wanted;
    bool read_back;
    bool kept;
  };
  // 4354819199 is the last second of 2107 in UTC. In the row that wants kNew the fake's range ends
  // before that time, yet the write counts as kept: without a second read the batch cannot know.
  // The last two rows sit just outside the sure range, one second before its start and at its end,
  // which is itself not part of it.
  const Case cases[] = {
      // FAT's years: 2200 is stored as 2107.
      {kSurelyKeptFrom, 4354819199, 7258118400, true, false},
      {kSurelyKeptFrom, 4354819199, 4102444800, true, true},  // 2100: kept
      // Within 1980..2037 nothing is read back, whatever the file system did.
      {0, 1000000000, kNew, false, true},
      {kSurelyKeptFrom, 4354819199, kSurelyKeptFrom - 1, true, true},  // 1.1.1980: read back
      {kSurelyKeptFrom, 4354819199, kSurelyKeptUntil, true, true},     // 31.12.2037 too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    testing::FakeFileSystem fs;
    fs.Add("/f", old);
    fs.KeepOnly(c.first, c.last);
    const FixedRule rule(NewTime{Timestamp::FromSeconds(c.wanted), 0});
    Lines report;
    Batch batch(rule, BatchPolicy::NameEachFailure, fs, report);
    batch.Apply("/f");
    // The first read gets the old status, which every write needs; the second is the check of what
    // was kept.
    EXPECT_EQ(fs.reads.size(), c.read_back ? 2u : 1u);
    EXPECT_EQ(batch.Written(), c.kept ? 1 : 0);
    EXPECT_EQ(batch.Failures(), c.kept ? 0 : 1);
    if (!c.kept) {
      // The new time, then the put-back, which is why the put-back is at index 1 below.
      ASSERT_EQ(fs.writes.size(), 2u);
      // Put back: the old modification time alone, to the nanosecond.
      const TimesToSet& back = fs.written_times[1];
      ASSERT_TRUE(back.modified);
      EXPECT_EQ(*back.modified, (NewTime{Timestamp::FromSeconds(kOld), 42}));
      EXPECT_FALSE(back.accessed);
      EXPECT_FALSE(back.created);
      EXPECT_EQ(fs.StatusOf("/f").m_mtime.Seconds(), kOld);
      EXPECT_EQ(report.lines.back(), "not kept /f " + std::to_string(kOld) + " " +
                                         std::to_string(c.wanted) + " " + std::to_string(c.last));
    } else {
      // A time that was kept, or not checked, must not be followed by a second write.
      EXPECT_EQ(fs.writes.size(), 1u);
    }
  }
}

// --- How many threads by default -------------------------------------------------------------

TEST(Defaults, CountTheCpusThisProcessMayRunOn) {
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  std::vector<int> cpus;
  // The CPUs a process may use need not be numbered from 0 or without gaps, so their numbers are
  // collected and the child picks from these.
  for (int i = 0; i < CPU_SETSIZE; ++i) {
    if (CPU_ISSET(i, &mine)) cpus.push_back(i);
  }
  struct Case {
    std::size_t cpus;
    unsigned jobs, threads;
  };
  // Up to two CPUs both defaults follow the count. Three give 3 jobs but 2 read-ahead threads, and
  // ten give 8 and 4.
  for (const Case c : {Case{1, 1, 1}, Case{2, 2, 2}, Case{3, 3, 2}, Case{10, 8, 4}}) {
    // A process cannot be given more CPUs than the machine lets it have: where four are allowed,
    // the row for ten is passed over.
    if (c.cpus > cpus.size()) continue;
    SCOPED_TRACE(c.cpus);
    std::fflush(nullptr);
    // The narrowed affinity ends with the child, so the tests that follow still run on all of this
    // process's CPUs.
    const pid_t child = fork();
    if (child == 0) {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (std::size_t i = 0; i < c.cpus; ++i) CPU_SET(cpus[i], &some);
      if (sched_setaffinity(0, sizeof some, &some) != 0) _exit(3);
      // Each check has its own bit, so the exit code tells which of the two defaults was wrong.
      _exit((ParallelBatch::DefaultJobs() == c.jobs ? 0 : 1) |
            (WindowWorkers() == c.threads ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status, so this has to hold before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: jobs, 2: read-ahead threads, 3: no affinity set";
  }
}

}  // namespace
}  // namespace tempalor
