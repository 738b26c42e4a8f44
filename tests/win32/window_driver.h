// Drives the real window program from outside, as a person or an assistive tool would: finds its
// dialogs and controls by id, sets texts, presses buttons, reads everything back, and looks at
// the registry it leaves behind.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win32/windows_api.h"

namespace tempalor::testing {

// The program's own settings key: HKCU\Software\morvane\tempalor.
void ClearStore();
void StoreInt(const wchar_t* group, const wchar_t* key, std::int32_t value);
void StoreText(const wchar_t* group, const wchar_t* key, const std::wstring& text);

struct StoredValue {
  DWORD type = REG_NONE;
  std::int32_t number = 0;
  std::wstring text;
};
std::optional<StoredValue> ReadStored(const wchar_t* group, const wchar_t* key);

// Polls until it holds; false after some seconds.
bool WaitFor(const std::function<bool()>& condition);

std::wstring TextOf(HWND window);
// The dialog-manager's windows (#32770) of a process that are shown and owned by `owner`
// (nullptr: the top-level ones).
HWND FindDialog(DWORD process, HWND owner, bool visible_only = true);
// The first static text of a message box: the message.
std::wstring MessageBoxText(HWND box);

// One run of the program.
class WindowProgram {
 public:
  // Starts the program with these arguments (each quoted) or this raw tail of the command line.
  explicit WindowProgram(const std::vector<std::wstring>& arguments = {});
  static WindowProgram WithRawTail(const std::wstring& tail);
  ~WindowProgram();
  WindowProgram(WindowProgram&& other) noexcept;
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  // The main window, once it is shown; nullptr when it did not come up.
  HWND WaitForMainWindow();
  HWND Main() const { return main_; }
  HWND Item(int id) const { return GetDlgItem(main_, id); }
  DWORD Process() const { return info_.dwProcessId; }

  // A message box or dialog that the main window owns, once shown.
  HWND WaitForOwnedDialog();
  // While the main window is hidden (a warning at start), the box owned by it.
  HWND WaitForStartBox();

  // Clicks that open nothing modal return once handled; the others return at once.
  void Click(int id) const;
  void ClickLater(int id) const;
  void SetText(int id, const std::wstring& text) const;
  std::wstring Text(int id) const { return TextOf(Item(id)); }
  bool Checked(int id) const;
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
  // Moves the keyboard focus through the dialog manager, as Tab would.
  void FocusOn(int id) const;
  std::vector<std::wstring> ListEntries() const;
  RECT Frame() const;

  // Ends the run: the close box, or Escape pressed in the focused control. Both wait until the
  // process has ended and return whether it did.
  bool Close();
  bool PressEscape();
  bool WaitForExit();

 private:
  explicit WindowProgram(const std::wstring& command_line, bool);

  PROCESS_INFORMATION info_{};
  HWND main_ = nullptr;
};

// Drops the files at a point of the screen from a drag source on the X display, which Wine
// turns into WM_DROPFILES for the window underneath. False when the drop did not happen.
bool DropFromDesktop(POINT at, const std::vector<std::wstring>& files);

// The program's path as the system names it.
std::wstring WindowProgramPath();
// Today's date as the date field shows it.
std::wstring TodayText();

}  // namespace tempalor::testing
