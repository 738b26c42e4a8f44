/*
 * Tests the Windows file system layer against real files in a temporary folder. The tests set
 * known times or attributes through the support helpers, open the file with GetStatus, change it
 * through the handle that the status carries, and read the times back with the helpers. The status
 * owns its handle, which stays open until the status is replaced or goes out of scope. The last
 * two tests cover conversions: names into system paths, and system codes into failure classes.
 */
#include "core/win32_file_system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/file_status.h"
#include "support/win32_files.h"

namespace tempalor {
namespace {

using testing::MakeWin32File;
using testing::MakeWin32Folder;
using testing::ReadWin32Attributes;
using testing::ReadWin32Times;
using testing::SetWin32Attributes;
using testing::SetWin32Times;
using testing::TicksOfUnixSeconds;
using testing::Win32TempDir;
using testing::Win32Times;
using testing::Wtf8;

// The three times differ, and the new one lies before both old ones, so a time put in the wrong
// place or taken from the current clock shows.
constexpr std::int64_t kOldWrite = 1060085007;   // 05.08.2003 14:03:27 CEST
constexpr std::int64_t kOldAccess = 1060153200;  // 06.08.2003 09:00:00 CEST
constexpr std::int64_t kNewWrite = 1046851200;   // 05.03.2003 09:00:00 CET
// Odd ticks, so that a write that rounds or refreshes another time shows.
constexpr std::uint64_t kOddTicks = 1234567;

// Names the core gets in WTF-8 and must hand to the system unchanged.
std::vector<std::wstring> Names(const Win32TempDir& dir) {
  // Six folders of 50 letters and a backslash each add 306 characters to the path, which takes it
  // past the 260 of MAX_PATH. Each level is made before the next, as that one lies inside it.
  std::wstring deep = dir.path();
  for (int i = 0; i < 6; ++i) {
    deep += L"\\" + std::wstring(50, static_cast<wchar_t>(L'a' + i));
    MakeWin32Folder(deep);
  }
  // In UTF-8 these names need one, two, three and four bytes for a character. U+1F600 is a
  // surrogate pair in UTF-16 and must come out as one sequence of four bytes, not as two of three.
  std::vector<std::wstring> names = {
      dir / L"plain.txt",
      dir / L"\u00e4 \u00f6.txt",
      dir / L"\u65e5\u672c.txt",
      dir / L"\U0001F600.txt",
      deep + L"\\beyond 260 characters.txt",
  };
  // Wine keeps names as UTF-8 on the Linux side, which has no form for a lone surrogate.
  if (!testing::RunningUnderWine()) {
    // WTF-8 writes the lone 0xD800 as the three bytes ED A0 80, which strict UTF-8 forbids, so a
    // strict conversion would lose this name.
    names.push_back(dir / (std::wstring(L"lone") + wchar_t(0xD800) + L".txt"));
  }
  return names;
}

TEST(Win32FileSystem, WritesTheModificationTimeAloneUnderEveryName) {
  Win32TempDir dir;
  for (const std::wstring& name : Names(dir)) {
    SCOPED_TRACE(Wtf8(name));
    MakeWin32File(name);
    SetWin32Times(name, TicksOfUnixSeconds(kOldAccess) + kOddTicks,
                  TicksOfUnixSeconds(kOldWrite) + kOddTicks);
    const Win32Times before = ReadWin32Times(name);

    Win32FileSystem fs;
    auto status = fs.GetStatus(Wtf8(name));
    ASSERT_TRUE(status) << static_cast<int>(status.error().failure);
    EXPECT_EQ(status->m_mtime, Timestamp::FromSeconds(kOldWrite));
    // 1234567 ticks of 100 ns are 123456700 ns, the part of a second that m_mtime leaves out.
    EXPECT_EQ(status->m_mtime_ns, 123456700);
    EXPECT_EQ(status->m_atime, Timestamp::FromSeconds(kOldAccess));
    EXPECT_EQ(status->m_size, 4);
    EXPECT_EQ(ClassifyEntry(Wtf8(name), *status), FileClass::Plain);

    // nullopt means success. No nanoseconds are passed, so the odd ticks of the old write time
    // must go, while those of the access time must stay.
    EXPECT_EQ(
        fs.SetModificationTime(Wtf8(name), status.handle(), Timestamp::FromSeconds(kNewWrite)),
        std::nullopt);
    status = {FileStatus{}};  // closes the handle before the times are read back
    const Win32Times after = ReadWin32Times(name);
    EXPECT_EQ(after.written, TicksOfUnixSeconds(kNewWrite));
    EXPECT_EQ(after.accessed, before.accessed);
    if (!testing::RunningUnderWine()) {
      EXPECT_EQ(after.created, before.created);
    }
  }
}

TEST(Win32FileSystem, WritesByNameWhenThereIsNoHandle) {
  Win32TempDir dir;
  const std::wstring name = dir / L"\u00e4.txt";
  MakeWin32File(name);
  SetWin32Times(name, TicksOfUnixSeconds(kOldAccess), TicksOfUnixSeconds(kOldWrite));
  Win32FileSystem fs;
  // With an empty EntryHandle the call has to reach the file by its name. The 5000 ns passed here
  // are 50 ticks, the amount expected on top of kNewWrite.
  EXPECT_EQ(
      fs.SetModificationTime(Wtf8(name), EntryHandle{}, Timestamp::FromSeconds(kNewWrite), 5000),
      std::nullopt);
  EXPECT_EQ(ReadWin32Times(name).written, TicksOfUnixSeconds(kNewWrite) + 50);
  EXPECT_EQ(ReadWin32Times(name).accessed, TicksOfUnixSeconds(kOldAccess));
}

// Each time given through the handle; each one not given stays exactly as it was.
TEST(Win32FileSystem, SetTimesSetsWhatIsGivenAndLeavesTheRest) {
  Win32TempDir dir;
  // The three times lie 60 seconds apart and carry 100, 200 and 300 ns, which are 1, 2 and 3
  // ticks, so two times swapped or a lost fraction shows.
  const NewTime modified{Timestamp::FromSeconds(kNewWrite), 100};
  const NewTime accessed{Timestamp::FromSeconds(kNewWrite + 60), 200};
  const NewTime created{Timestamp::FromSeconds(kNewWrite - 60), 300};
  struct Case {
    const wchar_t* name;
    bool modify, access, create;
  };
  for (const Case c : {Case{L"m.txt", true, false, false}, Case{L"a.txt", false, true, false},
                       Case{L"c.txt", false, false, true}, Case{L"all.txt", true, true, true}}) {
    const std::wstring name = dir / c.name;
    SCOPED_TRACE(Wtf8(name));
    MakeWin32File(name);
    SetWin32Times(name, TicksOfUnixSeconds(kOldAccess) + kOddTicks,
                  TicksOfUnixSeconds(kOldWrite) + kOddTicks);
    const Win32Times before = ReadWin32Times(name);
    Win32FileSystem fs;
    auto status = fs.GetStatus(Wtf8(name));
    ASSERT_TRUE(status);
    // A field left empty means that this time is not to be touched.
    TimesToSet times;
    if (c.modify) times.modified = modified;
    if (c.access) times.accessed = accessed;
    if (c.create) times.created = created;
    EXPECT_EQ(fs.SetTimes(Wtf8(name), status.handle(), times, FileSystemRun::Unbatched()),
              std::nullopt);
    status = {FileStatus{}};
    const Win32Times after = ReadWin32Times(name);
    EXPECT_EQ(after.written, c.modify ? TicksOfUnixSeconds(kNewWrite) + 1 : before.written);
    EXPECT_EQ(after.accessed, c.access ? TicksOfUnixSeconds(kNewWrite + 60) + 2 : before.accessed);
    // Wine keeps no creation time of its own: it shows one derived from the others.
    if (!testing::RunningUnderWine()) {
      EXPECT_EQ(after.created, c.create ? TicksOfUnixSeconds(kNewWrite - 60) + 3 : before.created);
    }
  }
}

// The file's own name as the system finds it from the handle, without the \\?\ prefix.
TEST(Win32FileSystem, PathOfHandleNamesTheFileItself) {
  Win32TempDir dir;
  const std::wstring name = dir / L"\u00e4 first.txt";
  MakeWin32File(name);
  Win32FileSystem fs;
  const auto status = fs.GetStatus(Wtf8(name));
  ASSERT_TRUE(status);
  const std::optional<std::string> path = fs.PathOfHandle(status.handle(), Wtf8(name));
  ASSERT_TRUE(path);
  EXPECT_FALSE(path->starts_with("\\\\?\\")) << *path;
  // Only the end is compared, because the system may spell the folders before it differently from
  // the temporary path, for instance with long names for short ones.
  EXPECT_TRUE(path->ends_with("\\" + Wtf8(L"\u00e4 first.txt"))) << *path;
  // It names that very file: read by the name it gives, it is the same one.
  const auto again = fs.GetStatus(*path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->m_inode, status->m_inode);
  EXPECT_EQ(again->m_device, status->m_device);
}

TEST(Win32FileSystem, SetsAFileThatAnotherHandleHoldsExclusively) {
  Win32TempDir dir;
  const std::wstring name = dir / L"held.txt";
  MakeWin32File(name);
  // No sharing at all: any other open for its contents is refused.
  const HANDLE held = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // This open must fail, or the lock would not be in force and the rest would prove nothing. The
  // share flags offered here do not help, as held itself allows no sharing.
  const HANDLE reader = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  Win32FileSystem fs;
  // GetStatus gets in all the same, because Windows does not apply share modes to an open for
  // attributes alone.
  const auto status = fs.GetStatus(Wtf8(name));
  ASSERT_TRUE(status) << static_cast<int>(status.error().failure);
  EXPECT_EQ(fs.SetModificationTime(Wtf8(name), status.handle(), Timestamp::FromSeconds(kNewWrite)),
            std::nullopt);
  CloseHandle(held);
  EXPECT_EQ(ReadWin32Times(name).written, TicksOfUnixSeconds(kNewWrite));
}

TEST(Win32FileSystem, ReadsTheDirectoryAndReadOnlyBits) {
  Win32TempDir dir;
  const std::wstring read_only = dir / L"schreibgesch\u00fctzt.txt";
  MakeWin32File(read_only);
  SetWin32Attributes(read_only, FILE_ATTRIBUTE_READONLY);
  const std::wstring folder = dir / L"Ordner";
  MakeWin32Folder(folder);
  const std::wstring read_only_folder = dir / L"Ordner, schreibgesch\u00fctzt";
  MakeWin32Folder(read_only_folder);
  SetWin32Attributes(read_only_folder, FILE_ATTRIBUTE_READONLY);

  // same_as is the path whose attributes the helper reads for comparison. A read-only folder
  // counts as Directory, so that bit goes before the read-only one, and folder\.. must give the
  // temporary folder itself.
  const struct {
    std::wstring name;
    FileClass expected;
    std::wstring same_as;
  } cases[] = {
      {read_only, FileClass::ReadOnly, read_only},
      {folder, FileClass::Directory, folder},
      {read_only_folder, FileClass::Directory, read_only_folder},
      {folder + L"\\..", FileClass::Directory, dir.path()},
  };
  Win32FileSystem fs;
  for (const auto& c : cases) {
    SCOPED_TRACE(Wtf8(c.name));
    const auto status = fs.GetStatus(Wtf8(c.name));
    ASSERT_TRUE(status) << static_cast<int>(status.error().failure);
    EXPECT_EQ(ClassifyEntry(Wtf8(c.name), *status), c.expected);
    EXPECT_EQ((status->m_attribute & kAttributeDirectory) != 0,
              (ReadWin32Attributes(c.same_as) & FILE_ATTRIBUTE_DIRECTORY) != 0);
    EXPECT_EQ((status->m_attribute & kAttributeReadOnly) != 0,
              (ReadWin32Attributes(c.same_as) & FILE_ATTRIBUTE_READONLY) != 0);
  }
}

TEST(Win32FileSystem, TwoNamesOfOneFileShowOneIdentity) {
  Win32TempDir dir;
  const std::wstring name = dir / L"eins.txt";
  const std::wstring link = dir / L"zwei.txt";
  const std::wstring other = dir / L"andere.txt";
  MakeWin32File(name);
  MakeWin32File(other);
  ASSERT_TRUE(CreateHardLinkW(link.c_str(), name.c_str(), nullptr)) << GetLastError();
  Win32FileSystem fs;
  const auto a = fs.GetStatus(Wtf8(name));
  const auto b = fs.GetStatus(Wtf8(link));
  const auto c = fs.GetStatus(Wtf8(other));
  ASSERT_TRUE(a && b && c);
  // A zero here would mean that no identity was read, and two zeros would still compare equal
  // below.
  EXPECT_NE(a->m_inode, 0u);
  EXPECT_EQ(a->m_device, b->m_device);
  EXPECT_EQ(a->m_inode, b->m_inode);
  EXPECT_NE(a->m_inode, c->m_inode);
}

TEST(Win32FileSystem, FailuresCarryTheirClassAndTheSystemsCode) {
  Win32TempDir dir;
  // A missing file gives FileNotFound, but a missing folder on the way gives BadPath. The name
  // with a zero byte inside must be refused as a whole: cut at that byte it would be looked up as
  // a, which does not exist, and give FileNotFound instead.
  const struct {
    std::string name;
    FailureClass failure;
    DWORD code;
  } cases[] = {
      {Wtf8(dir / L"missing.txt"), FailureClass::FileNotFound, ERROR_FILE_NOT_FOUND},
      {Wtf8(dir / L"missing\\a.txt"), FailureClass::BadPath, ERROR_PATH_NOT_FOUND},
      {Wtf8(dir / L"a<b.txt"), FailureClass::BadPath, ERROR_INVALID_NAME},
      {Wtf8(dir / L"*.txt"), FailureClass::BadPath, ERROR_INVALID_NAME},
      {Wtf8(dir / L"a") + std::string(1, '\0') + "b", FailureClass::BadPath, ERROR_INVALID_NAME},
      {"", FailureClass::BadPath, ERROR_INVALID_NAME},
  };
  Win32FileSystem fs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto status = fs.GetStatus(c.name);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), (FileSystemError{c.failure, static_cast<int>(c.code)}));
    EXPECT_EQ(fs.SetModificationTime(c.name, EntryHandle{}, Timestamp::FromSeconds(kNewWrite)),
              (FileSystemError{c.failure, static_cast<int>(c.code)}));
  }
}

TEST(Win32FileSystem, RefusesTimesAFileTimeCannotHold) {
  Win32TempDir dir;
  const std::wstring name = dir / L"a.txt";
  MakeWin32File(name);
  SetWin32Times(name, 0, TicksOfUnixSeconds(kOldWrite));
  Win32FileSystem fs;
  const auto status = fs.GetStatus(Wtf8(name));
  ASSERT_TRUE(status);
  // File times count ticks of 100 ns from 1 January 1601, which is this second in Unix time. It
  // would become tick 0, which Windows takes as leaving the time alone, so it is refused. One
  // second less would be negative, and INT64_MAX / 2 seconds do not fit into 64 bits of ticks.
  constexpr std::int64_t kFirstFileTimeSecond = -11644473600;
  for (const Timestamp t :
       {Timestamp{}, Timestamp::FromSeconds(kFirstFileTimeSecond),
        Timestamp::FromSeconds(kFirstFileTimeSecond - 1), Timestamp::FromSeconds(INT64_MAX / 2)}) {
    EXPECT_EQ(fs.SetModificationTime(Wtf8(name), status.handle(), t),
              (FileSystemError{FailureClass::BadPath, ERROR_INVALID_PARAMETER}))
        << t.Seconds();
  }
  EXPECT_EQ(ReadWin32Times(name).written, TicksOfUnixSeconds(kOldWrite));
  // Long before 1970 and long after 2038 are times like any other.
  for (const std::int64_t seconds : {std::int64_t{-157766400}, std::int64_t{2240611200}}) {
    // These are 1 January 1965 and 1 January 2041, so one is negative and the other is beyond the
    // 2147483647 of a signed 32-bit count.
    EXPECT_EQ(fs.SetModificationTime(Wtf8(name), status.handle(), Timestamp::FromSeconds(seconds)),
              std::nullopt);
    EXPECT_EQ(Win32FileSystem().GetStatus(Wtf8(name))->m_mtime, Timestamp::FromSeconds(seconds));
  }
}

TEST(SystemPath, MakesEveryNameAbsoluteAndVerbatim) {
  wchar_t cwd[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, cwd), 0u);
  // At the root of a drive the current folder already ends with a backslash, as in C:\, so the
  // expected paths add one only elsewhere.
  const std::wstring here(cwd);
  const struct {
    std::string name;
    std::wstring expected;
  } cases[] = {
      {"C:/a/b.txt", L"\\\\?\\C:\\a\\b.txt"},
      {"C:\\a\\..\\b.txt", L"\\\\?\\C:\\b.txt"},
      {"\\\\server\\share\\a.txt", L"\\\\?\\UNC\\server\\share\\a.txt"},
      {"//server/share/a.txt", L"\\\\?\\UNC\\server\\share\\a.txt"},
      {"\\\\?\\C:\\a\\..\\b.txt", L"\\\\?\\C:\\a\\..\\b.txt"},  // verbatim stays verbatim
      {"b.txt", L"\\\\?\\" + here + (here.ends_with(L"\\") ? L"" : L"\\") + L"b.txt"},
      {"\xC3\xA4.txt", L"\\\\?\\" + here + (here.ends_with(L"\\") ? L"" : L"\\") + L"\u00e4.txt"},
      {"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemPath(c.name), c.expected) << c.name;
}

TEST(FailureClassFromWin32Error, TheSystemsCodesAsTheFrameworkClassesThem) {
  // Several codes may share a class, as the two disk full codes do, while sharing and lock
  // violations stay apart. ERROR_NOT_ENOUGH_MEMORY has no class of its own and comes out as
  // Generic, and so does 0.
  const std::pair<DWORD, FailureClass> cases[] = {
      {ERROR_FILE_NOT_FOUND, FailureClass::FileNotFound},
      {ERROR_PATH_NOT_FOUND, FailureClass::BadPath},
      {ERROR_INVALID_NAME, FailureClass::BadPath},
      {ERROR_FILENAME_EXCED_RANGE, FailureClass::BadPath},
      {ERROR_BAD_NETPATH, FailureClass::BadPath},
      {ERROR_TOO_MANY_OPEN_FILES, FailureClass::TooManyOpenFiles},
      {ERROR_ACCESS_DENIED, FailureClass::AccessDenied},
      {ERROR_WRITE_PROTECT, FailureClass::AccessDenied},
      {ERROR_BAD_FORMAT, FailureClass::InvalidFile},
      {ERROR_CURRENT_DIRECTORY, FailureClass::RemoveCurrentDir},
      {ERROR_NO_SPOOL_SPACE, FailureClass::DirectoryFull},
      {ERROR_SEEK, FailureClass::BadSeek},
      {ERROR_NOT_READY, FailureClass::HardIO},
      {ERROR_SHARING_VIOLATION, FailureClass::SharingViolation},
      {ERROR_LOCK_VIOLATION, FailureClass::LockViolation},
      {ERROR_DISK_FULL, FailureClass::DiskFull},
      {ERROR_HANDLE_DISK_FULL, FailureClass::DiskFull},
      {ERROR_HANDLE_EOF, FailureClass::EndOfFile},
      {ERROR_NOT_ENOUGH_MEMORY, FailureClass::Generic},
      {0, FailureClass::Generic},
  };
  for (const auto& [code, failure] : cases) {
    EXPECT_EQ(FailureClassFromWin32Error(code), failure) << code;
  }
}

}  // namespace
}  // namespace tempalor
