// The batch over real files on Windows: what it must skip, what it must keep, under every name.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/batch.h"
#include "core/win32_file_system.h"
#include "support/fixed_clock.h"
#include "support/fixture_times.h"
#include "support/recording_outlet.h"
#include "support/win32_files.h"

namespace tempalor {
namespace {

using testing::MakeWin32File;
using testing::MakeWin32Folder;
using testing::ReadWin32Times;
using testing::SetWin32Attributes;
using testing::SetWin32Times;
using testing::TicksOfUnixSeconds;
using testing::Win32TempDir;
using testing::Win32Times;
using testing::Wtf8;

using testing::kOtherAccess;
using testing::kSummerFile;
// In ticks of 100 ns this is 0.1234567 seconds, so an access time rounded to whole seconds no
// longer matches.
constexpr std::uint64_t kOddTicks = 1234567;
const FixedClock kClock(Timestamp::FromSeconds(testing::kToday));

std::string LocalText(Timestamp t) {
  return FormatTimestamp(t, "%d.%m.%Y %H:%M:%S");
}

// Gives a file two known times: an access time with odd ticks, and kSummerFile as its write time,
// the 01.08.2003 14:22:10 that the batch lines show.
std::wstring MakeFile(const std::wstring& path) {
  MakeWin32File(path);
  SetWin32Times(path, TicksOfUnixSeconds(kOtherAccess) + kOddTicks,
                TicksOfUnixSeconds(kSummerFile));
  return path;
}

// The entries go in as three plain files, three read-only ones, a folder, two share paths and a
// missing name, at indexes 0 to 9. The later checks rely on this order, since outlet.lines is read
// by the same index.
TEST(Win32Batch, WritesPlainFilesAndCountsWhatItMustNotChange) {
  Win32TempDir dir;
  const std::vector<std::wstring> plain = {
      MakeFile(dir / L"\u00e4 \u00f6.txt"),
      MakeFile(dir / L"\u65e5\u672c.txt"),
      MakeFile(dir / L"plain.txt"),
  };
  std::vector<std::wstring> untouched;
  for (const wchar_t* name : {L"ro1.txt", L"ro2.txt", L"ro3.txt"}) {
    untouched.push_back(MakeFile(dir / name));
    SetWin32Attributes(untouched.back(), FILE_ATTRIBUTE_READONLY);
  }
  untouched.push_back(dir / L"Ordner");
  MakeWin32Folder(untouched.back());
  // Taken after the attributes are set and before the batch runs, so that a difference later
  // points to the batch.
  std::vector<Win32Times> before;
  for (const auto& path : untouched) before.push_back(ReadWin32Times(path));
  const std::vector<Win32Times> plain_before = {ReadWin32Times(plain[0]), ReadWin32Times(plain[1]),
                                                ReadWin32Times(plain[2])};

  std::vector<std::string> entries;
  for (const auto& path : plain) entries.push_back(Wtf8(path));
  for (const auto& path : untouched) entries.push_back(Wtf8(path));
  // Files the batch could write, but for their names: one of them read-only.
  testing::Win32TestShare share;
  MakeFile(share.local() + L"\\a.txt");
  MakeFile(share.local() + L"\\ro.txt");
  SetWin32Attributes(share.local() + L"\\ro.txt", FILE_ATTRIBUTE_READONLY);
  const Win32Times share_before = ReadWin32Times(share.local() + L"\\a.txt");
  entries.push_back(Wtf8(share.unc() + L"\\a.txt"));
  std::string forward = Wtf8(share.unc() + L"\\ro.txt");
  // With forward slashes the name must still count as a share path, and the message must repeat it
  // as it was given, not with its slashes turned.
  for (auto& c : forward) c = c == '\\' ? '/' : c;
  entries.push_back(forward);
  entries.push_back(Wtf8(dir / L"gone.txt"));  // no status: neither shown nor counted

  testing::RecordingOutlet outlet;
  Win32FileSystem fs;
  EXPECT_EQ(ApplyTimestamps({true, true, "05.03.2003", "8"}, entries, fs, outlet, kClock),
            BatchOutcome::Completed);

  ASSERT_EQ(outlet.boxes.size(), 1u);
  // The read-only file on the share is counted under Netzwerkdateien and not under
  // Schreibgeschützte Dateien, which gives 3 and 2 rather than 4 and 1.
  EXPECT_EQ(outlet.boxes[0],
            "Modifikation war nicht möglich bei:\n\nSchreibgeschützte Dateien: 3\nVerzeichnisse: "
            "1\nNetzwerkdateien: 2");
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const Win32Times after = ReadWin32Times(plain[i]);
    EXPECT_EQ(after.written, TicksOfUnixSeconds(1046847600)) << entries[i];  // 05.03.2003 08:00 CET
    EXPECT_EQ(after.accessed, plain_before[i].accessed) << entries[i];
    // The line shows the write time from before the change, not the new 05.03.2003 08:00.
    EXPECT_EQ(outlet.lines[i], entries[i] + " 01.08.2003 14:22:10");
  }
  for (std::size_t i = 0; i < untouched.size(); ++i) {
    EXPECT_EQ(ReadWin32Times(untouched[i]), before[i]) << entries[plain.size() + i];
  }
  EXPECT_EQ(outlet.lines[6], "Verzeichnis kann nicht modifiziert werden! (" + entries[6] + ")");
  EXPECT_EQ(outlet.lines[8], "Modifikation im Netzwerk nicht möglich. (" + forward + ")");
  EXPECT_EQ(ReadWin32Times(share.local() + L"\\a.txt"), share_before);
  // Ten entries give nine lines, because gone.txt has none.
  EXPECT_EQ(outlet.lines.size(), 9u);
}

TEST(Win32Batch, AFileThatAnotherProgramLockedIsWrittenAllTheSame) {
  Win32TempDir dir;
  const std::wstring path = MakeFile(dir / L"offen.txt");
  // Share mode 0 refuses others access to the contents, but an open for attributes alone still
  // gets through, and that is enough to set a time.
  const HANDLE held = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  testing::RecordingOutlet outlet;
  Win32FileSystem fs;
  const std::vector<std::string> entries = {Wtf8(path)};
  // With no date given the file keeps its day, 01.08.2003, and "8" replaces 14:22:10 with
  // 08:00:00.
  EXPECT_EQ(ApplyTimestamps({false, true, "", "8"}, entries, fs, outlet, kClock),
            BatchOutcome::Completed);
  CloseHandle(held);
  EXPECT_TRUE(outlet.boxes.empty());
  const Timestamp written = Win32FileSystem().GetStatus(Wtf8(path))->m_mtime;
  EXPECT_EQ(LocalText(written), "01.08.2003 08:00:00");
}

}  // namespace
}  // namespace tempalor
