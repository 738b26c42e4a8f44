// The Windows window, run for real under the test's display and driven from outside.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "core/version_text.h"
#include "logic/dialog_template.h"
#include "logic/resource_ids.h"
#include "res/strings.h"
#include "support/win32_files.h"
#include "win32/dialog_builder.h"
#include "win32/wide.h"
#include "win32/window_driver.h"

namespace tempalor::testing {
namespace {

using namespace logic;
using win32::Widen;

std::wstring String(int id) {
  return Widen(LoadString(id));
}

std::wstring FrameText(const RECT& r) {
  return std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " + std::to_wstring(r.right) +
         L" " + std::to_wstring(r.bottom);
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearStore(); }
  void TearDown() override { ClearStore(); }
};

std::int32_t StoredInt(const wchar_t* group, const wchar_t* key) {
  const auto value = ReadStored(group, key);
  EXPECT_TRUE(value.has_value()) << key;
  if (!value) return INT_MIN + 7;
  EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD)) << key;
  return value->number;
}

std::wstring StoredText(const wchar_t* group, const wchar_t* key) {
  const auto value = ReadStored(group, key);
  EXPECT_TRUE(value.has_value()) << key;
  if (!value) return L"<missing>";
  EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ)) << key;
  return value->text;
}

TEST_F(MainWindowTest, FirstStartShowsTheDefaultsAndStoresAllNineValues) {
  // Today as the program saw it at its start: the day before or after, on a run over midnight.
  const std::wstring day_before = TodayText();
  WindowProgram program;
  ASSERT_NE(program.WaitForMainWindow(), nullptr);
  EXPECT_EQ(TextOf(program.Main()), L"Tempalor");
  EXPECT_FALSE(program.Checked(IDC_SET_DATE));
  EXPECT_FALSE(program.Checked(IDC_SET_TIME));
  for (const int id : {IDC_DRAGDROP, IDC_START, IDC_NEW_DATE, IDC_NEW_TIME}) {
    EXPECT_FALSE(program.Enabled(id)) << id;
  }
  EXPECT_TRUE(program.Enabled(IDC_SELECT_FILES));
  const std::wstring today = program.Text(IDC_NEW_DATE);
  EXPECT_TRUE(today == day_before || today == TodayText()) << today;
  EXPECT_EQ(program.Text(IDC_NEW_TIME), L"00:00:00");
  EXPECT_TRUE(program.ListEntries().empty());

  // Centred on the free area of the screen.
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const RECT frame = program.Frame();
  EXPECT_NEAR((frame.left + frame.right) / 2, (area.left + area.right) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, (area.top + area.bottom) / 2, 1);

  ASSERT_TRUE(program.Close());
  EXPECT_EQ(StoredText(L"Common", L"WindowPos"), FrameText(frame));
  EXPECT_EQ(StoredInt(L"Common", L"Cool"), 2);
  EXPECT_EQ(StoredInt(L"Common", L"AlwaysTop"), 0);
  EXPECT_EQ(StoredInt(L"Common", L"DragSet"), 0);
  EXPECT_EQ(StoredInt(L"Common", L"DragWarn"), 1);
  EXPECT_EQ(StoredText(L"Settings", L"LastDate"), today);
  EXPECT_EQ(StoredText(L"Settings", L"LastTime"), L"00:00:00");
  EXPECT_EQ(StoredInt(L"Settings", L"SetDate"), 0);
  EXPECT_EQ(StoredInt(L"Settings", L"SetTime"), 0);
}

// With no console to print to, the information options answer in a box, before any window and
// without reading or storing a setting.
TEST_F(MainWindowTest, HelpAndVersionAnswerInABoxAndStoreNothing) {
  const std::pair<const wchar_t*, std::wstring> cases[] = {
      {L"--help", L"Aufruf: tempalor [DATEI]...\n"},
      {L"--version", Widen(VersionText("tempalor"))},
  };
  for (const auto& [argument, start] : cases) {
    SCOPED_TRACE(argument);
    WindowProgram program(std::vector<std::wstring>{L"C:\\some file.txt", argument});
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = FindDialog(program.Process(), nullptr)) != nullptr; }));
    EXPECT_EQ(MessageBoxText(box).substr(0, start.size()), start);
    EXPECT_EQ(TextOf(box), L"tempalor");
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(program.WaitForExit());
    EXPECT_EQ(program.Main(), nullptr);
    EXPECT_FALSE(ReadStored(L"Common", L"Cool").has_value());
    EXPECT_FALSE(ReadStored(L"Settings", L"LastDate").has_value());
  }
}

TEST_F(MainWindowTest, EveryRunAdvancesTheCounterAndTheLargestIsFollowedByTheSmallest) {
  const struct {
    std::int32_t stored;
    std::int32_t after;
  } cases[] = {{1, 2}, {41, 42}, {INT_MAX, INT_MIN}, {-1, 0}};
  for (const auto& c : cases) {
    ClearStore();
    StoreInt(L"Common", L"Cool", c.stored);
    WindowProgram program;
    ASSERT_NE(program.WaitForMainWindow(), nullptr);
    // Escape stores no window values, and still counts the run.
    ASSERT_TRUE(program.PressEscape());
    EXPECT_EQ(StoredInt(L"Common", L"Cool"), c.after) << c.stored;
  }
}

// The window is the template: every control where its row puts it, with its styles.
TEST_F(MainWindowTest, ControlsStandWhereTheirTemplateRowsPutThemWithTheirStyles) {
  WindowProgram program;
  ASSERT_NE(program.WaitForMainWindow(), nullptr);
  const DialogTemplate& layout = MainTemplate();
  HWND main = program.Main();

  const win32::Win32Styles dialog = win32::DialogStyles(layout);
  const LONG_PTR style = GetWindowLongPtrW(main, GWL_STYLE);
  const LONG_PTR ex_style = GetWindowLongPtrW(main, GWL_EXSTYLE);
  EXPECT_EQ(style & static_cast<LONG_PTR>(dialog.style & ~DS_SETFONT),
            static_cast<LONG_PTR>(dialog.style & ~DS_SETFONT));
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
  EXPECT_EQ(ex_style & (WS_EX_ACCEPTFILES | WS_EX_APPWINDOW), WS_EX_ACCEPTFILES | WS_EX_APPWINDOW);

  // Dialog units from the client area, which is the template's size.
  RECT client{};
  GetClientRect(main, &client);
  const double across = client.right / static_cast<double>(layout.width);
  const double down = client.bottom / static_cast<double>(layout.height);
  EXPECT_GT(across, 1.0);
  EXPECT_GT(down, 1.0);

  HWND previous = nullptr;
  for (const ControlTemplate& row : layout.controls) {
    SCOPED_TRACE(std::string(row.name));
    HWND control = program.Item(row.id);
    ASSERT_NE(control, nullptr);
    const win32::Win32Styles expected = win32::ControlStyles(row);
    // The dialog manager draws a border of a 3D dialog's control as a sunken client edge; an
    // empty list shows its scroll bar only once it has more entries than room.
    const auto style_bits = static_cast<LONG_PTR>(expected.style & ~(WS_BORDER | WS_VSCROLL));
    const LONG_PTR got = GetWindowLongPtrW(control, GWL_STYLE);
    const LONG_PTR got_ex = GetWindowLongPtrW(control, GWL_EXSTYLE);
    EXPECT_EQ(got & style_bits, style_bits);
    EXPECT_EQ(got_ex & static_cast<LONG_PTR>(expected.ex_style),
              static_cast<LONG_PTR>(expected.ex_style));
    if (expected.style & WS_BORDER) {
      EXPECT_TRUE((got & WS_BORDER) != 0 || (got_ex & WS_EX_CLIENTEDGE) != 0);
    }
    EXPECT_EQ(IsWindowVisible(control) != FALSE, (row.style & kHidden) == 0);
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_NEAR(r.left, row.rect.x * across, 1.5);
    EXPECT_NEAR(r.top, row.rect.y * down, 1.5);
    EXPECT_NEAR(r.right - r.left, row.rect.width * across, 1.5);
    EXPECT_NEAR(r.bottom - r.top, row.rect.height * down, 1.5);
    // Table order is tab order: each control follows the one before it.
    if (previous != nullptr) {
      EXPECT_EQ(GetWindow(previous, GW_HWNDNEXT), control);
    }
    previous = control;
    if (!row.text.empty()) {
      EXPECT_EQ(TextOf(control), Widen(row.text));
    }
  }
  EXPECT_EQ(program.Checked(IDC_ENTER), false);
  EXPECT_EQ(SendMessageW(main, DM_GETDEFID, 0, 0), MAKELRESULT(IDC_ENTER, DC_HASDEFID));
}

TEST_F(MainWindowTest, StoredPositionsPlaceTheWindowOrLeaveItCentred) {
  const struct {
    const wchar_t* stored;
    bool placed;
    LONG left, top;
  } cases[] = {
      {L"100 50 580 330", true, 100, 50},
      {L"-1200 40 -720 320", true, -1200, 40},
      {L"100 50", false, 0, 0},
      {L"kaputt", false, 0, 0},
  };
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.stored));
    ClearStore();
    StoreText(L"Common", L"WindowPos", c.stored);
    WindowProgram program;
    ASSERT_NE(program.WaitForMainWindow(), nullptr);
    const RECT frame = program.Frame();
    if (c.placed) {
      EXPECT_EQ(frame.left, c.left);
      EXPECT_EQ(frame.top, c.top);
    } else {
      EXPECT_NEAR((frame.left + frame.right) / 2, (area.left + area.right) / 2, 1);
    }
    ASSERT_TRUE(program.Close());
    EXPECT_EQ(StoredText(L"Common", L"WindowPos"), FrameText(frame));
  }
}

TEST_F(MainWindowTest, StoredSwitchesAndTextsComeBackNormalised) {
  StoreInt(L"Settings", L"SetDate", 1);
  StoreText(L"Settings", L"LastDate", L"5.6.2003");
  StoreText(L"Settings", L"LastTime", L"7:5");
  WindowProgram program;
  ASSERT_NE(program.WaitForMainWindow(), nullptr);
  EXPECT_TRUE(program.Checked(IDC_SET_DATE));
  EXPECT_FALSE(program.Checked(IDC_SET_TIME));
  EXPECT_EQ(program.Text(IDC_NEW_DATE), L"05.06.2003");
  EXPECT_EQ(program.Text(IDC_NEW_TIME), L"07:05:00");
  EXPECT_TRUE(program.Enabled(IDC_NEW_DATE));
  EXPECT_FALSE(program.Enabled(IDC_NEW_TIME));
  EXPECT_TRUE(program.Enabled(IDC_DRAGDROP));
  EXPECT_TRUE(program.Enabled(IDC_START));  // as the template leaves it
  ASSERT_TRUE(program.PressEscape());
}

// Escape and a close while minimised store what was loaded; the close box stores the window.
TEST_F(MainWindowTest, OnlyTheCloseBoxCapturesTheWindowsValues) {
  enum class End { Escape, CloseBox, CloseMinimised };
  const struct {
    End end;
    bool captured;
  } cases[] = {{End::Escape, false}, {End::CloseBox, true}, {End::CloseMinimised, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.end));
    ClearStore();
    StoreText(L"Common", L"WindowPos", L"100 50 580 330");
    StoreText(L"Settings", L"LastDate", L"31.02.2003");
    WindowProgram program;
    ASSERT_NE(program.WaitForMainWindow(), nullptr);
    // Typed, and not left: the text goes into the store as it stands.
    program.SetText(IDC_NEW_DATE, L"1.1.2004");
    program.Click(IDC_SET_TIME);
    SetWindowPos(program.Main(), nullptr, 200, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    const RECT moved = program.Frame();
    ASSERT_EQ(moved.left, 200);
    switch (c.end) {
      case End::Escape:
        ASSERT_TRUE(program.PressEscape());
        break;
      case End::CloseBox:
        ASSERT_TRUE(program.Close());
        break;
      case End::CloseMinimised:
        ShowWindow(program.Main(), SW_MINIMIZE);
        ASSERT_TRUE(WaitFor([&] { return IsIconic(program.Main()) != FALSE; }));
        ASSERT_TRUE(program.Close());
        break;
    }
    EXPECT_EQ(StoredText(L"Common", L"WindowPos"),
              c.captured ? FrameText(moved) : L"100 50 580 330");
    EXPECT_EQ(StoredText(L"Settings", L"LastDate"), c.captured ? L"1.1.2004" : L"31.02.2003");
    EXPECT_EQ(StoredInt(L"Settings", L"SetTime"), c.captured ? 1 : 0);
    EXPECT_EQ(StoredInt(L"Common", L"Cool"), 2);
  }
}

TEST_F(MainWindowTest, CommandLineNamesOneFileWhenJoinedElseEachArgumentIsAnEntry) {
  Win32TempDir dir;
  MakeWin32File(dir / L"b.txt");
  MakeWin32File(dir / L"a b.txt");
  MakeWin32File(dir / L"c.txt");
  const struct {
    std::wstring tail;
    std::vector<std::wstring> entries;
  } cases[] = {
      // Unquoted, a name with a blank arrives as two arguments that join into it.
      {dir / L"a" + L" b.txt", {dir / L"a b.txt"}},
      {L"\"" + (dir / L"c.txt") + L"\" \"" + (dir / L"b.txt") + L"\"",
       {dir / L"b.txt", dir / L"c.txt"}},
      {L"\"" + (dir / L"c.txt") + L"\" \"" + (dir / L"missing.txt") + L"\"", {dir / L"c.txt"}},
      {L"   ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    WindowProgram program = WindowProgram::WithRawTail(c.tail);
    ASSERT_NE(program.WaitForMainWindow(), nullptr);
    EXPECT_EQ(program.ListEntries(), c.entries);
    // Listed, not selected; the first one's times are shown.
    EXPECT_EQ(SendMessageW(program.Item(IDC_FILE_LIST), LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(program.Text(IDC_CUR_DATE).empty(), c.entries.empty());
    ASSERT_TRUE(program.PressEscape());
  }
}

TEST_F(MainWindowTest, ATypedDateAndStartChangeTheFilesOnDisk) {
  Win32TempDir dir;
  const std::vector<std::wstring> files = {dir / L"zwei.txt", dir / L"eins.txt", dir / L"drei.txt"};
  // 15.06.2010 08:09:10 UTC; the test runs in UTC.
  const std::uint64_t written = TicksOfUnixSeconds(1276589350);
  const std::uint64_t accessed = TicksOfUnixSeconds(1276000000);
  std::vector<Win32Times> before;
  for (const std::wstring& file : files) {
    MakeWin32File(file);
    SetWin32Times(file, accessed, written);
    before.push_back(ReadWin32Times(file));
  }
  WindowProgram program(files);
  ASSERT_NE(program.WaitForMainWindow(), nullptr);
  EXPECT_EQ(program.ListEntries(), (std::vector<std::wstring>{files[2], files[1], files[0]}));
  EXPECT_EQ(program.Text(IDC_CUR_DATE), L"15.06.2010");
  EXPECT_EQ(program.Text(IDC_CUR_TIME), L"08:09:10");

  program.Click(IDC_SET_DATE);
  EXPECT_TRUE(program.Enabled(IDC_NEW_DATE));
  EXPECT_TRUE(program.Enabled(IDC_START));
  program.FocusOn(IDC_NEW_DATE);
  program.SetText(IDC_NEW_DATE, L"1.2.2004");
  // Leaving the field brings it into its normal form.
  program.FocusOn(IDC_START);
  EXPECT_EQ(program.Text(IDC_NEW_DATE), L"01.02.2004");
  program.Click(IDC_START);

  // 01.02.2004 08:09:10 UTC: the date changed, the time of day kept.
  const std::uint64_t expected = TicksOfUnixSeconds(1075622950);
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const Win32Times after = ReadWin32Times(files[i]);
    EXPECT_EQ(after.written, expected);
    EXPECT_EQ(after.accessed, before[i].accessed);
  }
  // The current-value fields still show the times from before the change.
  EXPECT_EQ(program.Text(IDC_CUR_DATE), L"15.06.2010");
  EXPECT_FALSE(program.Text(IDC_STATUS_LINE).empty());
  ASSERT_TRUE(program.Close());
  EXPECT_EQ(StoredText(L"Settings", L"LastDate"), L"01.02.2004");
  EXPECT_EQ(StoredInt(L"Settings", L"SetDate"), 1);
}

TEST_F(MainWindowTest, DragAndDropModeWarnsWhenAskedAndRetitlesTheWindow) {
  for (const std::int32_t warn : {1, 0}) {
    SCOPED_TRACE(warn);
    ClearStore();
    StoreInt(L"Settings", L"SetDate", 1);
    StoreInt(L"Common", L"DragWarn", warn);
    WindowProgram program;
    ASSERT_NE(program.WaitForMainWindow(), nullptr);
    if (warn != 0) {
      program.ClickLater(IDC_DRAGDROP);
      HWND box = program.WaitForOwnedDialog();
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(TextOf(box), L"tempalor");
      EXPECT_EQ(MessageBoxText(box), String(IDS_DRAG_WARNING));
      EXPECT_TRUE(program.Checked(IDC_DRAGDROP));
      EXPECT_FALSE(IsWindowEnabled(program.Main()));
      PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
      ASSERT_TRUE(
          WaitFor([&] { return FindDialog(program.Process(), program.Main()) == nullptr; }));
    } else {
      program.Click(IDC_DRAGDROP);
      EXPECT_EQ(FindDialog(program.Process(), program.Main()), nullptr);
    }
    ASSERT_TRUE(WaitFor([&] { return TextOf(program.Main()) == String(IDS_TITLE_DRAGDROP); }));
    program.Click(IDC_DRAGDROP);
    EXPECT_FALSE(program.Checked(IDC_DRAGDROP));
    EXPECT_EQ(TextOf(program.Main()), L"Tempalor");
    EXPECT_EQ(FindDialog(program.Process(), program.Main()), nullptr);
    ASSERT_TRUE(program.Close());
    // The toggle is not stored.
    EXPECT_EQ(StoredInt(L"Common", L"DragSet"), 0);
  }
}

// The system's picker: a folder, then several names in it; every chosen file is listed, with its
// folder, sorted, and the first one is shown.
TEST_F(MainWindowTest, FilesChosenInThePickerReplaceTheList) {
  Win32TempDir dir;
  const std::vector<std::wstring> names = {L"Zebra.txt", L"affe.txt", L"Mitte.txt"};
  for (const std::wstring& name : names) MakeWin32File(dir / name);
  WindowProgram program({dir / L"Zebra.txt"});
  ASSERT_NE(program.WaitForMainWindow(), nullptr);
  program.ClickLater(IDC_SELECT_FILES);
  HWND picker = program.WaitForOwnedDialog();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(TextOf(picker), String(IDS_SELECT_TITLE));
  // The name field of the Explorer-style picker, and its OK button.
  HWND name_field = GetDlgItem(picker, 0x47C);
  if (HWND edit = FindWindowExW(name_field, nullptr, L"Edit", nullptr)) name_field = edit;
  ASSERT_NE(name_field, nullptr);
  auto enter = [&](const std::wstring& text) {
    SendMessageW(name_field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    PostMessageW(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(picker, IDOK)));
  };
  enter(dir.path());
  ASSERT_TRUE(WaitFor([&] { return TextOf(name_field).empty(); }));
  enter(L"\"Zebra.txt\" \"affe.txt\" \"Mitte.txt\"");
  ASSERT_TRUE(WaitFor([&] { return FindDialog(program.Process(), program.Main()) == nullptr; }));
  ASSERT_TRUE(WaitFor([&] { return program.ListEntries().size() == 3; }));
  EXPECT_EQ(program.ListEntries(),
            (std::vector<std::wstring>{dir / L"affe.txt", dir / L"Mitte.txt", dir / L"Zebra.txt"}));
  EXPECT_EQ(SendMessageW(program.Item(IDC_FILE_LIST), LB_GETCURSEL, 0, 0), 0);
  EXPECT_FALSE(program.Text(IDC_CUR_DATE).empty());
  ASSERT_TRUE(program.PressEscape());
}

// A real drop from the desktop: the list takes the dropped files, and in drag-and-drop mode they
// are changed at once.
TEST_F(MainWindowTest, ADropReplacesTheListAndInDragAndDropModeChangesTheFilesAtOnce) {
  Win32TempDir dir;
  MakeWin32File(dir / L"alt.txt");
  const std::vector<std::wstring> dropped = {dir / L"Zweiter Teil.txt", dir / L"Erster Teil.txt"};
  const std::uint64_t written = TicksOfUnixSeconds(1276589350);  // 15.06.2010 08:09:10 UTC
  for (const std::wstring& file : dropped) {
    MakeWin32File(file);
    SetWin32Times(file, 0, written);
  }
  for (const bool mode : {false, true}) {
    SCOPED_TRACE(mode);
    ClearStore();
    StoreInt(L"Settings", L"SetDate", 1);
    StoreText(L"Settings", L"LastDate", L"24.12.2003");
    StoreInt(L"Common", L"DragSet", mode ? 1 : 0);
    StoreInt(L"Common", L"DragWarn", 0);
    WindowProgram program({dir / L"alt.txt"});
    ASSERT_NE(program.WaitForMainWindow(), nullptr);
    RECT list{};
    GetWindowRect(program.Item(IDC_FILE_LIST), &list);
    ASSERT_TRUE(DropFromDesktop({list.left + 40, list.top + 40}, dropped));
    const std::vector<std::wstring> sorted = {dropped[1], dropped[0]};
    ASSERT_TRUE(WaitFor([&] { return program.ListEntries() == sorted; }));
    // The first entry is selected and shows its times from before any change.
    EXPECT_TRUE(WaitFor([&] { return program.Text(IDC_CUR_DATE) == L"15.06.2010"; }));
    EXPECT_EQ(SendMessageW(program.Item(IDC_FILE_LIST), LB_GETCURSEL, 0, 0), 0);
    // 24.12.2003 08:09:10 UTC in the mode; untouched without it.
    const std::uint64_t expected = mode ? TicksOfUnixSeconds(1072253350) : written;
    for (const std::wstring& file : dropped) {
      EXPECT_TRUE(WaitFor([&] { return ReadWin32Times(file).written == expected; })) << file;
    }
    ASSERT_TRUE(program.Close());
    for (const std::wstring& file : dropped) SetWin32Times(file, 0, written);
  }
}

// While the warning is open the window is disabled, yet Wine hands it a drop from the desktop,
// and messages posted to it arrive: the window takes none of them, and keeps none for later.
TEST_F(MainWindowTest, WhileTheWarningIsOpenTheWindowTakesNoDropNorCommand) {
  Win32TempDir dir;
  const std::wstring listed = dir / L"gelistet.txt";
  const std::wstring dropped = dir / L"gezogen.txt";
  const std::uint64_t written = TicksOfUnixSeconds(1276589350);  // 15.06.2010 08:09:10 UTC
  for (const std::wstring& file : {listed, dropped}) {
    MakeWin32File(file);
    SetWin32Times(file, 0, written);
  }
  StoreInt(L"Settings", L"SetDate", 1);
  StoreText(L"Settings", L"LastDate", L"24.12.2003");
  StoreInt(L"Common", L"DragWarn", 1);
  WindowProgram program({listed});
  ASSERT_NE(program.WaitForMainWindow(), nullptr);
  ASSERT_TRUE(program.Enabled(IDC_START));
  RECT list{};
  GetWindowRect(program.Item(IDC_FILE_LIST), &list);
  const POINT at{list.left + 40, list.top + 40};

  program.ClickLater(IDC_DRAGDROP);
  HWND box = program.WaitForOwnedDialog();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), String(IDS_DRAG_WARNING));
  EXPECT_FALSE(IsWindowEnabled(program.Main()));
  EXPECT_TRUE(DropFromDesktop(at, {dropped}));
  program.ClickLater(IDC_START);
  PostMessageW(program.Main(), WM_COMMAND, IDCANCEL, 0);  // Escape
  PostMessageW(program.Main(), WM_CLOSE, 0, 0);
  // Queued behind all of these: once the box is gone, each of them has been delivered.
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return FindDialog(program.Process(), program.Main()) == nullptr; }));

  EXPECT_TRUE(IsWindow(program.Main()));
  EXPECT_TRUE(IsWindowVisible(program.Main()));
  EXPECT_EQ(TextOf(program.Main()), String(IDS_TITLE_DRAGDROP));
  EXPECT_EQ(program.ListEntries(), std::vector<std::wstring>{listed});
  EXPECT_EQ(ReadWin32Times(listed).written, written);
  EXPECT_EQ(ReadWin32Times(dropped).written, written);

  // Closed: the same drop is taken, and changes the file at once (24.12.2003 08:09:10 UTC).
  ASSERT_TRUE(DropFromDesktop(at, {dropped}));
  ASSERT_TRUE(WaitFor([&] { return program.ListEntries() == std::vector<std::wstring>{dropped}; }));
  EXPECT_TRUE(
      WaitFor([&] { return ReadWin32Times(dropped).written == TicksOfUnixSeconds(1072253350); }));
  EXPECT_EQ(ReadWin32Times(listed).written, written);
  ASSERT_TRUE(program.Close());
}

TEST_F(MainWindowTest, PermanentModeWarnsBeforeTheWindowIsFirstShown) {
  StoreInt(L"Common", L"DragSet", 1);
  WindowProgram program;
  HWND box = program.WaitForStartBox();
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(IsWindowVisible(program.Main()));
  EXPECT_EQ(MessageBoxText(box), String(IDS_DRAG_WARNING));
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  ASSERT_NE(program.WaitForMainWindow(), nullptr);
  EXPECT_EQ(TextOf(program.Main()), String(IDS_TITLE_DRAGDROP));
  // Checked, and disabled while neither switch is on.
  EXPECT_TRUE(program.Checked(IDC_DRAGDROP));
  EXPECT_FALSE(program.Enabled(IDC_DRAGDROP));
  ASSERT_TRUE(program.PressEscape());
}

}  // namespace
}  // namespace tempalor::testing
