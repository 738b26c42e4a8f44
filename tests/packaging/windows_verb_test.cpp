// Explorer's verb as the installer registers it, started the way Explorer starts a command
// verb: once per selected file, all at once. However many starts, one window lists every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "logic/resource_ids.h"
#include "win32/window_driver.h"

namespace tempalor::testing {
namespace {

constexpr wchar_t kVerbCommand[] = L"Software\\Classes\\*\\shell\\tempalor.settimes\\command";

std::wstring Quoted(const std::wstring& text) {
  return L"\"" + text + L"\"";
}

// The build's Linux paths as Wine shows them: drive Z.
std::wstring SystemPathOf(const wchar_t* linux_path) {
  std::wstring path = std::wstring(L"Z:") + linux_path;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

std::wstring VerbCommand() {
  wchar_t text[1024] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_CURRENT_USER, kVerbCommand, nullptr, RRF_RT_REG_SZ, nullptr, text, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  return text;
}

// The verb's command for one file, as Explorer makes it: %1 is the file's whole name.
std::wstring CommandFor(const std::wstring& file) {
  std::wstring line = VerbCommand();
  const std::size_t at = line.find(L"%1");
  if (at != std::wstring::npos) line.replace(at, 2, file);
  return line;
}

// One started process; ended when the test is done with it.
class Start {
 public:
  Start(std::wstring line, const std::wstring& folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info_)) {
      info_ = {};
    }
  }
  ~Start() {
    if (info_.hProcess == nullptr) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(info_.hProcess, 1);
      WaitForSingleObject(info_.hProcess, 10000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  Start(const Start&) = delete;
  Start& operator=(const Start&) = delete;

  bool Started() const { return info_.hProcess != nullptr; }
  DWORD Id() const { return info_.dwProcessId; }
  bool Ended() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_OBJECT_0; }
  DWORD ExitCode() const {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }
  bool WaitForEnd() const { return WaitForSingleObject(info_.hProcess, 30000) == WAIT_OBJECT_0; }

 private:
  PROCESS_INFORMATION info_{};
};

DWORD RunToEnd(const std::wstring& line) {
  Start start(line, L"");
  if (!start.Started() || !start.WaitForEnd()) return ~DWORD{0};
  return start.ExitCode();
}

// A folder of its own with empty files in it, removed afterwards.
class Folder {
 public:
  explicit Folder(const std::wstring& name) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + name + L"-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~Folder() {
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    RemoveDirectoryW(path_.c_str());
  }
  const std::wstring& Path() const { return path_; }
  std::wstring Make(const std::wstring& name) {
    const std::wstring file = path_ + L"\\" + name;
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    files_.push_back(file);
    return file;
  }

 private:
  std::wstring path_;
  std::vector<std::wstring> files_;
};

std::vector<std::wstring> ListOf(HWND main) {
  HWND list = GetDlgItem(main, logic::IDC_FILE_LIST);
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  std::vector<std::wstring> entries;
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring entry(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry.data()));
    entry.resize(static_cast<std::size_t>(length));
    entries.push_back(entry);
  }
  return entries;
}

// The shown main windows of these starts, with the start each belongs to.
std::vector<std::pair<HWND, const Start*>> MainWindows(const std::vector<Start*>& starts) {
  std::vector<std::pair<HWND, const Start*>> found;
  for (const Start* start : starts) {
    if (HWND main = FindDialog(start->Id(), nullptr); main != nullptr)
      found.emplace_back(main, start);
  }
  return found;
}

// The process whose start is gathering the others' files, by the window it gathers with.
DWORD GatheringProcess() {
  DWORD process = 0;
  if (HWND window = FindWindowW(L"tempalor-start-tempalor", nullptr)) {
    GetWindowThreadProcessId(window, &process);
  }
  return process;
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
  // As the list sorts: without regard to case.
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  return names;
}

class ExplorerVerbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ClearStore();
    ASSERT_EQ(RunToEnd(Quoted(SystemPathOf(TEMPALOR_SETUP)) + L" /S"), 0u);
  }
  static void TearDownTestSuite() {
    wchar_t folder[MAX_PATH] = {};
    GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
    const std::wstring installed = std::wstring(folder) + L"\\Programs\\Tempalor";
    RunToEnd(Quoted(installed + L"\\uninstall.exe") + L" /S");
    // The uninstaller runs on from a copy of itself.
    WaitFor([&] { return GetFileAttributesW(installed.c_str()) == INVALID_FILE_ATTRIBUTES; });
    ClearStore();
  }
};

TEST_F(ExplorerVerbTest, SeveralFilesStartedAtOnceEndInOneWindow) {
  ASSERT_NE(VerbCommand().find(L"tempalor.exe\" \"%1\""), std::wstring::npos) << VerbCommand();
  Folder folder(L"verb");
  std::vector<std::wstring> files;
  for (const wchar_t* name :
       {L"b.txt", L"A.jpg", L"c mit Leerzeichen.txt", L"ä ö.png", L"e.txt", L"f.txt"}) {
    files.push_back(folder.Make(name));
  }
  // Explorer starts each in the file's folder, one right after the other.
  std::vector<std::unique_ptr<Start>> starts;
  for (const std::wstring& file : files) {
    starts.push_back(std::make_unique<Start>(CommandFor(file), folder.Path()));
    ASSERT_TRUE(starts.back()->Started());
  }
  std::vector<Start*> all;
  for (const auto& start : starts) all.push_back(start.get());

  std::vector<std::pair<HWND, const Start*>> windows;
  ASSERT_TRUE(WaitFor([&] {
    windows = MainWindows(all);
    return !windows.empty();
  }));
  // Every other start handed its file over and ended without a window of its own.
  for (const Start* start : all) {
    if (start == windows.front().second) continue;
    ASSERT_TRUE(start->WaitForEnd());
    EXPECT_EQ(start->ExitCode(), 0u);
  }
  EXPECT_EQ(MainWindows(all).size(), 1u);
  HWND main = windows.front().first;
  EXPECT_EQ(ListOf(main), Sorted(files));
  // As for files named on the command line: none selected.
  EXPECT_EQ(SendMessageW(GetDlgItem(main, logic::IDC_FILE_LIST), LB_GETCURSEL, 0, 0), LB_ERR);

  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(windows.front().second->WaitForEnd());
}

TEST_F(ExplorerVerbTest, NamesFromAnotherFolderStillNameTheirFiles) {
  Folder first(L"verb-first");
  Folder second(L"verb-second");
  const std::wstring here = first.Make(L"hier.txt");
  const std::wstring there = second.Make(L"dort.txt");
  const std::wstring command = VerbCommand();
  const std::wstring program = command.substr(0, command.find(L" \"%1\""));
  Start a(program + L" " + Quoted(here), first.Path());
  // The second start comes once the first gathers, so that it is the one handing over.
  ASSERT_TRUE(WaitFor([&] { return GatheringProcess() == a.Id(); }));
  // A relative name, typed in its own folder: the window joins it to that folder.
  Start b(program + L" dort.txt", second.Path());
  ASSERT_TRUE(b.WaitForEnd());
  EXPECT_EQ(b.ExitCode(), 0u);
  HWND main = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (main = FindDialog(a.Id(), nullptr)) != nullptr; }));
  EXPECT_EQ(ListOf(main), Sorted({here, there}));
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(a.WaitForEnd());
}

TEST_F(ExplorerVerbTest, AStartAfterTheWindowIsOpenGetsAWindowOfItsOwn) {
  Folder folder(L"verb-late");
  const std::wstring early = folder.Make(L"früh.txt");
  const std::wstring late = folder.Make(L"spät.txt");
  Start first(CommandFor(early), folder.Path());
  HWND first_window = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (first_window = FindDialog(first.Id(), nullptr)) != nullptr; }));

  // Not lost, and not added behind the user's back to a list already shown.
  Start second(CommandFor(late), folder.Path());
  HWND second_window = nullptr;
  ASSERT_TRUE(
      WaitFor([&] { return (second_window = FindDialog(second.Id(), nullptr)) != nullptr; }));
  EXPECT_EQ(ListOf(first_window), std::vector<std::wstring>{early});
  EXPECT_EQ(ListOf(second_window), std::vector<std::wstring>{late});
  PostMessageW(first_window, WM_CLOSE, 0, 0);
  PostMessageW(second_window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(first.WaitForEnd());
  EXPECT_TRUE(second.WaitForEnd());
}

}  // namespace
}  // namespace tempalor::testing
