// tempalor-cli.exe keeps old times in a log and puts them back, with names and a log name
// outside any code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/fixture_times.h"
#include "support/win32_files.h"

namespace tempalor {
namespace {

using testing::ReadWin32Times;
using testing::TicksOfUnixSeconds;
using testing::Win32TempDir;

using testing::kSummerFile;
// All seven decimals are in use, so a tool that rounded to seconds, milliseconds or microseconds
// would fail the exact comparisons below.
constexpr std::uint64_t kOddTicks = 1234567;  // 0.1234567 s

// The tool's exit status, run in `folder`, its output thrown away.
DWORD RunTool(const Win32TempDir& folder, const std::wstring& arguments) {
  // The tool is found from the test's own path: X\tests\cli\t.exe is cut at its last backslash,
  // and the two steps up lead to X\cli\tempalor-cli.exe.
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring binary(self, n);
  binary.resize(binary.find_last_of(L'\\'));
  binary += L"\\..\\..\\cli\\tempalor-cli.exe";
  // The child can use the NUL handle only if the handle is inheritable and CreateProcessW is told
  // to pass handles on, hence TRUE in both places.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE null =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = null;
  PROCESS_INFORMATION process{};
  // The quotes hold a path with spaces together. CreateProcessW may write into its command line,
  // so it gets the string's own mutable buffer.
  std::wstring command = L"\"" + binary + L"\" " + arguments;
  // Stays in place if the process never starts, so a caller expecting 0 fails too.
  DWORD status = 255;
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                     folder.path().c_str(), &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
  }
  CloseHandle(null);
  return status;
}

TEST(Win32TimeOptions, SavedTimesComeBackToTheTick) {
  Win32TempDir dir;
  const std::wstring a = dir / L"\u00e4 \u00f6.txt";
  const std::wstring b = dir / L"\u65e5\u672c.txt";
  const std::uint64_t original = TicksOfUnixSeconds(kSummerFile) + kOddTicks;
  for (const auto& path : {a, b}) {
    testing::MakeWin32File(path);
    testing::SetWin32Times(path, 0, original);
  }
  const std::uint64_t accessed = ReadWin32Times(a).accessed;

  ASSERT_EQ(RunTool(dir,
                    L"--save-times \"Zeiten \u00fc.log\" --shift +1h \"\u00e4 \u00f6.txt\" "
                    L"\u65e5\u672c.txt"),
            0u);
  for (const auto& path : {a, b}) {
    EXPECT_EQ(ReadWin32Times(path).written, original + 3600 * testing::kTicksPerSecond);
  }
  // The restore is given the log name alone, so both paths and their old ticks have to come out of
  // the log.
  ASSERT_EQ(RunTool(dir, L"--restore \"Zeiten \u00fc.log\""), 0u);
  for (const auto& path : {a, b}) EXPECT_EQ(ReadWin32Times(path).written, original);
  EXPECT_EQ(ReadWin32Times(a).accessed, accessed);
}

}  // namespace
}  // namespace tempalor
