// The window's run on workers: it shows, writes and skips exactly what a run on one thread does,
// and a failed write still ends it with nothing after it written.
#include "core/read_ahead.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/batch.h"
#include "support/fake_file_system.h"
#include "support/fixed_clock.h"
#ifndef _WIN32
#include "support/folder_facts.h"
#include "support/kind_list.h"
#endif
#include "support/recording_outlet.h"
#include "support/temp_dir.h"
#include "support/wrapped_file_system.h"

namespace tempalor {
namespace {

using testing::RecordingOutlet;
using testing::TempDir;

constexpr std::int64_t kOld = testing::kSummerFile;
const FixedClock kClock(Timestamp::FromSeconds(testing::kToday));
const BatchRequest kNewDate{true, false, "05.03.2003", ""};

// Files "e<i>", all at one old time.
std::vector<std::string> MakeFiles(const TempDir& dir, std::size_t count) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < count; ++i)
    files.push_back(dir.MakeFile("e" + std::to_string(i), "data", kOld));
  return files;
}

std::vector<std::string> WithoutFolder(std::vector<std::string> lines, const std::string& folder) {
  for (std::string& line : lines) {
    for (std::size_t at; (at = line.find(folder)) != std::string::npos;)
      line.erase(at, folder.size());
  }
  return lines;
}

// The Linux side's lists have links, folders and read-only files of every kind.
#ifndef _WIN32
// Everything at one old time.
EntryList MakeList(const TempDir& dir, const std::string& kinds) {
  return EntryList(testing::MakeKindList(dir, kinds, kOld));
}

TEST(ReadAhead, ShowsWritesAndSkipsWhatASerialRunDoes) {
  struct Case {
    std::string kinds;
    unsigned threads;
    std::size_t group;
  };
  const Case cases[] = {
      {"f", 1, 1},
      {"ffffffffffffffffffff", 3, 1},  // a group an entry: every write hands the turn on
      {"ffffffffffffffffffff", 7, 4},  // more workers than groups
      {"frdmflf2fmmdrff", 2, 3},       // each kind of skip, a link and a duplicate
      {"f2f2f2f2f2f2", 3, 1},          // each second name in another group than its first
      {"mmmmm", 4, 2},                 // nothing readable
      {std::string(300, 'f') + "rd" + std::string(300, 'f'), 6, 128},
  };
  for (const auto& [c, wrapped] : [&] {
         std::vector<std::pair<Case, bool>> all;
         for (const Case& c : cases) all.insert(all.end(), {{c, false}, {c, true}});
         return all;
       }()) {
    SCOPED_TRACE(c.kinds.substr(0, 20) + ", threads " + std::to_string(c.threads) + ", group " +
                 std::to_string(c.group) + (wrapped ? ", wrapped" : ""));
    testing::WrappedFileSystem wrapper;
    FileSystem& inner = wrapped ? static_cast<FileSystem&>(wrapper) : RealFileSystem();
    TempDir serial_dir, ahead_dir;
    const auto serial_entries = MakeList(serial_dir, c.kinds);
    const auto ahead_entries = MakeList(ahead_dir, c.kinds);
    RecordingOutlet serial_outlet, ahead_outlet;
    const BatchOutcome serial =
        ApplyTimestamps(kNewDate, serial_entries, RealFileSystem(), serial_outlet, kClock);
    BatchOutcome ahead = BatchOutcome::NotRun;
    ahead = ApplyTimestampsOnWorkers(kNewDate, ahead_entries, inner, ahead_outlet, c.threads,
                                     c.group, kClock);
    EXPECT_EQ(ahead, serial);
    EXPECT_EQ(WithoutFolder(ahead_outlet.lines, ahead_dir.path()),
              WithoutFolder(serial_outlet.lines, serial_dir.path()));
    EXPECT_EQ(ahead_outlet.boxes, serial_outlet.boxes);
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
      const std::string name = "/e" + std::to_string(i);
      struct stat a {
      }, s{};
      // A link by its target: its own time is when the test made it.
      const bool have_a = stat((ahead_dir.path() + name).c_str(), &a) == 0;
      const bool have_s = stat((serial_dir.path() + name).c_str(), &s) == 0;
      ASSERT_EQ(have_a, have_s) << name;
      if (have_a) {
        EXPECT_EQ(a.st_mtime, s.st_mtime) << name;
      }
    }
    // The runs wrote at all.
    if (c.kinds[0] == 'f') {
      EXPECT_NE(testing::MTimeOf(ahead_dir / "e0"), kOld);
    }
  }
}

TEST(ReadAhead, AFailedWriteEndsTheRunAndNothingAfterItIsWritten) {
  constexpr std::size_t kCount = 200;
  for (const std::size_t failing : {std::size_t{0}, std::size_t{57}, kCount - 1}) {
    for (const std::size_t group : {std::size_t{1}, std::size_t{16}, std::size_t{128}}) {
      SCOPED_TRACE("failing " + std::to_string(failing) + ", group " + std::to_string(group));
      TempDir dir;
      const auto entries = MakeList(dir, std::string(kCount, 'f'));
      const testing::FolderFacts before = testing::ReadFolderFacts(dir.path());
      testing::WrappedFileSystem inner;
      inner.FailWrite(entries[failing], EIO);
      RecordingOutlet outlet;
      constexpr unsigned kWorkers = 4;
      const BatchOutcome outcome =
          ApplyTimestampsOnWorkers(kNewDate, entries, inner, outlet, kWorkers, group, kClock);
      EXPECT_EQ(outcome, BatchOutcome::Failed);
      ASSERT_EQ(outlet.boxes.size(), 1u);
      EXPECT_EQ(outlet.boxes[0], ComposeFailureText(FailureClass::HardIO));
      // The failing entry was shown, as it is in a serial run, and none after it.
      EXPECT_EQ(outlet.lines.size(), failing + 1);
      const std::set<std::string> written(entries.begin(),
                                          entries.begin() + static_cast<std::ptrdiff_t>(failing));
      EXPECT_EQ(testing::CompareFolderFacts(before, testing::ReadFolderFacts(dir.path()), written),
                std::vector<std::string>{});
      for (const std::string& entry : written) EXPECT_NE(testing::MTimeOf(entry), kOld) << entry;
      // Reading ahead stays within its bound past the failure: the groups in flight.
      const std::set<std::string> read(inner.reads.begin(), inner.reads.end());
      EXPECT_LE(read.size(), std::min(kCount, (failing / group + kWorkers + 2) * group));
    }
  }
}

#endif

// A box is modal: while the failure's box is open, nothing of the run goes on behind it.
TEST(ReadAhead, TheFailuresBoxShowsOnlyOnceEveryWorkerHasStopped) {
  TempDir dir;
  const EntryList entries(MakeFiles(dir, 231));
  testing::WrappedFileSystem inner;
  inner.FailWrite(entries[30], EIO);
  // Slow reads: workers not stopped would still be reading while the box is open.
  inner.DelayReads(std::chrono::microseconds(200));
  class SlowBox final : public BatchOutlet {
   public:
    explicit SlowBox(const testing::WrappedFileSystem& fs) : fs_(fs) {}
    void ShowEntry(std::string_view, FileClass, const FileStatus&) override {}
    void ShowError(const std::string&) override {
      const std::size_t before = fs_.reads.size();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      read_while_open += fs_.reads.size() - before;
      ++boxes;
    }
    std::size_t read_while_open = 0;
    int boxes = 0;

   private:
    const testing::WrappedFileSystem& fs_;
  } outlet(inner);
  EXPECT_EQ(ApplyTimestampsOnWorkers(kNewDate, entries, inner, outlet, 4, 4, kClock),
            BatchOutcome::Failed);
  EXPECT_EQ(outlet.boxes, 1);
  EXPECT_EQ(outlet.read_while_open, 0u);
}

// A status a worker could not read (out of descriptors there, say) is no failure of the entry's:
// the caller's thread reads and writes it, and the rest of its group, as a run on one thread does,
// up to a failed write of its own or a worker's after it.
TEST(ReadAhead, AReadThatFailedOnAWorkerIsTheEntrysOwnOnlyWhenItFailsAtItsTurnToo) {
  constexpr std::size_t kNoFailure = 99;
  struct Case {
    int error;
    std::size_t read_fails;
    std::size_t write_fails;
  };
  const Case cases[] = {
      {EMFILE, 1, kNoFailure}, {ENFILE, 1, kNoFailure},
      {EMFILE, 0, 1},           // the caller's thread's own write fails: nothing after it
      {EMFILE, 2, 5},           // a worker's write after the caller's thread had the turn
      {ENFILE, 5, kNoFailure},  // the group's last entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.error) + ", read " + std::to_string(c.read_fails) + ", write " +
                 std::to_string(c.write_fails));
    TempDir serial_dir, ahead_dir;
    const EntryList serial_entries(MakeFiles(serial_dir, 8));
    const EntryList ahead_entries(MakeFiles(ahead_dir, 8));
    testing::WrappedFileSystem serial_fs, ahead_fs;
    serial_fs.FailWorkerRead(serial_entries[c.read_fails], c.error);
    ahead_fs.FailWorkerRead(ahead_entries[c.read_fails], c.error);
    if (c.write_fails != kNoFailure) {
      serial_fs.FailWrite(serial_entries[c.write_fails], EIO);
      ahead_fs.FailWrite(ahead_entries[c.write_fails], EIO);
    }
    RecordingOutlet serial_outlet, ahead_outlet;
    const BatchOutcome serial =
        ApplyTimestamps(kNewDate, serial_entries, serial_fs, serial_outlet, kClock);
    EXPECT_EQ(serial, c.write_fails == kNoFailure ? BatchOutcome::Completed : BatchOutcome::Failed);
    // Groups of three over two workers: the failing read is in the first two.
    EXPECT_EQ(
        ApplyTimestampsOnWorkers(kNewDate, ahead_entries, ahead_fs, ahead_outlet, 2, 3, kClock),
        serial);
    EXPECT_EQ(serial_outlet.lines.size(), std::min<std::size_t>(c.write_fails + 1, 8));
    EXPECT_EQ(WithoutFolder(ahead_outlet.lines, ahead_dir.path()),
              WithoutFolder(serial_outlet.lines, serial_dir.path()));
    EXPECT_EQ(ahead_outlet.boxes, serial_outlet.boxes);
    for (std::size_t i = 0; i < ahead_entries.size(); ++i) {
      EXPECT_EQ(testing::MTimeOf(ahead_entries[i]), testing::MTimeOf(serial_entries[i])) << i;
      EXPECT_EQ(testing::MTimeOf(ahead_entries[i]) != kOld, i < c.write_fails) << i;
    }
  }
}

// A time the file system did not keep: the file's old times are put back before its box opens,
// on one thread and on workers alike, so that nothing looks at the file while it holds that time.
TEST(ReadAhead, ATimeNotKeptIsPutBackBeforeItsBoxOnEveryRun) {
  // Before the years every file system keeps, so read back.
  const BatchRequest far_date{true, false, "01.01.1980", ""};
  struct Run {
    std::vector<std::size_t> writes_at_box;
    std::vector<std::int64_t> mtime_at_box;
    std::vector<std::string> boxes;
  };
  const auto run = [&](unsigned workers) {
    testing::FakeFileSystem fs;
    FileStatus status;
    status.m_btime = status.m_mtime = status.m_atime = Timestamp::FromSeconds(kOld);
    for (const char* name : {"/d/a", "/d/b"}) fs.Add(name, status);
    fs.KeepOnly(kSurelyKeptFrom, kSurelyKeptUntil);
    class Outlet final : public BatchOutlet {
     public:
      Outlet(const testing::FakeFileSystem& fs, Run& run) : fs_(fs), run_(run) {}
      void ShowEntry(std::string_view, FileClass, const FileStatus&) override {}
      void ShowError(const std::string& text) override {
        run_.writes_at_box.push_back(fs_.writes.size());
        run_.mtime_at_box.push_back(fs_.StatusOf("/d/a").m_mtime.Seconds());
        run_.boxes.push_back(text);
      }

     private:
      const testing::FakeFileSystem& fs_;
      Run& run_;
    };
    Run r;
    Outlet outlet(fs, r);
    const EntryList entries({"/d/a", "/d/b"});
    const BatchOutcome outcome =
        workers == 0 ? ApplyTimestamps(far_date, entries, fs, outlet, kClock)
                     : ApplyTimestampsOnWorkers(far_date, entries, fs, outlet, workers, 1, kClock);
    EXPECT_EQ(outcome, BatchOutcome::Failed);
    EXPECT_EQ(fs.StatusOf("/d/a").m_mtime.Seconds(), kOld);
    EXPECT_EQ(fs.StatusOf("/d/b").m_mtime.Seconds(), kOld);
    return r;
  };
  const Run serial = run(0);
  // The write, then the put-back, then the one box.
  ASSERT_EQ(serial.writes_at_box, std::vector<std::size_t>{2});
  EXPECT_EQ(serial.mtime_at_box, std::vector<std::int64_t>{kOld});
  const Run ahead = run(2);
  EXPECT_EQ(ahead.boxes, serial.boxes);
  EXPECT_EQ(ahead.writes_at_box, serial.writes_at_box);
  EXPECT_EQ(ahead.mtime_at_box, serial.mtime_at_box);
}

}  // namespace
}  // namespace tempalor
