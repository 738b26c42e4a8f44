// Reading a file's contents through its status handle: the file checked is the file read, on
// any thread, and its access time stays as it was.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "core/metadata/capture_time.h"
#include "core/metadata/file_content.h"
#include "support/metadata_bytes.h"
#include "support/temp_dir.h"

namespace tempalor {
namespace {

using testing::Ascii;
using testing::Bytes;
using testing::TempDir;

Bytes JpegTaken(const char* when) {
  testing::TiffLayout layout;
  layout.exif = {Ascii(0x9003, when)};
  return testing::Jpeg(
      testing::JpegSegment(0xE1, Bytes("Exif\0\0", 6) + testing::BuildTiff(layout)));
}

EntryHandle OpenPath(const std::string& path) {
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  return fd < 0 ? EntryHandle()
                : EntryHandle(fd, [](EntryHandle::Native n) { close(static_cast<int>(n)); });
}

std::optional<int> YearTaken(const EntryHandle& handle) {
  const auto source = OpenContent(handle);
  if (!source) return std::nullopt;
  const auto found = ReadCaptureTime(*source);
  if (!found) return std::nullopt;
  return found->reading.fields.year;
}

struct timespec AccessTime(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st.st_atim;
}

TEST(FileContentTest, ReadsTheFileTheHandleWasOpenedOn) {
  TempDir dir;
  testing::WriteAll(dir / "a.jpg", JpegTaken("2019:07:14 16:05:33"));
  testing::WriteAll(dir / "b.jpg", JpegTaken("2020:02:29 23:59:59"));
  const EntryHandle handle = OpenPath(dir / "a.jpg");
  ASSERT_TRUE(handle.IsOpen());
  // The name now means another file; the handle still means the one whose status was read.
  ASSERT_EQ(rename((dir / "b.jpg").c_str(), (dir / "a.jpg").c_str()), 0);
  EXPECT_EQ(YearTaken(handle), 2019);
  EXPECT_EQ(YearTaken(OpenPath(dir / "a.jpg")), 2020);
}

TEST(FileContentTest, OnlyRegularFilesAreOpened) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(OpenContent(OpenPath(dir / "fifo"))) << "a FIFO would wait for a writer";
  EXPECT_FALSE(OpenContent(OpenPath(dir.path())));
  EXPECT_FALSE(OpenContent(OpenPath("/dev/null")));
  EXPECT_FALSE(OpenContent(EntryHandle()));
}

TEST(FileContentTest, AThreadWithItsOwnDescriptorTableReadsItsOwnHandle) {
  TempDir dir;
  testing::WriteAll(dir / "decoy.jpg", JpegTaken("2001:01:01 01:01:01"));
  testing::WriteAll(dir / "mine.jpg", JpegTaken("2019:07:14 16:05:33"));
  // A number both tables hold for the decoy; the worker then gives it to its own file.
  const int shared = open((dir / "decoy.jpg").c_str(), O_PATH | O_CLOEXEC);
  ASSERT_GE(shared, 0);
  std::optional<int> year;
  bool own_table = false;
  std::thread worker([&] {
    own_table = unshare(CLONE_FILES) == 0;
    if (!own_table) return;
    close(shared);
    const int fd = open((dir / "mine.jpg").c_str(), O_PATH | O_CLOEXEC);
    if (fd != shared) return;
    year = YearTaken(EntryHandle(fd, [](EntryHandle::Native n) { close(static_cast<int>(n)); }));
  });
  worker.join();
  close(shared);
  if (!own_table) GTEST_SKIP() << "no descriptor table of its own for a thread here";
  EXPECT_EQ(year, 2019);
}

TEST(FileContentTest, ReadingLeavesTheAccessTime) {
  TempDir dir;
  testing::WriteAll(dir / "a.jpg", JpegTaken("2019:07:14 16:05:33"));
  testing::WriteAll(dir / "control.jpg", JpegTaken("2019:07:14 16:05:33"));
  // An access time long before the modification time, which any access-time rule refreshes.
  testing::SetTimes(dir / "a.jpg", 1000000000, 1500000000);
  testing::SetTimes(dir / "control.jpg", 1000000000, 1500000000);
  const EntryHandle handle = OpenPath(dir / "a.jpg");
  EXPECT_EQ(YearTaken(handle), 2019);
  EXPECT_EQ(AccessTime(dir / "a.jpg").tv_sec, 1000000000);
  EXPECT_EQ(AccessTime(dir / "a.jpg").tv_nsec, 0);
  // The same read without O_NOATIME shows that this file system would have moved it.
  const int plain = open((dir / "control.jpg").c_str(), O_RDONLY);
  char byte;
  ASSERT_EQ(read(plain, &byte, 1), 1);
  close(plain);
  if (AccessTime(dir / "control.jpg").tv_sec == 1000000000) {
    GTEST_SKIP() << "this file system keeps access times on reads anyway";
  }
}

}  // namespace
}  // namespace tempalor
