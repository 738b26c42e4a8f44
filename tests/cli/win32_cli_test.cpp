// tempalor-cli.exe as a Windows process: its command line, its streams, its lists.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "core/version_text.h"
#include "support/fixture_times.h"
#include "support/metadata_bytes.h"
#include "support/win32_files.h"

namespace tempalor {
namespace {

using testing::MakeWin32File;
using testing::ReadWin32Times;
using testing::SetWin32Times;
using testing::TicksOfUnixSeconds;
using testing::Win32TempDir;

using testing::kOtherAccess;
using testing::kSummerAtEight;
using testing::kSummerFile;
// In the 100 ns ticks of a Windows file time this is 0.1234567 s, so code that rounds a time to
// whole seconds, or to microseconds, changes the value and fails the exact comparisons below.
constexpr std::uint64_t kOddTicks = 1234567;
constexpr std::uint64_t kFifthOfMarchAtEight = 1046847600;  // 05.03.2003 08:00 CET

std::wstring CliBinary() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self, n);
  folder.resize(folder.find_last_of(L'\\'));
  return folder + L"\\..\\..\\cli\\tempalor-cli.exe";
}

// Binary mode keeps each carriage return, which the tests for bare line feeds depend on. A file
// that cannot be opened reads as an empty string.
std::string ReadFile(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Binary mode again, so that CRLF, NUL and 0x1A reach the tool exactly as the test spells them.
void WriteFile(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary);
  out << bytes;
}

struct ToolRun {
  DWORD status = 0;
  std::string out;
  std::string err;
};

// Runs the tool with `arguments` as they would be typed after its name, in `folder`, with
// `input` on its standard input; its output goes to files, so no pipe can fill up.
ToolRun RunTool(const Win32TempDir& folder, const std::wstring& arguments,
                const std::string& input = {}) {
  // The three stream files lie in the same folder the tool works in. Their .bin names keep them
  // out of the wildcard patterns used below; a test with a pattern such as * would pick them up.
  const std::wstring in_path = folder / L"stdin.bin";
  const std::wstring out_path = folder / L"stdout.bin";
  const std::wstring err_path = folder / L"stderr.bin";
  WriteFile(in_path, input);
  // The TRUE makes the handles inheritable. Without it the child could not use them as its
  // standard streams, even though CreateProcessW is told to pass handles on.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const auto open = [&](const std::wstring& path, DWORD access, DWORD disposition) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE in = open(in_path, GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = open(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = open(err_path, GENERIC_WRITE, CREATE_ALWAYS);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, hence a modifiable string and data() instead
  // of a literal. The quotes keep a binary path with spaces in one piece.
  std::wstring command = L"\"" + CliBinary() + L"\" " + arguments;
  ToolRun run;
  // The folder becomes the child's current directory, which is why the tests can pass bare names
  // like a.txt while they check the files by full path.
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                     folder.path().c_str(), &startup, &process)) {
    // There is no time limit, so a tool that hangs also hangs the test. The exit code must be read
    // after this wait: a process still running reports STILL_ACTIVE instead.
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    // This does not stop the test: the caller goes on with status 0 and empty output, so the
    // checks that follow may fail too. This message is then the one to read first.
    ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  run.out = ReadFile(out_path);
  run.err = ReadFile(err_path);
  return run;
}

// Gives the file known times: the modification time on a whole second, the access time with the
// odd ticks added. Files made here therefore share the same two times, and some tests rely on
// that.
std::wstring MakeFile(const Win32TempDir& dir, const std::wstring& name) {
  const std::wstring path = dir / name;
  MakeWin32File(path);
  SetWin32Times(path, TicksOfUnixSeconds(kOtherAccess) + kOddTicks,
                TicksOfUnixSeconds(kSummerFile));
  return path;
}

// Puts the byte order mark first, then each 16-bit unit with its low byte first: U+00E4 becomes E4
// 00 and U+65E5 becomes E5 65. A surrogate pair simply passes through as its two units.
std::string Utf16LEWithMark(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(Win32Cli, SetsNamesAsTypedAndShowsThemAsUtf8) {
  Win32TempDir dir;
  const std::wstring a = MakeFile(dir, L"\u00e4 \u00f6.txt");
  const std::wstring b = MakeFile(dir, L"\u65e5\u672c.txt");
  // One reading serves for both files in the loop below, since MakeFile gave them the same access
  // time.
  const auto accessed = ReadWin32Times(a).accessed;

  const ToolRun run =
      RunTool(dir, L"--date 5.3.2003 --time 8 \"\u00e4 \u00f6.txt\" \u65e5\u672c.txt");
  // The run must succeed before its output means much. The time printed after each name is the old
  // modification time, not the one just set.
  EXPECT_EQ(run.status, 0u) << run.err;
  // Bytes as they are: UTF-8 names, a line feed alone at each end of line.
  EXPECT_EQ(run.out,
            "Datum: 05.03.2003\nZeit: 08:00:00\n\xC3\xA4 \xC3\xB6.txt 01.08.2003 14:22:10\n"
            "\xE6\x97\xA5\xE6\x9C\xAC.txt 01.08.2003 14:22:10\n");
  EXPECT_EQ(run.err, "");
  for (const auto& path : {a, b}) {
    EXPECT_EQ(ReadWin32Times(path).written, TicksOfUnixSeconds(kFifthOfMarchAtEight));
    EXPECT_EQ(ReadWin32Times(path).accessed, accessed);
  }
}

TEST(Win32Cli, SetsTheAccessTimeAloneToTheTick) {
  Win32TempDir dir;
  const std::wstring a = MakeFile(dir, L"a.txt");
  const auto before = ReadWin32Times(a);
  const ToolRun run = RunTool(dir, L"--set accessed --shift +1h a.txt");
  EXPECT_EQ(run.status, 0u) << run.err;
  const auto after = ReadWin32Times(a);
  // An hour is added in ticks, so the odd fraction must come through the shift unchanged.
  EXPECT_EQ(after.accessed, before.accessed + 3600 * testing::kTicksPerSecond);
  EXPECT_EQ(after.written, before.written);
  EXPECT_EQ(after.created, before.created);
}

// Wine keeps no creation time of its own: the one written is read back, not found, and the
// file put back. Windows keeps it.
TEST(Win32Cli, ACreationTimeIsReadBackAndOneNotKeptPutsTheFileBack) {
  Win32TempDir dir;
  const std::wstring a = MakeFile(dir, L"a.txt");
  const auto before = ReadWin32Times(a);
  const ToolRun run = RunTool(dir, L"--set created --shift +1h a.txt");
  // Read before the two cases part, because the other two times must stay as they were whether or
  // not the creation time was kept.
  const auto after = ReadWin32Times(a);
  EXPECT_EQ(after.written, before.written);
  EXPECT_EQ(after.accessed, before.accessed);
  if (testing::RunningUnderWine()) {
    EXPECT_EQ(run.status, 1u) << run.err;
    EXPECT_NE(run.err.find("a.txt: erstellt "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("hält das Dateisystem nicht"), std::string::npos) << run.err;
    EXPECT_EQ(after.created, before.created);
  } else {
    EXPECT_EQ(run.status, 0u) << run.err;
    EXPECT_EQ(after.created, before.created + 3600 * testing::kTicksPerSecond);
  }
}

TEST(Win32Cli, WalksATreeWithNamesBeyondAsciiInTheListsOrder) {
  Win32TempDir dir;
  testing::MakeWin32Folder(dir / L"b\u00e4ume");
  testing::MakeWin32Folder(dir / L"b\u00e4ume\\\u65e5\u672c");
  const std::wstring deep = MakeFile(dir, L"b\u00e4ume\\\u65e5\u672c\\\u00fcber.txt");
  const std::wstring top = MakeFile(dir, L"b\u00e4ume\\Zeta.txt");
  const auto accessed = ReadWin32Times(deep).accessed;
  const ToolRun run = RunTool(dir, L"-R --date 5.3.2003 --time 8 b\u00e4ume");
  EXPECT_EQ(run.status, 0u) << run.err;
  // The last name is split into two literals because a hex escape takes in every hex digit after
  // it: written together, the b and e of "ber" would become part of \xBC.
  EXPECT_EQ(run.out,
            "Datum: 05.03.2003\nZeit: 08:00:00\n"
            "b\xC3\xA4ume\\Zeta.txt 01.08.2003 14:22:10\n"
            "b\xC3\xA4ume\\\xE6\x97\xA5\xE6\x9C\xAC\\\xC3\xBC"
            "ber.txt 01.08.2003 14:22:10\n");
  for (const auto& path : {deep, top}) {
    EXPECT_EQ(ReadWin32Times(path).written, TicksOfUnixSeconds(kFifthOfMarchAtEight));
  }
  EXPECT_EQ(ReadWin32Times(deep).accessed, accessed);
  // The folders are counted, as in the window.
  EXPECT_NE(run.err.find("Verzeichnisse: 2"), std::string::npos) << run.err;
}

// No shell stands between the test and the tool, so the patterns arrive unexpanded and the process
// itself has to tell quoted from unquoted ones.
TEST(Win32Cli, ExpandsWildcardsThatAreNotQuoted) {
  const struct {
    std::wstring arguments;
    DWORD status;
    std::vector<bool> written;  // a.jpg, b.jpg, c.txt
  } cases[] = {
      {L"--time 8 *.jpg", 0, {true, true, false}},
      {L"--time 8 .\\?.jpg c.txt", 0, {true, true, true}},
      {L"--time 8 \"*.jpg\"", 1, {false, false, false}},  // quoted: a name, and none exists
      {L"--time 8 *.png", 1, {false, false, false}},      // no match: the pattern stays
  };
  for (const auto& c : cases) {
    // Each case gets a new folder, since times set by an earlier case would make a later one pass
    // or fail wrongly.
    Win32TempDir dir;
    const std::wstring files[] = {MakeFile(dir, L"a.jpg"), MakeFile(dir, L"b.jpg"),
                                  MakeFile(dir, L"c.txt")};
    const ToolRun run = RunTool(dir, c.arguments);
    EXPECT_EQ(run.status, c.status) << testing::Wtf8(c.arguments) << run.err;
    for (int i = 0; i < 3; ++i) {
      // With --time alone a file keeps its date, so a matched file moves to eight o'clock on its
      // own summer day and an unmatched one keeps its old time.
      EXPECT_EQ(ReadWin32Times(files[i]).written,
                TicksOfUnixSeconds(c.written[i] ? kSummerAtEight : kSummerFile))
          << testing::Wtf8(c.arguments) << ", file " << i;
    }
  }
}

TEST(Win32Cli, ReadsListsAsWindowsProgramsWriteThem) {
  const std::u16string names = u"\u00e4 \u00f6.txt\r\n\u65e5\u672c.txt\r\n";
  // The last input needs its length spelled out because it contains NULs: 10 bytes for the first
  // name and its NUL, 2 for the lone 0x1A and its NUL, 11 for the second name and its NUL, 23 in
  // all.
  const struct {
    const char* what;
    std::wstring arguments;
    std::string list;  // written to "Liste \u00fc.txt"
    std::string input;
  } cases[] = {
      {"UTF-16 with a mark, CRLF, by a UTF-8 name", L"--time 8 --files-from \"Liste \u00fc.txt\"",
       Utf16LEWithMark(names), ""},
      {"UTF-8 with CRLF on standard input", L"--time 8 --files-from -", "",
       "\xC3\xA4 \xC3\xB6.txt\r\n\xE6\x97\xA5\xE6\x9C\xAC.txt\r\n"},
      // In text mode a byte 0x1A would end the list before the second name.
      {"binary standard input, NUL-separated", L"--time 8 --files-from - -0", "",
       std::string("\xC3\xA4 \xC3\xB6.txt\0\x1A\0\xE6\x97\xA5\xE6\x9C\xAC.txt\0", 23)},
  };
  for (const auto& c : cases) {
    Win32TempDir dir;
    const std::wstring a = MakeFile(dir, L"\u00e4 \u00f6.txt");
    const std::wstring b = MakeFile(dir, L"\u65e5\u672c.txt");
    WriteFile(dir / L"Liste \u00fc.txt", c.list);
    const ToolRun run = RunTool(dir, c.arguments, c.input);
    // The entry 0x1A names a file that does not exist, so that run ends with 1. Both real files
    // must still be set, which shows that reading went on past that byte and past the failed
    // entry.
    EXPECT_EQ(run.status, c.input.find('\x1A') != std::string::npos ? 1u : 0u)
        << c.what << ": " << run.err;
    EXPECT_EQ(ReadWin32Times(a).written, TicksOfUnixSeconds(kSummerAtEight)) << c.what;
    EXPECT_EQ(ReadWin32Times(b).written, TicksOfUnixSeconds(kSummerAtEight)) << c.what;
  }
}

// The program as a Windows user runs it speaks of the console's keys, not of signals or find.
TEST(Win32Cli, HelpNamesWindowsWaysAndVersionTheCopyrightAndLicence) {
  Win32TempDir dir;
  const ToolRun help = RunTool(dir, L"--help");
  EXPECT_EQ(help.status, 0u) << help.err;
  // The expected text comes from the same function the program is built around, so this checks the
  // choice of the Windows variant and its bytes on the way out, while the word checks below look
  // at the content.
  EXPECT_EQ(help.out, HelpText(PathSyntax::Windows));
  for (const char* part : {"SIGHUP", "SIGKILL", "find ", "-print0"}) {
    EXPECT_EQ(help.out.find(part), std::string::npos) << part;
  }
  EXPECT_NE(help.out.find("Strg+C"), std::string::npos);
  const ToolRun version = RunTool(dir, L"--version");
  EXPECT_EQ(version.status, 0u) << version.err;
  EXPECT_EQ(version.out, VersionText("tempalor-cli"));
}

// A file named directly that is missing gives 1, but a missing list gives 2, the same as an
// unknown option.
TEST(Win32Cli, ExitStatusesAreThoseOfLinux) {
  const struct {
    std::wstring arguments;
    DWORD status;
  } cases[] = {
      {L"--help", 0},
      {L"--time 8 fehlt.txt", 1},
      {L"--bogus", 2},
      {L"--time 8 --files-from fehlt.txt", 2},
  };
  for (const auto& c : cases) {
    Win32TempDir dir;
    const ToolRun run = RunTool(dir, c.arguments);
    EXPECT_EQ(run.status, c.status) << testing::Wtf8(c.arguments) << ": " << run.err;
    EXPECT_EQ(run.out.find('\r'), std::string::npos) << testing::Wtf8(c.arguments);
    EXPECT_EQ(run.err.find('\r'), std::string::npos) << testing::Wtf8(c.arguments);
  }
}

// The time from a photo's EXIF, else from its name, each file read with its access time held;
// another tree's file to the tick.
TEST(Win32Cli, TakesTheTimeFromMetadataANameOrAnotherTree) {
  Win32TempDir dir;
  testing::TiffLayout layout;
  layout.exif = {testing::Ascii(0x9003, "2019:07:14 16:05:33"), testing::Ascii(0x9011, "+02:00")};
  const std::wstring photo = dir / L"foto.jpg";
  // The count 6 is passed because the literal holds NUL bytes that would otherwise end it early.
  WriteFile(photo, testing::Jpeg(testing::JpegSegment(
                       0xE1, testing::Bytes("Exif\0\0", 6) + testing::BuildTiff(layout))));
  // Set after the content is written, since writing moves the modification time.
  SetWin32Times(photo, TicksOfUnixSeconds(kOtherAccess) + kOddTicks,
                TicksOfUnixSeconds(kSummerFile));
  const std::wstring named = MakeFile(dir, L"IMG_20230101_120000.jpg");
  const std::wstring plain = MakeFile(dir, L"urlaub.jpg");
  const testing::Win32Times photo_before = ReadWin32Times(photo);
  const testing::Win32Times named_before = ReadWin32Times(named);
  const testing::Win32Times plain_before = ReadWin32Times(plain);

  // The leading space lets this be appended to --dry-run; the real run drops it with substr(1), so
  // both runs get the same sources and files.
  const std::wstring files =
      L" --from-metadata --from-name foto.jpg IMG_20230101_120000.jpg urlaub.jpg";
  const ToolRun preview = RunTool(dir, L"--dry-run" + files);
  // One file without a time is enough for status 1, though the other two are still resolved and
  // listed.
  EXPECT_EQ(preview.status, 1u) << preview.err;
  EXPECT_EQ(preview.out,
            "Quellen: --from-metadata, --from-name\n"
            "foto.jpg 01.08.2003 14:22:10 -> 14.07.2019 16:05:33 (EXIF)\n"
            "IMG_20230101_120000.jpg 01.08.2003 14:22:10 -> 01.01.2023 12:00:00 (Name)\n");
  EXPECT_EQ(preview.err,
            "tempalor-cli: urlaub.jpg: keine Zeit gefunden (--from-metadata, --from-name)\n"
            "Ohne gefundene Zeit: 1\n");
  EXPECT_EQ(ReadWin32Times(photo), photo_before);

  const ToolRun run = RunTool(dir, files.substr(1));
  EXPECT_EQ(run.status, 1u) << run.err;
  // 16:05:33 at +02:00; noon in Central European winter.
  EXPECT_EQ(ReadWin32Times(photo).written, TicksOfUnixSeconds(1563113133));
  // Noon at +01:00 is 11:00 UTC, and the photo's 16:05:33 at +02:00 is 14:05:33 UTC.
  EXPECT_EQ(ReadWin32Times(named).written, TicksOfUnixSeconds(1672570800));
  EXPECT_EQ(ReadWin32Times(plain), plain_before);
  EXPECT_EQ(ReadWin32Times(photo).accessed, photo_before.accessed);
  EXPECT_EQ(ReadWin32Times(named).accessed, named_before.accessed);

  testing::MakeWin32Folder(dir / L"baum");
  const std::wstring counterpart = MakeFile(dir, L"baum\\urlaub.jpg");
  // The counterpart's access time lacks the odd ticks that urlaub.jpg has, so an access time
  // copied along with the modification time would show in the last check.
  SetWin32Times(counterpart, TicksOfUnixSeconds(kOtherAccess),
                TicksOfUnixSeconds(1500000000) + kOddTicks);
  const ToolRun tree = RunTool(dir, L"--from-tree baum urlaub.jpg");
  EXPECT_EQ(tree.status, 0u) << tree.err;
  EXPECT_EQ(ReadWin32Times(plain).written, TicksOfUnixSeconds(1500000000) + kOddTicks);
  EXPECT_EQ(ReadWin32Times(plain).accessed, plain_before.accessed);
}

}  // namespace
}  // namespace tempalor
