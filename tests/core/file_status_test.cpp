/*
 * Follows a file's status from the kernel's answer to the texts and the class made from it. A
 * FileStatus is filled by hand, from a hand-made statx record or from a real file in a temporary
 * folder, and then goes through the composers and ClassifyEntry. Times go in as seconds since 1970
 * in UTC, while the expected texts are Central European local time, so they hold only where the
 * process runs in that zone.
 */
#include "core/file_status.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/file_system.h"
#include "support/fixture_times.h"
#include "support/temp_dir.h"

namespace tempalor {
namespace {

using testing::TempDir;

// 05.08.2003 14:03:27 and 06.08.2003 09:00:00, summer time in Central Europe.
constexpr std::int64_t kCreated = testing::kCreatedFile;
constexpr std::int64_t kAccessed = testing::kAccessedFile;

// Birth and modification share one instant and the access falls on the next morning, so the info
// box shows 14:03:27 twice and 09:00:00 once. Fields not set here keep their defaults.
FileStatus KnownStatus(std::uint8_t attribute = 0) {
  FileStatus s;
  s.m_btime = s.m_mtime = Timestamp::FromSeconds(kCreated);
  s.m_atime = Timestamp::FromSeconds(kAccessed);
  s.m_attribute = attribute;
  return s;
}

TEST(Composers, TextsOfAKnownFile) {
  const FileStatus s = KnownStatus();
  EXPECT_EQ(ComposeStatusLine(s),
            "05.08.2003, 14:03:27 erstellt; 06.08.2003, 09:00:00 letzter Zugriff");
  EXPECT_EQ(ComposeProgressLine("/daten/a.txt", s), "/daten/a.txt 05.08.2003 14:03:27");
  EXPECT_EQ(ComposeInfoBoxText("/daten/a.txt", s),
            "/daten/a.txt\n\n05.08.2003, 14:03:27 erstellt\n05.08.2003, 14:03:27 letzte "
            "Änderung\n06.08.2003, 09:00:00 letzter Zugriff");
  const ShownTimes shown = ComposeShownTimes(s);
  EXPECT_EQ(shown.date, "05.08.2003");
  EXPECT_EQ(shown.time, "14:03:27");
  EXPECT_EQ(shown.status_line, ComposeStatusLine(s));
  // The position counts from zero and is shown counting from one: index 1 of 5 entries reads 2/5.
  EXPECT_EQ(ComposeInfoBoxCaption(1, 5), "2/5");
}

// A default FileStatus has no valid times. Each one renders as nothing, label included, while the
// separators stay: "; " between two empty halves, two blanks after the name in the progress line,
// and in the info box two line breaks after the name plus one between each pair of the three empty
// lines, four in all.
TEST(Composers, InvalidTimesRenderEmptyAndTheRestStands) {
  FileStatus s;
  EXPECT_EQ(ComposeStatusLine(s), "; ");
  EXPECT_EQ(ComposeProgressLine("x", s), "x  ");
  EXPECT_EQ(ComposeInfoBoxText("x", s), "x\n\n\n\n");
}

// A file name may hold printf, strftime or positional placeholders. It has to come out byte for
// byte, so it must never be used as the format itself or be expanded in a second pass.
TEST(Composers, EntryTextIsDataNeverAFormat) {
  const FileStatus s = KnownStatus();
  EXPECT_EQ(ComposeSkipText(FileClass::ReadOnly, "%s%d%n"), "Datei ist schreibgeschützt. (%s%d%n)");
  EXPECT_EQ(ComposeProgressLine("%H%1", s), "%H%1 05.08.2003 14:03:27");
  // The directory attribute is set too, yet the network text leads the box: the class is found
  // from the name before the attributes count. A blank line parts it from the usual text.
  EXPECT_TRUE(ComposeInfoBoxText("\\\\srv\\%s", KnownStatus(kAttributeDirectory))
                  .starts_with("Modifikation im Netzwerk nicht möglich. (\\\\srv\\%s)\n\n"));
}

// The order is Network, Directory, ReadOnly, Plain. Just two leading backslashes make a network
// name; one backslash or two forward slashes do not. A read-only directory is a Directory, because
// that rule comes before the read-only one.
TEST(ClassifyEntry, FirstMatchingRuleWins) {
  struct Case {
    const char* entry;
    std::uint8_t attribute;
    FileClass expected;
  } cases[] = {
      {"\\\\server\\share\\a.txt", 0, FileClass::Network},
      {"\\\\server\\dir", kAttributeDirectory | kAttributeReadOnly, FileClass::Network},
      {"//server/share/a.txt", 0, FileClass::Plain},
      {"\\single", 0, FileClass::Plain},
      {"/tmp/dir", kAttributeDirectory | kAttributeReadOnly, FileClass::Directory},
      {"/tmp/ro", kAttributeReadOnly, FileClass::ReadOnly},
      {"/tmp/plain", 0, FileClass::Plain},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyEntry(c.entry, KnownStatus(c.attribute)), c.expected) << c.entry;
  }
  EXPECT_EQ(ComposeSkipText(FileClass::Network, "\\\\s\\a"),
            "Modifikation im Netzwerk nicht möglich. (\\\\s\\a)");
  EXPECT_EQ(ComposeSkipText(FileClass::Directory, "/tmp"),
            "Verzeichnis kann nicht modifiziert werden! (/tmp)");
}

// Reads through the real file system, so the kernel's own answers are part of what is checked;
// each test gets a fresh temporary folder.
class RealStatus : public ::testing::Test {
 protected:
  StatusResult Read(const std::string& path) { return fs.GetStatus(path); }
  TempDir dir;
  PosixFileSystem fs;
};

TEST_F(RealStatus, ReadsTimesOfAKnownFile) {
  const std::string file = dir.MakeFile("a.txt", "hello", kCreated, kAccessed);
  const auto s = Read(file);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->m_mtime.Seconds(), kCreated);
  EXPECT_EQ(s->m_atime.Seconds(), kAccessed);
  EXPECT_EQ(s->m_size, 5);
  EXPECT_EQ(ClassifyEntry(file, *s), FileClass::Plain);
  EXPECT_EQ(ComposeShownTimes(*s).date, "05.08.2003");
  EXPECT_EQ(ComposeShownTimes(*s).time, "14:03:27");
  EXPECT_EQ(ComposeProgressLine(file, *s), file + " 05.08.2003 14:03:27");

  // The creation time is the birth time where the file system keeps one, else the modification.
  struct statx sx {};
  // The file is created now and its birth time cannot be set, so the expected value has to be
  // asked of the kernel separately.
  ASSERT_EQ(statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &sx), 0);
  // A file system may report the birth bit with a time of zero; that counts as no birth time, and
  // the modification time is expected instead.
  const bool has_birth = (sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec != 0;
  EXPECT_EQ(s->m_btime.Seconds(), has_birth ? sx.stx_btime.tv_sec : kCreated);
}

// The record always holds values in its time fields; the mask says which of them count. Without
// the birth bit the 1000 in the field is ignored and the creation time becomes kCreated, and
// without the access bit kAccessed is ignored in the same way. A birth time of 0 is treated as
// missing even with its bit set.
TEST(StatusFromStatx, MissingTimesBecomeTheModificationTime) {
  struct statx sx {};
  sx.stx_mode = S_IFREG | 0644;
  sx.stx_mtime.tv_sec = kCreated;
  sx.stx_atime.tv_sec = kAccessed;
  sx.stx_btime.tv_sec = 1000;
  struct Case {
    const char* what;
    unsigned mask;
    std::int64_t btime;
    std::int64_t created, accessed;
  } cases[] = {
      {"all reported", STATX_BASIC_STATS | STATX_BTIME, 1000, 1000, kAccessed},
      {"no birth time", STATX_BASIC_STATS, 1000, kCreated, kAccessed},
      {"birth bit set but epoch", STATX_BASIC_STATS | STATX_BTIME, 0, kCreated, kAccessed},
      {"no access time", (STATX_BASIC_STATS & ~STATX_ATIME) | STATX_BTIME, 1000, 1000, kCreated},
  };
  for (const auto& c : cases) {
    sx.stx_mask = c.mask;
    sx.stx_btime.tv_sec = c.btime;
    const FileStatus s = StatusFromStatx(sx);
    EXPECT_EQ(s.m_btime.Seconds(), c.created) << c.what;
    EXPECT_EQ(s.m_atime.Seconds(), c.accessed) << c.what;
    EXPECT_EQ(s.m_mtime.Seconds(), kCreated) << c.what;
  }
  // Read-only follows from the mode bits: 0555 has no write bit, so both attributes are set, while
  // in 0200 the owner's write bit alone is enough to leave the attribute clear.
  sx.stx_mode = S_IFDIR | 0555;
  EXPECT_EQ(StatusFromStatx(sx).m_attribute, kAttributeDirectory | kAttributeReadOnly);
  sx.stx_mode = S_IFREG | 0200;
  EXPECT_EQ(StatusFromStatx(sx).m_attribute, 0);
}

TEST_F(RealStatus, ClassifiesByModeAndName) {
  const std::string plain = dir.MakeFile("plain");
  const std::string read_only = dir.MakeFile("ro");
  ASSERT_EQ(chmod(read_only.c_str(), 0444), 0);
  const std::string sub = dir / "sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  const std::string ro_sub = dir / "rosub";
  ASSERT_EQ(mkdir(ro_sub.c_str(), 0555), 0);
  // Nobody may read this file's contents, but reading a status needs no read permission on the
  // file, so it still classifies as Plain.
  const std::string only_owner_writes = dir.MakeFile("ownerw");
  ASSERT_EQ(chmod(only_owner_writes.c_str(), 0200), 0);

  // On Linux a name with two leading backslashes is an ordinary file; it is Network all the same.
  const std::string cwd = std::filesystem::current_path();
  // The entry has to begin with the backslashes to count as Network, so it must be a relative
  // name. The working folder belongs to the whole process and is set back at the end of the test.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const std::string share = "\\\\server\\share.txt";
  dir.MakeFile(share);
  // Read-only as well, so the case also shows Network winning over ReadOnly on a real file.
  ASSERT_EQ(chmod(share.c_str(), 0444), 0);

  struct Case {
    std::string entry;
    FileClass expected;
  } cases[] = {
      {plain, FileClass::Plain},
      {read_only, FileClass::ReadOnly},
      {sub, FileClass::Directory},
      {ro_sub, FileClass::Directory},
      {"/", FileClass::Directory},
      {share, FileClass::Network},
      {only_owner_writes, FileClass::Plain},
  };
  for (const auto& c : cases) {
    const auto s = Read(c.entry);
    ASSERT_TRUE(s) << c.entry;
    EXPECT_EQ(ClassifyEntry(c.entry, *s), c.expected) << c.entry;
  }
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// The status follows links, so a dangling link fails like a missing file, and a link to itself
// fails with ELOOP. A name of 5000 bytes is beyond what Linux accepts for a path. The system code
// is compared along with the class, since ELOOP, ENOTDIR and ENAMETOOLONG all become BadPath.
TEST_F(RealStatus, NamesWithoutAStatus) {
  const std::string dangling = dir / "dangling";
  ASSERT_EQ(symlink((dir / "nowhere").c_str(), dangling.c_str()), 0);
  const std::string loop = dir / "loop";
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  const std::string under_file = dir.MakeFile("file") + "/child";
  const struct {
    std::string name;
    FileSystemError error;
  } cases[] = {
      {dangling, {FailureClass::FileNotFound, ENOENT}},
      {loop, {FailureClass::BadPath, ELOOP}},
      {under_file, {FailureClass::BadPath, ENOTDIR}},
      {dir / "missing", {FailureClass::FileNotFound, ENOENT}},
      {std::string(), {FailureClass::FileNotFound, ENOENT}},
      {std::string(5000, 'n'), {FailureClass::BadPath, ENAMETOOLONG}},
  };
  for (const auto& c : cases) {
    const StatusResult s = Read(c.name);
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error(), c.error) << c.name;
    // A failed read must not leave a descriptor behind for the caller to hold.
    EXPECT_FALSE(s.handle().IsOpen()) << c.name;
  }
}

// The link itself was made just now, so kCreated can only have come from the target.
TEST_F(RealStatus, FollowsLinksToTheirTarget) {
  const std::string target = dir.MakeFile("target", "x", kCreated, kAccessed);
  const std::string link = dir / "link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const auto s = Read(link);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->m_mtime.Seconds(), kCreated);
}

// One time is negative, the other lies past 2147483647, the largest signed 32-bit count. Both are
// midnight UTC on the first of January, which is 01:00:00 on the same day in Central European
// winter time.
TEST_F(RealStatus, TimesOutsideThe32BitRange) {
  const std::string old_file = dir.MakeFile("1965", "x", -157766400, -157766400);  // 1965-01-01
  const std::string new_file = dir.MakeFile("2040", "x", 2240611200, 2240611200);  // 2041-01-01
  EXPECT_EQ(ComposeShownTimes(*Read(old_file)).date, "01.01.1965");
  EXPECT_EQ(ComposeShownTimes(*Read(new_file)).date, "01.01.2041");
  EXPECT_EQ(ComposeShownTimes(*Read(new_file)).time, "01:00:00");
}

// Noon UTC reads 14:00 in August and 13:00 in January. An offset taken from the current date would
// get one of the two wrong in any season.
TEST_F(RealStatus, SummerFileReadInWinterShowsItsOwnSummerTime) {
  // The zone is pinned, so "now" does not matter: the instant's own offset applies.
  const std::string file = dir.MakeFile("summer", "x", 1059739200, 1059739200);  // 1.8.2003 12:00Z
  EXPECT_EQ(ComposeShownTimes(*Read(file)).time, "14:00:00");
  const std::string winter = dir.MakeFile("winter", "x", 1042632000, 1042632000);  // 15.1. 12:00Z
  EXPECT_EQ(ComposeShownTimes(*Read(winter)).time, "13:00:00");
}

}  // namespace
}  // namespace tempalor
