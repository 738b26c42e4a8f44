// The options dialog of the Windows window, opened from the real system menu command.
#include <gtest/gtest.h>

#include <string>

#include "logic/dialog_template.h"
#include "logic/resource_ids.h"
#include "res/strings.h"
#include "win32/dialog_builder.h"
#include "win32/wide.h"
#include "win32/window_driver.h"

namespace tempalor::testing {
namespace {

using namespace logic;

class OptionsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearStore(); }
  void TearDown() override { ClearStore(); }
};

LRESULT CheckOf(HWND dialog, int id) {
  return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0);
}

bool Topmost(HWND window) {
  return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

HWND OpenOptions(WindowProgram& program, WPARAM command) {
  PostMessageW(program.Main(), WM_SYSCOMMAND, command, 0);
  return program.WaitForOwnedDialog();
}

// EndDialog enables the owner before it hides the dialog, and the dialog is destroyed only once
// its loop has ended: until then the next dialog's search can still find this one.
bool WaitUntilClosed(const WindowProgram& program, HWND dialog) {
  return WaitFor(
      [&] { return IsWindow(dialog) == FALSE && IsWindowEnabled(program.Main()) != FALSE; });
}

TEST_F(OptionsWindowTest, SystemCommandsSixteenToThirtyOneOpenTheTemplatesDialog) {
  WindowProgram program;
  ASSERT_NE(program.WaitForMainWindow(), nullptr);
  // The low four bits are the window system's.
  for (const WPARAM command : {WPARAM{16}, WPARAM{17}, WPARAM{31}}) {
    SCOPED_TRACE(command);
    HWND options = OpenOptions(program, command);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(TextOf(options), L"Info über vexo");
    // Modal: the main window takes no input meanwhile.
    EXPECT_FALSE(IsWindowEnabled(program.Main()));
    for (const ControlTemplate& row : OptionsTemplate().controls) {
      if (row.id == kNoId) continue;
      SCOPED_TRACE(std::string(row.name));
      HWND control = GetDlgItem(options, row.id);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(TextOf(control), win32::Widen(row.text));
      const win32::Win32Styles expected = win32::ControlStyles(row);
      EXPECT_EQ(GetWindowLongPtrW(control, GWL_STYLE) & static_cast<LONG_PTR>(expected.style),
                static_cast<LONG_PTR>(expected.style));
    }
    // Centred over the main window.
    RECT main{}, dialog{};
    GetWindowRect(program.Main(), &main);
    GetWindowRect(options, &dialog);
    EXPECT_NEAR((dialog.left + dialog.right) / 2, (main.left + main.right) / 2, 1);
    EXPECT_NEAR((dialog.top + dialog.bottom) / 2, (main.top + main.bottom) / 2, 1);
    PostMessageW(options, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitUntilClosed(program, options));
  }
  // Commands beside the range are not the program's: handled at once, and nothing opens.
  for (const WPARAM command : {WPARAM{15}, WPARAM{32}}) {
    SCOPED_TRACE(command);
    DWORD_PTR result = 0;
    EXPECT_NE(
        SendMessageTimeoutW(program.Main(), WM_SYSCOMMAND, command, 0, SMTO_NORMAL, 5000, &result),
        0);
    EXPECT_EQ(FindDialog(program.Process(), program.Main()), nullptr);
    EXPECT_TRUE(IsWindowEnabled(program.Main()));
  }
  ASSERT_TRUE(program.Close());
}

TEST_F(OptionsWindowTest, OkTakesTheBoxesAndTheWindowAppliesThemAtOnce) {
  StoreInt(L"Common", L"DragWarn", 0);
  WindowProgram program;
  ASSERT_NE(program.WaitForMainWindow(), nullptr);
  HWND options = OpenOptions(program, 16);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(CheckOf(options, IDC_ALWAYS_TOP), BST_UNCHECKED);
  EXPECT_EQ(CheckOf(options, IDC_DRAG_WARN), BST_UNCHECKED);
  SendMessageW(GetDlgItem(options, IDC_ALWAYS_TOP), BM_CLICK, 0, 0);
  SendMessageW(GetDlgItem(options, IDC_DRAG_SET), BM_CLICK, 0, 0);
  PostMessageW(GetDlgItem(options, 1), BM_CLICK, 0, 0);
  // The owner is enabled again before the window has applied the values.
  const std::wstring drag_title = win32::Widen(LoadString(IDS_TITLE_DRAGDROP));
  EXPECT_TRUE(WaitFor([&] {
    return IsWindowEnabled(program.Main()) && Topmost(program.Main()) &&
           TextOf(program.Main()) == drag_title;
  }));
  EXPECT_TRUE(Topmost(program.Main()));
  EXPECT_TRUE(program.Checked(IDC_DRAGDROP));
  EXPECT_EQ(TextOf(program.Main()), win32::Widen(LoadString(IDS_TITLE_DRAGDROP)));
  ASSERT_TRUE(program.PressEscape());
  // Options are saved whichever way the main window ended.
  EXPECT_EQ(ReadStored(L"Common", L"AlwaysTop")->number, 1);
  EXPECT_EQ(ReadStored(L"Common", L"DragSet")->number, 1);
  EXPECT_EQ(ReadStored(L"Common", L"DragWarn")->number, 0);
}

TEST_F(OptionsWindowTest, EscapeKeepsTheValuesYetTheyAreAppliedAgain) {
  // The partial state of a stored 2 survives a cancel; the hand-pressed toggle comes up again.
  StoreInt(L"Common", L"DragWarn", 2);
  StoreInt(L"Common", L"AlwaysTop", 7);
  StoreInt(L"Settings", L"SetDate", 1);
  WindowProgram program;
  ASSERT_NE(program.WaitForMainWindow(), nullptr);
  program.ClickLater(IDC_DRAGDROP);
  HWND warning = program.WaitForOwnedDialog();
  ASSERT_NE(warning, nullptr);
  PostMessageW(GetDlgItem(warning, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntilClosed(program, warning));
  ASSERT_TRUE(program.Checked(IDC_DRAGDROP));
  // 7 is on for the main window.
  EXPECT_TRUE(Topmost(program.Main()));
  HWND options = OpenOptions(program, 16);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(CheckOf(options, IDC_DRAG_WARN), BST_INDETERMINATE);
  EXPECT_EQ(CheckOf(options, IDC_ALWAYS_TOP), BST_UNCHECKED);
  SendMessageW(GetDlgItem(options, IDC_DRAG_SET), BM_CLICK, 0, 0);
  // Escape in the focused box, which is the first one.
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(options, nullptr), &gui));
  EXPECT_EQ(gui.hwndFocus, GetDlgItem(options, IDC_DRAG_SET));
  PostMessageW(gui.hwndFocus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  // The owner is enabled again before the window has applied the values.
  EXPECT_TRUE(WaitFor([&] {
    return IsWindowEnabled(program.Main()) && !Topmost(program.Main()) &&
           TextOf(program.Main()) == L"Tempalor";
  }));
  // The out-of-range 7 became 0 when the dialog opened: off now.
  EXPECT_FALSE(Topmost(program.Main()));
  EXPECT_FALSE(program.Checked(IDC_DRAGDROP));
  EXPECT_EQ(TextOf(program.Main()), L"Tempalor");
  ASSERT_TRUE(program.Close());
  EXPECT_EQ(ReadStored(L"Common", L"DragWarn")->number, 2);
  EXPECT_EQ(ReadStored(L"Common", L"DragSet")->number, 0);
  EXPECT_EQ(ReadStored(L"Common", L"AlwaysTop")->number, 0);
}

TEST_F(OptionsWindowTest, PermanentModeWithTheWarningWarnsAfterEveryClose) {
  StoreInt(L"Common", L"DragSet", 1);
  StoreInt(L"Common", L"DragWarn", 1);
  WindowProgram program;
  HWND box = program.WaitForStartBox();
  ASSERT_NE(box, nullptr);
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  ASSERT_NE(program.WaitForMainWindow(), nullptr);
  HWND options = OpenOptions(program, 16);
  ASSERT_NE(options, nullptr);
  PostMessageW(options, WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(WaitFor([&] {
    HWND owned = FindDialog(program.Process(), program.Main());
    return owned != nullptr && owned != options &&
           MessageBoxText(owned) == win32::Widen(LoadString(IDS_DRAG_WARNING));
  }));
  HWND warning = FindDialog(program.Process(), program.Main());
  PostMessageW(GetDlgItem(warning, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(program.Main()) != FALSE; }));
  ASSERT_TRUE(program.Close());
}

}  // namespace
}  // namespace tempalor::testing
