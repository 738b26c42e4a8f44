/*
 * Runs PosixFileSystem against real files, folders, links and FIFOs. A status read returns a
 * handle to the file it looked at, and later writes and name queries go through that handle, so
 * they reach the same file even after its path has come to mean another; without a handle the path
 * is used. A FileSystemRun groups many reads and may put off closing their handles, which must
 * change neither the answers nor any descriptor that is not its own. Results are checked with
 * plain system calls, independent of the code under test.
 */
#include "core/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "support/fixture_times.h"
#include "support/folder_facts.h"
#include "support/temp_dir.h"

namespace tempalor {
namespace {

using testing::TempDir;

constexpr std::int64_t kOld = testing::kCreatedFile;
// 05.03.2003 08:00 UTC, which is earlier than kOld: it is the time being written, not the later
// one. Being neither kOld nor the present, it shows that a write took effect.
constexpr std::int64_t kNew = 1046851200;

// Asks the kernel directly instead of GetStatus, so a write is not judged by the code that made
// it. A failed stat is reported as a test failure and gives a zero time.
struct timespec ModificationOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

TEST(EntryHandle, ClosesOnceWhereverItMoves) {
  // Static, so the closer can reach it without a capture. It is reset because a static keeps its
  // value when the test is repeated in one process.
  static int closed = 0;
  closed = 0;
  // Adds the handle's number instead of counting calls, so the sum tells which handles were
  // closed: 10 after the assignment, 11 once handle 1 has gone too. A second close of handle 1
  // would make it 12.
  const auto closer = [](EntryHandle::Native native) { closed += static_cast<int>(native); };
  {
    EntryHandle a(1, closer);
    EntryHandle b(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    EXPECT_TRUE(b.IsOpen());
    EntryHandle c(10, closer);
    c = std::move(b);  // closes what c held
    EXPECT_EQ(closed, 10);
    EXPECT_EQ(c.native(), 1);
  }
  EXPECT_EQ(closed, 11);
}

class RealFiles : public ::testing::Test {
 protected:
  TempDir dir;
  PosixFileSystem fs;
};

TEST_F(RealFiles, StatusAndWriteToTheNanosecondLeavingTheAccessTime) {
  const std::string file = dir.MakeFile("a", "data", kOld);
  testing::SetOddAccessTime(file, 987654321);
  // The first entry is the access time and the second the modification time, as utimensat expects
  // them. Their nanoseconds differ, so a mix-up or a cut to whole seconds would show.
  const struct timespec times[2] = {{kOld, 987654321}, {kOld, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  const StatusResult s = fs.GetStatus(file);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s.handle().IsOpen());
  EXPECT_EQ(s->m_mtime.Seconds(), kOld);
  EXPECT_EQ(s->m_mtime_ns, 123456789);
  EXPECT_EQ(s->m_atime_ns, 987654321);

  EXPECT_EQ(fs.SetModificationTime(file, s.handle(), Timestamp::FromSeconds(kNew), 42),
            std::nullopt);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, kNew);
  EXPECT_EQ(st.st_mtim.tv_nsec, 42);
  EXPECT_EQ(st.st_atim.tv_sec, kOld);
  EXPECT_EQ(st.st_atim.tv_nsec, 987654321);
}

// A rename keeps the file and changes its name. After it the old path leads to the newcomer, while
// the handle still holds the file that was read, so the write must land on "moved" and leave the
// newcomer alone.
TEST_F(RealFiles, TheHandleWritesTheFileThatWasReadWhateverThePathNowNames) {
  const std::string listed = dir.MakeFile("listed", "listed", kOld);
  const std::string moved = dir / "moved";
  const StatusResult s = fs.GetStatus(listed);
  ASSERT_TRUE(s);
  ASSERT_EQ(rename(listed.c_str(), moved.c_str()), 0);
  const std::string newcomer = dir.MakeFile("listed", "newcomer", kOld);

  EXPECT_EQ(fs.SetModificationTime(listed, s.handle(), Timestamp::FromSeconds(kNew)), std::nullopt);
  EXPECT_EQ(ModificationOf(moved).tv_sec, kNew);
  EXPECT_EQ(ModificationOf(newcomer).tv_sec, kOld);
}

TEST_F(RealFiles, WithoutAHandleTheWriteGoesByThePath) {
  const std::string file = dir.MakeFile("a", "data", kOld);
  EXPECT_EQ(fs.SetModificationTime(file, EntryHandle(), Timestamp::FromSeconds(kNew)),
            std::nullopt);
  EXPECT_EQ(ModificationOf(file).tv_sec, kNew);
  // A parent that is a file: a failure even root cannot avoid.
  EXPECT_EQ(fs.SetModificationTime(file + "/child", EntryHandle(), Timestamp::FromSeconds(kNew)),
            (FileSystemError{FailureClass::BadPath, ENOTDIR}));
}

// An invalid timestamp and nanoseconds outside 0 to 999999999 are refused with EINVAL. The
// modification time is read at the end to show that none of the refused calls changed the file.
TEST_F(RealFiles, WhatCannotBeWrittenIsRefused) {
  const std::string file = dir.MakeFile("a", "data", kOld);
  const StatusResult s = fs.GetStatus(file);
  ASSERT_TRUE(s);
  const FileSystemError refused{FailureClass::BadPath, EINVAL};
  EXPECT_EQ(fs.SetModificationTime(file, s.handle(), Timestamp()), refused);
  EXPECT_EQ(fs.SetModificationTime(file, s.handle(), Timestamp::FromSeconds(kNew), -1), refused);
  EXPECT_EQ(fs.SetModificationTime(file, s.handle(), Timestamp::FromSeconds(kNew), 1'000'000'000),
            refused);
  EXPECT_EQ(ModificationOf(file).tv_sec, kOld);
}

// Each time given is set to the nanosecond through the handle; each one not given stays exactly.
TEST_F(RealFiles, SetTimesSetsWhatIsGivenAndLeavesTheRest) {
  const NewTime modified{Timestamp::FromSeconds(kNew), 42};
  // Five seconds after the modification time and with the largest nanosecond value allowed, so the
  // two given times cannot be mistaken for each other.
  const NewTime accessed{Timestamp::FromSeconds(kNew + 5), 999999999};
  struct Case {
    const char* name;
    bool modify, access;
  };
  for (const Case c : {Case{"modified", true, false}, Case{"accessed", false, true},
                       Case{"both", true, true}, Case{"neither", false, false}}) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.MakeFile(c.name, "data", kOld);
    // Here the access time comes first and is one second later than the modification time, so a
    // time that ends up in the wrong slot is noticed even when neither is set.
    const struct timespec old[2] = {{kOld + 1, 987654321}, {kOld, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
    const StatusResult s = fs.GetStatus(file);
    ASSERT_TRUE(s);
    TimesToSet times;
    if (c.modify) times.modified = modified;
    if (c.access) times.accessed = accessed;
    // With neither time given the call still succeeds and changes nothing.
    EXPECT_EQ(fs.SetTimes(file, s.handle(), times, FileSystemRun::Unbatched()), std::nullopt);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, c.modify ? kNew : kOld);
    EXPECT_EQ(st.st_mtim.tv_nsec, c.modify ? 42 : 123456789);
    EXPECT_EQ(st.st_atim.tv_sec, c.access ? kNew + 5 : kOld + 1);
    EXPECT_EQ(st.st_atim.tv_nsec, c.access ? 999999999 : 987654321);
  }
  // Linux lets no one set a creation time: refused, and nothing else is set either.
  const std::string file = dir.MakeFile("created", "data", kOld);
  const StatusResult s = fs.GetStatus(file);
  ASSERT_TRUE(s);
  // A valid modification time goes along with the creation time on purpose: the refusal has to
  // come before anything is written, or the file would be left half changed.
  TimesToSet times;
  times.modified = modified;
  times.created = modified;
  const auto error = fs.SetTimes(file, s.handle(), times, FileSystemRun::Unbatched());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->failure, FailureClass::Generic);
  EXPECT_EQ(ModificationOf(file).tv_sec, kOld);
  // An access time out of range is refused as a modification time is.
  times = {};
  times.accessed = NewTime{Timestamp::FromSeconds(kNew), -1};
  EXPECT_EQ(fs.SetTimes(file, s.handle(), times, FileSystemRun::Unbatched()),
            (FileSystemError{FailureClass::BadPath, EINVAL}));
}

// The name of the file a handle holds: where it is now, never the name it was found by.
TEST_F(RealFiles, PathOfHandleNamesTheFileItself) {
  // The name found through a handle has its links resolved, so the expected one must start from
  // the resolved temporary folder, which may itself be reached through a link.
  const std::string real = std::filesystem::canonical(dir.path()).string();
  // A run that holds handles back reads the link in the fd folder it keeps open.
  for (const bool batched : {false, true}) {
    SCOPED_TRACE(batched ? "through the run's fd folder" : "by the fd's whole path");
    FileSystemRun own;
    FileSystemRun& run = batched ? own : FileSystemRun::Unbatched();
    // A run of its own has the fd folder open; the unbatched one has none and gives a negative
    // number. This proves that the two rounds really take different ways.
    EXPECT_EQ(run.ProcFdFolder() >= 0, batched);
    const std::string here = batched ? "b" : "u";
    ASSERT_EQ(mkdir((dir / here).c_str(), 0755), 0);
    const std::string file = dir.MakeFile(here + "/a");
    ASSERT_EQ(symlink("a", (dir / (here + "/link")).c_str()), 0);
    const StatusResult through_link = fs.GetStatus(dir / (here + "/link"), run);
    ASSERT_TRUE(through_link);
    // The file was looked up as "link", but the handle holds the target, so the answer ends in
    // "/a".
    EXPECT_EQ(fs.PathOfHandle(through_link.handle(), dir / (here + "/link")),
              real + "/" + here + "/a");

    ASSERT_EQ(mkdir((dir / (here + "/sub")).c_str(), 0755), 0);
    ASSERT_EQ(rename(file.c_str(), (dir / (here + "/sub/b")).c_str()), 0);
    EXPECT_EQ(fs.PathOfHandle(through_link.handle(), dir / (here + "/link")),
              real + "/" + here + "/sub/b");

    // Deleted: it has no name, and none that merely reads like one is given.
    ASSERT_EQ(unlink((dir / (here + "/sub/b")).c_str()), 0);
    // Linux shows the link of a deleted file as its old path with " (deleted)" added. That text
    // could also be the real name of another file, so it must not be passed on as a path.
    EXPECT_EQ(fs.PathOfHandle(through_link.handle(), dir / (here + "/link")), std::nullopt);
  }

  // Without a handle: the name made absolute against the working folder, lexically.
  const std::string cwd = std::filesystem::current_path().string();
  // The ".." cancels the "x" before it as text alone; neither folder nor file has to exist.
  EXPECT_EQ(fs.PathOfHandle(EntryHandle(), "x/../y"), cwd + "/y");
  EXPECT_EQ(fs.PathOfHandle(EntryHandle(), "/a/./b//c"), "/a/b/c");
}

// A worker's descriptor numbers mean nothing on another thread: its handle is refused there.
TEST_F(RealFiles, AWorkersHandleIsRefusedOnAnotherThread) {
  if (!WorkersHaveOwnTables()) GTEST_SKIP() << "no descriptor table of its own for a thread here";
  const std::string file = dir.MakeFile("a", "data", kOld);
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<StatusResult> read;
  bool done = false;
  std::thread worker([&] {
    FileSystemRun run(FileSystemRun::Thread::Worker);
    StatusResult status = fs.GetStatus(file, run);
    // The worker publishes its result and then waits under the same mutex until the main thread is
    // done. It has to stay alive that long, because its descriptor table, and with it the handle,
    // would go when the thread ends.
    std::unique_lock lock(mutex);
    read.emplace(std::move(status));
    cv.notify_all();
    cv.wait(lock, [&] { return done; });
    read.reset();  // dropped where it is held
  });
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return read.has_value(); });
  }
  // Read without the mutex: the worker sleeps until "done" is set and does not touch the result
  // before then.
  ASSERT_TRUE(*read);
  const EntryHandle& handle = read->handle();
  EXPECT_FALSE(handle.UsableHere());
  std::optional<FileSystemError> refused;
  // In a debug build the call runs in a child process and must end it, so "refused" stays empty
  // here. With NDEBUG the call runs in this process and returns its error, which is why the checks
  // on the returned values stand under that macro.
  EXPECT_DEBUG_DEATH(refused = fs.SetModificationTime(file, handle, Timestamp::FromSeconds(kNew)),
                     "");
#ifdef NDEBUG
  EXPECT_EQ(refused, ErrorFromErrno(EBADF));
  EXPECT_EQ(fs.PathOfHandle(handle, file), std::nullopt);
  EXPECT_FALSE(fs.StatusOfHandle(handle, file, FileSystemRun::Unbatched()));
#endif
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  cv.notify_all();
  worker.join();
  // The refused write must not fall back to the path either, although the path was passed and
  // names the file correctly.
  EXPECT_EQ(ModificationOf(file).tv_sec, kOld);
}

TEST_F(RealFiles, AFifoIsReadAndWrittenWithoutBeingOpened) {
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // No reader or writer ever comes: an open for either would block here.
  const StatusResult s = fs.GetStatus(fifo);
  ASSERT_TRUE(s);
  // A FIFO is neither a directory nor, with mode 0644, read-only, so it falls through to Plain.
  EXPECT_EQ(ClassifyEntry(fifo, *s), FileClass::Plain);
  EXPECT_EQ(fs.SetModificationTime(fifo, s.handle(), Timestamp::FromSeconds(kNew)), std::nullopt);
  EXPECT_EQ(ModificationOf(fifo).tv_sec, kNew);
}

TEST_F(RealFiles, TheHandleIsClosedWithItsResult) {
  const std::string file = dir.MakeFile("a");
  int fd = -1;
  {
    const StatusResult s = fs.GetStatus(file);
    ASSERT_TRUE(s);
    // Keeps the bare number so that it can be asked about after the handle is gone. The EBADF
    // below relies on nothing opening a descriptor in between, since the kernel would hand out the
    // same number again.
    fd = static_cast<int>(s.handle().native());
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "no child process inherits it";
  }
  errno = 0;
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

// A name's file, by identity, or the error: what a caller can tell apart.
std::string Answer(FileSystem& fs, const std::string& path,
                   FileSystemRun& run = FileSystemRun::Unbatched()) {
  // Device and inode name the file itself, so two paths to one file give the same answer and a
  // replaced file gives a different one. A missing name reads "error 2", ENOENT on Linux.
  const StatusResult s = fs.GetStatus(path, run);
  if (!s) return "error " + std::to_string(s.error().system_code);
  return std::to_string(s->m_device) + ":" + std::to_string(s->m_inode);
}

// Listing the folder opens a descriptor too, which is counted in each call, so the numbers serve
// for comparing two calls and not as an exact count.
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST_F(RealFiles, WithinARunEveryNameFindsWhatItFindsAlone) {
  ASSERT_EQ(mkdir((dir / "a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "b").c_str(), 0755), 0);
  for (const char* name : {"a/1", "a/2", "a/3", "b/1", "b/2"}) dir.MakeFile(name);
  ASSERT_EQ(symlink("a", (dir / "link").c_str()), 0);
  const std::string plain = dir.MakeFile("plain");
  // In a row, moving between folders, through a link, up and out, and names that fail where
  // their folder does, or cannot be opened.
  const std::vector<std::string> names = {dir / "a/1",      dir / "a/2",     dir / "b/1",
                                          dir / "a/3",      dir / "a/3",     dir / "b/2",
                                          dir / "b/1",      dir / "link/2",  dir / "link/1",
                                          dir / "a/..",     dir / "a/.",     dir / "a/",
                                          dir / "a//2",     dir / "a/none",  dir / "none/1",
                                          dir / "none/2",   plain + "/x",    plain + "/y",
                                          dir / "a/1/..",   "relative-none", "/",
                                          dir.path() + "/", dir / "b/2",     dir / "b/2/",
                                          dir / "b/1"};
  // The reference answers are taken before the run starts, each name on its own, so that nothing
  // kept by the run can affect them.
  std::vector<std::string> alone;
  for (const std::string& name : names) alone.push_back(Answer(fs, name));
  const int before = OpenDescriptors();
  {
    // The inner block ends the run before the descriptors are counted again, since it may hold
    // some until then.
    FileSystemRun run;
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(Answer(fs, names[i], run), alone[i]) << names[i];
    }
  }
  EXPECT_EQ(OpenDescriptors(), before) << "the run keeps nothing open";
}

// A folder replaced or a folder link re-pointed between two names of one run: the later name is
// the file it names now, never one in the folder the earlier names were found in.
TEST_F(RealFiles, WithinARunEachNameIsLookedUpAtItsTurn) {
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "link re-pointed" : "folder replaced");
    TempDir here;
    ASSERT_EQ(mkdir((here / "d").c_str(), 0755), 0);
    for (const char* name : {"d/a", "d/b", "d/c"}) here.MakeFile(name);
    if (through_link) {
      ASSERT_EQ(symlink("d", (here / "cur").c_str()), 0);
    }
    const std::string folder = here / (through_link ? "cur" : "d");
    FileSystemRun run;
    // Taken now, because after the swap the path "d/c" may lead to another file.
    const std::string old_c = Answer(fs, here / "d/c");
    EXPECT_EQ(Answer(fs, folder + "/a", run), Answer(fs, here / "d/a"));
    EXPECT_EQ(Answer(fs, folder + "/b", run), Answer(fs, here / "d/b"));
    ASSERT_EQ(mkdir((here / "e").c_str(), 0755), 0);
    here.MakeFile("e/c");
    if (through_link) {
      ASSERT_EQ(symlink("e", (here / "next").c_str()), 0);
      // Renaming over the old link swaps it in one step, so "cur" exists throughout.
      ASSERT_EQ(rename((here / "next").c_str(), (here / "cur").c_str()), 0);
    } else {
      // The old folder lives on as "d.old" with its files in it. A folder kept open from the
      // earlier names would therefore still find the old "c" and give a plausible wrong answer.
      ASSERT_EQ(rename((here / "d").c_str(), (here / "d.old").c_str()), 0);
      ASSERT_EQ(rename((here / "e").c_str(), (here / "d").c_str()), 0);
    }
    const std::string new_c = Answer(fs, folder + "/c", run);
    EXPECT_NE(new_c, old_c);
    EXPECT_EQ(new_c, Answer(fs, folder + "/c"));
    // The new folder holds nothing but "c", so finding "a" would mean that the run had looked in
    // the old one.
    EXPECT_EQ(Answer(fs, folder + "/a", run), "error " + std::to_string(ENOENT));
  }
}

// Each result is dropped at the end of its loop step, while the run may close the handle later.
// The 15 foreign descriptors, one after every tenth file, take numbers in between, so closing a
// whole range of numbers instead of the run's own would hit them.
TEST_F(RealFiles, ARunClosesItsHandlesTogetherAndNothingElse) {
  for (int i = 0; i < 150; ++i) dir.MakeFile("f" + std::to_string(i));
  const int before = OpenDescriptors();
  std::vector<int> others;
  {
    FileSystemRun run;
    for (int i = 0; i < 150; ++i) {
      const StatusResult s = fs.GetStatus(dir / ("f" + std::to_string(i)), run);
      ASSERT_TRUE(s);
      // Someone else's descriptor, numbered among the dropped handles.
      if (i % 10 == 0) others.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    // Checked while the run is still alive, to catch a batch closed along the way; the loop after
    // the block catches what the end of the run closes.
    for (const int other : others) EXPECT_NE(fcntl(other, F_GETFD), -1) << other;
  }
  for (const int other : others) {
    EXPECT_NE(fcntl(other, F_GETFD), -1) << other << " was closed by the run";
    // The test owns these and closes them itself, or the final count could not match the one taken
    // before.
    close(other);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace tempalor
