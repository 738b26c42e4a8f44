// The main window's rules over a fake window: start-up, enabling, entry fields, the list,
// drops, drag-and-drop mode, the options and the close capture.
#include "logic/main_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "core/clock.h"
#include "res/strings.h"
#include "support/fake_file_system.h"
#include "support/fake_main_view.h"
#include "support/fake_zone.h"
#include "support/fixed_clock.h"
#include "support/fixture_times.h"

namespace tempalor::logic {
namespace {

using testing::FakeFileSystem;
using testing::FakeMainView;
using Entries = std::vector<std::string>;

// Compared with the whole message text, so a change of the program's wording has to be made here
// too.
constexpr const char* kWarning =
    "Der Timestamp von per Drag-and-Drop\nin das Fenster gezogenen Dateien wird\n"
    "unmittelbar und unwiderruflich geändert!";
constexpr const char* kTitle = "Tempalor";
constexpr const char* kDragTitle = "Tempalor - DRAG & DROP-MODUS";

// 5 August 2003, 12:00 in Central European summer time.
constexpr Timestamp kToday = Timestamp::FromSeconds(1060077600);

// All three times are equal, so a test may check any one of them against the same number.
FileStatus StatusAt(std::int64_t mtime) {
  FileStatus status;
  status.m_btime = status.m_mtime = status.m_atime = Timestamp::FromSeconds(mtime);
  return status;
}

// A window over a fake file system holding three plain files with distinct times.
class MainPresenterTest : public ::testing::Test {
 protected:
  // Runs after the members are built; the presenter already refers to fs, and sees the files
  // because it reads them later.
  MainPresenterTest() {
    fs.Add("/d/A.txt", StatusAt(testing::kCreatedFile));  // 05.08.2003 14:03:27
    fs.Add("/d/b.txt", StatusAt(1000000000));             // 09.09.2001 03:46:40
    fs.Add("/d/c.txt", StatusAt(1100000000));             // 09.11.2004 12:33:20
  }

  bool Checked(int id) const { return view.Checked(id); }
  // Kept apart from construction so that a test can change settings or prepare the view first; the
  // start-up reads both.
  void Init() { presenter.OnInitDialog(); }

  FakeMainView view;
  SessionSettings settings;
  FakeFileSystem fs;
  FixedClock clock{kToday};
  // Declared last because it is handed the members above, which must exist before it and outlive
  // it.
  MainPresenter presenter{view, settings, fs, clock, "tempalor"};
};

// DragWarn is on here, yet no box appears: the warning belongs to the mode being on, not to the
// setting alone.
TEST_F(MainPresenterTest, FirstStartHasTheDocumentedStates) {
  settings.DragWarn = 1;
  Init();
  EXPECT_EQ(view.title, kTitle);
  EXPECT_FALSE(Checked(IDC_SET_DATE));
  EXPECT_FALSE(Checked(IDC_SET_TIME));
  EXPECT_FALSE(Checked(IDC_DRAGDROP));
  // With both switches off there is nothing to write, so the toggle, Start and both entry fields
  // are disabled.
  for (int id : {IDC_DRAGDROP, IDC_START, IDC_NEW_DATE, IDC_NEW_TIME}) {
    EXPECT_FALSE(view.IsEnabled(id)) << id;
  }
  for (int id : {IDC_SELECT_FILES, IDC_COPY_DATE, IDC_COPY_TIME, IDC_ENTER}) {
    EXPECT_TRUE(view.IsEnabled(id)) << id;
  }
  EXPECT_EQ(view.Text(IDC_NEW_DATE), "05.08.2003");
  EXPECT_EQ(view.Text(IDC_NEW_TIME), "00:00:00");
  EXPECT_TRUE(view.entries.empty());
  EXPECT_EQ(view.focus, IDC_FILE_LIST);
  EXPECT_TRUE(view.messages.empty());
  EXPECT_FALSE(view.topmost);
  // The log holds the calls in order, so this also fixes that the window is placed before its
  // title is set.
  EXPECT_EQ(view.log, (Entries{"centre", "title"}));
  ASSERT_EQ(view.menu.size(), 1u);
  EXPECT_EQ(view.menu[0].first, IDM_INFO);
  EXPECT_EQ(view.menu[0].second, "Inf&o über vexo...");
}

// Covers both switch values, the topmost flag and the stored entries. Commas serve as separators
// in "5,3,3", and the year 3 becomes 2003; in "25:7" the hour is brought down to 23 and the
// missing seconds become 00.
TEST_F(MainPresenterTest, StartUpTakesTheSettings) {
  settings.SetDate = 7;  // any value but 0 is on
  settings.SetTime = 0;
  settings.AlwaysTop = -1;
  settings.LastDate = "5,3,3";
  settings.LastTime = "25:7";
  Init();
  EXPECT_TRUE(Checked(IDC_SET_DATE));
  EXPECT_FALSE(Checked(IDC_SET_TIME));
  EXPECT_TRUE(view.topmost);
  // Both are normalised, also the one whose field is disabled.
  EXPECT_EQ(view.Text(IDC_NEW_DATE), "05.03.2003");
  EXPECT_EQ(view.Text(IDC_NEW_TIME), "23:07:00");
  EXPECT_FALSE(view.IsEnabled(IDC_NEW_TIME));
  // Start keeps the state it starts with, and an empty list does not change that.
  EXPECT_TRUE(view.IsEnabled(IDC_START));
  EXPECT_TRUE(view.IsEnabled(IDC_DRAGDROP));
  // The settings themselves stay as they were until the close.
  EXPECT_EQ(settings.LastDate, "5,3,3");
}

// left and top are compared only when moved is true; the other rows leave them at 0.
struct PlacementCase {
  const char* stored;
  bool can_place;
  bool moved;
  int left, top;
};

class Placement : public MainPresenterTest, public ::testing::WithParamInterface<PlacementCase> {};

// A stored position counts only if it starts with four numbers. "  7  9 1 2 x" passes, as leading
// blanks and trailing text do no harm, while "100 50" and "100 x 3 4" fall back to centring.
TEST_P(Placement, StoredCornerOrCentre) {
  const PlacementCase& c = GetParam();
  settings.WindowPos = c.stored;
  view.can_place = c.can_place;
  Init();
  // Counted rather than just found, so centring twice would fail as well.
  const bool centred = std::count(view.log.begin(), view.log.end(), "centre") == 1;
  EXPECT_EQ(centred, !c.moved);
  if (c.moved) {
    EXPECT_EQ(view.frame.left, c.left);
    EXPECT_EQ(view.frame.top, c.top);
    // The stored right and bottom do not set the size: the row "  7  9 1 2 x" would give a width
    // of 1 - 7 = -6, and the frame is still 480 wide.
    EXPECT_EQ(view.frame.right - view.frame.left, 480);  // the size stays the template's
  }
}

INSTANTIATE_TEST_SUITE_P(WindowPos, Placement,
                         ::testing::Values(PlacementCase{"100 50 580 330", true, true, 100, 50},
                                           PlacementCase{"-1200 40 -720 320", true, true, -1200,
                                                         40},
                                           PlacementCase{"  7  9 1 2 x", true, true, 7, 9},
                                           PlacementCase{"100 50", true, false, 0, 0},
                                           PlacementCase{"", true, false, 0, 0},
                                           PlacementCase{"100 x 3 4", true, false, 0, 0},
                                           // A window system that places windows itself.
                                           PlacementCase{"100 50 580 330", false, false, 0, 0}));

// The mode is switched on from the settings, so the user gets the same warning as after a click.
TEST_F(MainPresenterTest, TheStartUpWarningComesOnceTheWindowHasItsPlace) {
  settings.DragSet = 1;
  settings.DragWarn = 1;
  Init();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(view.messages[0].caption, "tempalor");
  EXPECT_EQ(view.messages[0].text, kWarning);
  // The box comes after the placing and before the title, so the title still lacks the mode while
  // the box is open.
  EXPECT_EQ(view.log, (Entries{"centre", "message", "title"}));
  // Both switches off: the toggle is pressed but disabled.
  EXPECT_TRUE(Checked(IDC_DRAGDROP));
  // The start-up sets the toggle from DragSet and its enabling from the switches; the two are
  // independent.
  EXPECT_FALSE(view.IsEnabled(IDC_DRAGDROP));
  EXPECT_EQ(view.title, kDragTitle);
}

TEST_F(MainPresenterTest, AnEmptyMenuTextGivesNoEntry) {
  // The override reaches beyond this presenter, so it is taken back right after the start-up,
  // before anything is checked.
  OverrideStringForTesting(IDS_INFO_MENU, "");
  Init();
  ResetStringOverrides();
  EXPECT_TRUE(view.menu.empty());
}

// Unlike a drop, which selects entry 0, the start-up shows the first file's times but leaves the
// selection at -1.
TEST_F(MainPresenterTest, TheCommandLineFileIsListedUnselectedAndShown) {
  settings.CommandLineFiles = {"/d/A.txt"};
  Init();
  EXPECT_EQ(view.entries, Entries{"/d/A.txt"});
  EXPECT_EQ(view.selection, -1);
  EXPECT_EQ(view.Text(IDC_CUR_DATE), "05.08.2003");
  EXPECT_EQ(view.Text(IDC_CUR_TIME), "14:03:27");
  EXPECT_FALSE(view.Text(IDC_STATUS_LINE).empty());
  // No switch on: Start is off, and the start-up does not evaluate the commands again.
  EXPECT_FALSE(view.IsEnabled(IDC_START));
}

// The files are given as c, b, A. The time shown is that of A.txt, so the sorting has to come
// before the first entry is looked up.
TEST_F(MainPresenterTest, SeveralCommandLineFilesAreSortedAndTheFirstIsShown) {
  settings.CommandLineFiles = {"/d/c.txt", "/d/b.txt", "/d/A.txt"};
  Init();
  EXPECT_EQ(view.entries, (Entries{"/d/A.txt", "/d/b.txt", "/d/c.txt"}));
  EXPECT_EQ(view.selection, -1);
  EXPECT_EQ(view.Text(IDC_CUR_TIME), "14:03:27");
}

// The text is listed as it stands, quotes and all, and is not split at the blank. An entry whose
// status cannot be read leaves the current fields and the status line empty.
TEST_F(MainPresenterTest, ACommandLineFileWithoutStatusShowsNothing) {
  settings.CommandLineFiles = {"\"/no/such file\" two"};
  Init();
  EXPECT_EQ(view.entries, Entries{"\"/no/such file\" two"});
  EXPECT_EQ(view.Text(IDC_CUR_DATE), "");
  EXPECT_EQ(view.Text(IDC_STATUS_LINE), "");
}

// The first four values set the window up, the last two are what UpdateCommandStates must make of
// it.
struct CommandStateCase {
  bool date, time, entry, start_before;
  bool drag_drop, start;
};

class CommandStates : public MainPresenterTest,
                      public ::testing::WithParamInterface<CommandStateCase> {};

// The toggle follows "date or time". Start goes off when both switches are off and on when a
// switch is on and the list has an entry; with a switch on and an empty list it keeps its state,
// which is why start_before matters. Two rows differ only in that value, and their results differ
// with it.
TEST_P(CommandStates, FollowTheRule) {
  const CommandStateCase& c = GetParam();
  // The file need not exist: the rule looks at the list, not at the disk.
  if (c.entry) view.entries = {"/no/such/file"};
  // Init is not called, so the states come from this setup alone. The toggle is pressed in each
  // case to show at the end that disabling does not release it.
  view.SetCheck(IDC_DRAGDROP, CheckState::Checked);
  view.SetCheck(IDC_SET_DATE, c.date ? CheckState::Checked : CheckState::Unchecked);
  view.SetCheck(IDC_SET_TIME, c.time ? CheckState::Checked : CheckState::Unchecked);
  view.SetEnabled(IDC_START, c.start_before);
  presenter.UpdateCommandStates();
  EXPECT_EQ(view.IsEnabled(IDC_DRAGDROP), c.drag_drop);
  EXPECT_EQ(view.IsEnabled(IDC_START), c.start);
  EXPECT_EQ(view.IsEnabled(IDC_NEW_DATE), c.date);
  EXPECT_EQ(view.IsEnabled(IDC_NEW_TIME), c.time);
  // Disabling leaves the toggle's state alone.
  EXPECT_TRUE(Checked(IDC_DRAGDROP));
}

// date, time, list has an entry, Start before -> toggle, Start
INSTANTIATE_TEST_SUITE_P(
    Table, CommandStates,
    ::testing::Values(CommandStateCase{false, false, true, true, false, false},
                      CommandStateCase{false, false, false, true, false, false},
                      CommandStateCase{true, false, true, false, true, true},
                      CommandStateCase{false, true, true, false, true, true},
                      CommandStateCase{true, true, true, false, true, true},
                      CommandStateCase{true, false, false, false, true, false},
                      CommandStateCase{true, false, false, true, true, true},
                      CommandStateCase{false, true, false, false, true, false}));

// Clicking a switch changes what is enabled but leaves the entry text as typed.
TEST_F(MainPresenterTest, SwitchClicksReevaluateTheCommandsAndKeepTheText) {
  settings.SetDate = 1;
  Init();
  view.SetText(IDC_NEW_DATE, "01.02.2004");
  view.SetCheck(IDC_SET_DATE, CheckState::Unchecked);  // the click flips it first
  // The presenter reads the switch and does not flip it, so the test has to do what the real
  // button does before sending the command.
  presenter.OnCommand(IDC_SET_DATE);
  EXPECT_FALSE(view.IsEnabled(IDC_NEW_DATE));
  // Start was enabled after the start-up; turning off the only switch turns it off, and from here
  // the empty list keeps it so.
  EXPECT_FALSE(view.IsEnabled(IDC_START));
  // Back on with an empty list: Start stays off.
  view.SetCheck(IDC_SET_DATE, CheckState::Checked);
  presenter.OnCommand(IDC_SET_DATE);
  EXPECT_TRUE(view.IsEnabled(IDC_NEW_DATE));
  EXPECT_FALSE(view.IsEnabled(IDC_START));
  EXPECT_TRUE(view.IsEnabled(IDC_DRAGDROP));
  EXPECT_EQ(view.Text(IDC_NEW_DATE), "01.02.2004");
}

// One entry field, the text typed into it and the text it must show once it is left or confirmed.
struct NormaliseCase {
  int field;
  const char* typed;
  bool enter;  // Enter in the field, else the field loses the focus
  const char* shown;
};

class Normalising : public MainPresenterTest,
                    public ::testing::WithParamInterface<NormaliseCase> {};

// An entry without a year, such as "5.3", is replaced by today's date, and the fixed clock makes
// that 05.08.2003. Years are completed, 4 to 2004 and 99 to 1999. The day is not checked against
// the month, so 31.02.1999 stands. In a time, 99 becomes hour 23 and missing parts become 00.
TEST_P(Normalising, OnFocusLossAndEnter) {
  const NormaliseCase& c = GetParam();
  Init();
  // The second field holds text that is no valid entry, so normalising the wrong field or both
  // would show.
  const int other = c.field == IDC_NEW_DATE ? IDC_NEW_TIME : IDC_NEW_DATE;
  view.SetText(c.field, c.typed);
  view.SetText(other, "untouched");
  if (c.enter) {
    // Enter carries no field of its own; the presenter finds the field by the focus, so it has to
    // be set first.
    view.focus = c.field;
    presenter.OnCommand(IDC_ENTER);
    EXPECT_EQ(view.focus, c.field);  // the focus stays
  } else {
    presenter.OnKillFocus(c.field);
  }
  EXPECT_EQ(view.Text(c.field), c.shown);
  EXPECT_EQ(view.Text(other), "untouched");
}

INSTANTIATE_TEST_SUITE_P(Fields, Normalising,
                         ::testing::Values(NormaliseCase{IDC_NEW_DATE, "5.3", false, "05.08.2003"},
                                           NormaliseCase{IDC_NEW_DATE, "5.3.4", true, "05.03.2004"},
                                           NormaliseCase{IDC_NEW_DATE, "31.2.99", true,
                                                         "31.02.1999"},
                                           NormaliseCase{IDC_NEW_TIME, "7:5", false, "07:05:00"},
                                           NormaliseCase{IDC_NEW_TIME, "99", true, "23:00:00"}));

// "x" and "y" are no valid entries, so any normalising would replace them. Enter is sent as a key
// here, with the focus on the list, on buttons and nowhere, and it must not set off a batch.
TEST_F(MainPresenterTest, EnterOrFocusLossElsewhereChangesNothing) {
  Init();
  view.SetText(IDC_NEW_DATE, "x");
  view.SetText(IDC_NEW_TIME, "y");
  for (int id :
       {int(IDC_FILE_LIST), int(IDC_SET_DATE), int(IDC_DRAGDROP), int(IDC_COPY_DATE), int(kNoId)}) {
    view.focus = id;
    presenter.OnEnterKey();
    presenter.OnKillFocus(id);
    EXPECT_EQ(view.focus, id);
  }
  EXPECT_EQ(view.Text(IDC_NEW_DATE), "x");
  EXPECT_EQ(view.Text(IDC_NEW_TIME), "y");
  EXPECT_TRUE(fs.writes.empty());
  EXPECT_TRUE(view.messages.empty());
}

// A row ties a copy button to the field it reads, the field it writes and the switch it turns on.
struct CopyCase {
  int copy, current, field, toggle;
  const char* shown;  // current text, as the list shows it
  const char* normalised;
};

class Copying : public MainPresenterTest, public ::testing::WithParamInterface<CopyCase> {};

// Without a file shown the current field is empty, and the copy must stop before it touches the
// entry or turns on the switch.
TEST_P(Copying, NothingShownDoesNothing) {
  const CopyCase& c = GetParam();
  Init();
  view.SetText(c.field, "before");
  presenter.OnCommand(c.copy);
  EXPECT_EQ(view.Text(c.field), "before");
  EXPECT_FALSE(Checked(c.toggle));
  EXPECT_FALSE(view.IsEnabled(c.field));
}

// Copying also turns on the matching switch and evaluates the commands again, so with a file in
// the list Start becomes available in one click.
TEST_P(Copying, CopiesSwitchesOnAndNormalises) {
  const CopyCase& c = GetParam();
  // The list needs an entry, or Start would keep its disabled state after the copy.
  settings.CommandLineFiles = {"/d/A.txt"};
  Init();
  // The shown text is put in by hand, so a row can use a year that no file of the fixture has:
  // 1.6.1975 becomes 01.06.1980.
  view.SetText(c.current, c.shown);
  // Makes sure that Start being on further down is the copy's doing and not left from the
  // start-up.
  ASSERT_FALSE(view.IsEnabled(IDC_START));
  presenter.OnCommand(c.copy);
  EXPECT_EQ(view.Text(c.field), c.normalised);
  EXPECT_TRUE(Checked(c.toggle));
  EXPECT_TRUE(view.IsEnabled(c.field));
  EXPECT_TRUE(view.IsEnabled(IDC_START));
  EXPECT_TRUE(view.IsEnabled(IDC_DRAGDROP));
  // A second copy sets the switch again; it is never toggled off.
  presenter.OnCommand(c.copy);
  EXPECT_TRUE(Checked(c.toggle));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Copying,
    ::testing::Values(CopyCase{IDC_COPY_DATE, IDC_CUR_DATE, IDC_NEW_DATE, IDC_SET_DATE,
                               "05.08.2003", "05.08.2003"},
                      CopyCase{IDC_COPY_TIME, IDC_CUR_TIME, IDC_NEW_TIME, IDC_SET_TIME, "14:03:27",
                               "14:03:27"},
                      // A year the entry does not take is brought to its bound.
                      CopyCase{IDC_COPY_DATE, IDC_CUR_DATE, IDC_NEW_DATE, IDC_SET_DATE, "1.6.1975",
                               "01.06.1980"}));

// The toggle is up, so a drop fills the list and shows the first file even though the date switch
// is on.
TEST_F(MainPresenterTest, ADropSortsSelectsTheFirstAndShowsIt) {
  settings.SetDate = 1;
  Init();
  // Put elsewhere first, so that the focus on the list can only come from the drop.
  view.focus = IDC_NEW_DATE;
  presenter.OnDropFiles({"/d/b.txt", "/d/A.txt", "/d/c.txt"});
  // ASCII letters without regard to case: A, b, c.
  EXPECT_EQ(view.entries, (Entries{"/d/A.txt", "/d/b.txt", "/d/c.txt"}));
  EXPECT_EQ(view.selection, 0);
  EXPECT_EQ(view.focus, IDC_FILE_LIST);
  EXPECT_EQ(view.Text(IDC_CUR_DATE), "05.08.2003");
  EXPECT_EQ(view.Text(IDC_CUR_TIME), "14:03:27");
  // Toggle up: nothing written.
  EXPECT_TRUE(fs.writes.empty());
}

// With the toggle down and a switch on, the drop itself runs the batch over the new list.
TEST_F(MainPresenterTest, ADropInDragDropModeChangesEveryFileAtOnce) {
  settings.DragSet = 1;
  settings.SetDate = 1;
  settings.LastDate = "24.12.2010";
  Init();
  // Off before the drop: the drop's closing UpdateCommandStates turns it on.
  view.SetEnabled(IDC_START, false);
  presenter.OnDropFiles({"/d/c.txt", "/d/b.txt", "/d/A.txt"});
  // Dates changed, times of day kept (CET in December).
  const std::int64_t christmas = 1293148800 - 3600;  // 24.12.2010 00:00 CET
  // The local time of day is kept, not the distance in seconds: b.txt had 03:46:40 in summer time
  // and has 03:46:40 in winter time afterwards, although the offset from UTC is an hour less.
  EXPECT_EQ(fs.StatusOf("/d/A.txt").m_mtime.Seconds(), christmas + 14 * 3600 + 3 * 60 + 27);
  EXPECT_EQ(fs.StatusOf("/d/b.txt").m_mtime.Seconds(), christmas + 3 * 3600 + 46 * 60 + 40);
  EXPECT_EQ(fs.StatusOf("/d/c.txt").m_mtime.Seconds(), christmas + 12 * 3600 + 33 * 60 + 20);
  // The current fields still show A's time before the change; the line is the last file's.
  EXPECT_EQ(view.Text(IDC_CUR_DATE), "05.08.2003");
  EXPECT_EQ(view.Text(IDC_CUR_TIME), "14:03:27");
  // The line names the last file with the time it had before the write, here c.txt with its old
  // 09.11.2004 12:33:20.
  EXPECT_EQ(view.Text(IDC_STATUS_LINE), "/d/c.txt 09.11.2004 12:33:20");
  EXPECT_FALSE(view.repaints.empty());
  // Shows that the drop ran to its end, past the batch.
  EXPECT_TRUE(view.IsEnabled(IDC_START));
  EXPECT_TRUE(view.messages.empty());
}

// DragSet presses the toggle at the start-up, but without a switch there is nothing to write, so
// the drop behaves as if the toggle were up.
TEST_F(MainPresenterTest, ADropInDragDropModeWithBothSwitchesOffOnlyFills) {
  settings.DragSet = 1;
  Init();
  presenter.OnDropFiles({"/d/b.txt", "/d/A.txt"});
  EXPECT_EQ(view.entries, (Entries{"/d/A.txt", "/d/b.txt"}));
  EXPECT_TRUE(fs.writes.empty());
  EXPECT_EQ(view.Text(IDC_CUR_TIME), "14:03:27");
  EXPECT_FALSE(view.IsEnabled(IDC_START));
}

// The sorted list is A, b, c. A.txt is changed, b.txt fails and shows an error box, and c.txt is
// not reached; what follows the batch in a drop is left out as well.
TEST_F(MainPresenterTest, AFailedWriteInADropEndsTheDropThere) {
  // The failure is tied to the middle file, so there is one file before it and one after it to
  // check.
  fs.FailWrites("/d/b.txt", EBUSY);
  settings.DragSet = 1;
  settings.SetDate = 1;
  settings.LastDate = "24.12.2010";
  Init();
  // Off before the drop: only the drop's closing UpdateCommandStates could turn it on.
  view.SetEnabled(IDC_START, false);
  std::string line_while_box_open;
  // Called while the box is open. The status line must already name the failing file then, as the
  // user reads both together.
  view.on_message = [&](const testing::ShownMessage&) {
    line_while_box_open = view.Text(IDC_STATUS_LINE);
  };
  presenter.OnDropFiles({"/d/c.txt", "/d/b.txt", "/d/A.txt"});
  ASSERT_EQ(view.messages.size(), 1u);  // the failure, and no summary after it
  EXPECT_EQ(view.messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(view.messages[0].caption, "tempalor");
  EXPECT_EQ(line_while_box_open, "/d/b.txt 09.09.2001 03:46:40");
  // The fake lists the failed attempt too, so b.txt appears here although its time was not
  // changed.
  EXPECT_EQ(fs.writes, (Entries{"/d/A.txt", "/d/b.txt"}));
  EXPECT_EQ(fs.StatusOf("/d/c.txt").m_mtime.Seconds(), 1100000000);
  // The failed batch ends the drop before its closing UpdateCommandStates, so Start keeps the
  // state set above.
  EXPECT_FALSE(view.IsEnabled(IDC_START));
}

// A folder in the list is skipped and the batch goes on; the skipped entries are counted by kind
// and reported in one box at the end, unlike a failed write, which ends the batch.
TEST_F(MainPresenterTest, StartRunsTheBatchOnlyAndSkipsAreSummed) {
  FileStatus folder = StatusAt(testing::kCreatedFile);
  folder.m_attribute = kAttributeDirectory;
  fs.Add("/d/sub", folder);
  settings.SetTime = 1;
  settings.LastTime = "08:00";
  Init();
  // The toggle is up, so this only fills the list. A.txt sorts before sub and is the file shown.
  presenter.OnDropFiles({"/d/sub", "/d/A.txt"});
  const std::string current_time = view.Text(IDC_CUR_TIME);
  // Off although the list and the switch would allow it, so any new evaluation by the Start
  // command would show as a change.
  view.SetEnabled(IDC_START, false);
  presenter.OnCommand(IDC_START);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].icon, MessageIcon::Error);
  EXPECT_NE(view.messages[0].text.find("Verzeichnisse: 1"), std::string::npos);
  EXPECT_EQ(fs.writes, Entries{"/d/A.txt"});
  // Neither the times shown nor the enabling are looked at again.
  EXPECT_EQ(view.Text(IDC_CUR_TIME), current_time);
  EXPECT_FALSE(view.IsEnabled(IDC_START));
}

// Having nothing to do counts as success: RunBatch returns true without a write, a new status line
// or a repaint.
TEST_F(MainPresenterTest, StartWithBothSwitchesOffDoesNothing) {
  settings.CommandLineFiles = {"/d/A.txt"};
  Init();
  const std::string line = view.Text(IDC_STATUS_LINE);
  EXPECT_TRUE(presenter.RunBatch());
  EXPECT_TRUE(fs.writes.empty());
  EXPECT_EQ(view.Text(IDC_STATUS_LINE), line);
  EXPECT_TRUE(view.repaints.empty());
}

// A selection change refreshes the current fields, a double click opens the box; both read the
// selected entry's status.
TEST_F(MainPresenterTest, TheSelectionAndTheInformationBox) {
  Init();
  presenter.OnDropFiles({"/d/A.txt", "/d/b.txt", "/d/c.txt", "/zz/no/such/file"});
  view.selection = 1;
  presenter.OnSelChangeFileList();
  EXPECT_EQ(view.Text(IDC_CUR_TIME), "03:46:40");
  presenter.OnDblClkFileList();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].icon, MessageIcon::Information);
  // The caption counts from one: selection 1 of four entries is "2/4".
  EXPECT_EQ(view.messages[0].caption, "2/4");
  // The path has 8 characters and is followed by two line breaks, which makes the 10 compared.
  EXPECT_EQ(view.messages[0].text.substr(0, 10), "/d/b.txt\n\n");
  // An entry without a status shows nothing new and no box.
  view.selection = 3;
  presenter.OnSelChangeFileList();
  // The fields keep the times of b.txt, the last entry that could be read.
  EXPECT_EQ(view.Text(IDC_CUR_TIME), "03:46:40");
  presenter.OnDblClkFileList();
  EXPECT_EQ(view.messages.size(), 1u);
  // Nor does an empty list.
  view.entries.clear();
  view.selection = -1;
  presenter.OnSelChangeFileList();
  presenter.OnDblClkFileList();
  EXPECT_EQ(view.messages.size(), 1u);
}

// Each showing of a file's times looks at the zone afresh; the showings, the box and the batch
// all read in the zone the window was given.
TEST(MainPresenterZone, EachShowingSeesTheZoneAsItIsThen) {
  FakeMainView view;
  SessionSettings settings;
  FakeFileSystem fs;
  fs.Add("/d/A.txt", StatusAt(testing::kCreatedFile));  // 12:03:27 UTC
  FixedClock clock{kToday};
  // Declared before the presenter, which is given it at construction and goes on using it; Change
  // alters it in place under the running presenter.
  testing::FakeZone zone(2 * 3600);
  MainPresenter presenter{view, settings, fs, clock, "tempalor", zone};
  presenter.OnInitDialog();
  // The toggle is up and both switches are off, so the drop shows the time without writing.
  // 12:03:27 UTC reads as 14:03:27 at +2.
  presenter.OnDropFiles({"/d/A.txt"});
  EXPECT_EQ(view.Text(IDC_CUR_TIME), "14:03:27");
  zone.Change(testing::FakeZone(-4 * 3600));
  // The same file and selection, but 12:03:27 UTC is now 08:03:27 at -4, so a time text or an
  // offset kept from before would fail.
  presenter.OnSelChangeFileList();
  EXPECT_EQ(view.Text(IDC_CUR_TIME), "08:03:27");
  zone.Change(testing::FakeZone(9 * 3600));
  presenter.OnDblClkFileList();
  ASSERT_EQ(view.messages.size(), 1u);
  // At +9 the box must read 21:03:27, although the current field still shows the text from -4.
  EXPECT_NE(view.messages[0].text.find("05.08.2003, 21:03:27 letzte Änderung"), std::string::npos)
      << view.messages[0].text;
  // Set in the view without a click command; the batch reads the switch and the entry when it
  // runs.
  view.SetCheck(IDC_SET_TIME, CheckState::Checked);
  view.SetText(IDC_NEW_TIME, "12:00:00");
  ASSERT_TRUE(presenter.RunBatch());
  // 12:00 at +9 lies 7 hours, or 25200 seconds, before kToday's 10:00 UTC: 1060077600 - 25200 =
  // 1060052400.
  EXPECT_EQ(fs.StatusOf("/d/A.txt").m_mtime.Seconds(), 1060052400) << "12:00 at +9, 03:00 UTC";
}

// The picker fills, sorts, selects and shows as a drop does, but does not evaluate the commands or
// run the batch.
TEST_F(MainPresenterTest, ThePickerReplacesTheListWithoutReevaluating) {
  settings.CommandLineFiles = {"/d/b.txt"};
  Init();
  // Cancelled: nothing changes.
  presenter.OnCommand(IDC_SELECT_FILES);
  EXPECT_EQ(view.picker_titles, Entries{"Dateien auswählen..."});
  EXPECT_EQ(view.entries, Entries{"/d/b.txt"});
  EXPECT_EQ(view.selection, -1);
  // Chosen with Start off and a switch turned on meanwhile: Start stays off.
  ASSERT_FALSE(view.IsEnabled(IDC_START));
  // Changed without its command, so the enabling still stems from the start-up. Any evaluation by
  // the picker would enable Start and the date field, which the checks at the end rule out.
  view.SetCheck(IDC_SET_DATE, CheckState::Checked);
  view.picker_answer = Entries{"/d/c.txt", "/d/A.txt"};
  presenter.OnCommand(IDC_SELECT_FILES);
  EXPECT_EQ(view.entries, (Entries{"/d/A.txt", "/d/c.txt"}));
  EXPECT_EQ(view.selection, 0);
  EXPECT_EQ(view.focus, IDC_FILE_LIST);
  EXPECT_EQ(view.Text(IDC_CUR_TIME), "14:03:27");
  EXPECT_FALSE(view.IsEnabled(IDC_START));
  EXPECT_FALSE(view.IsEnabled(IDC_NEW_DATE));
  EXPECT_TRUE(fs.writes.empty());
}

// The stored warning setting, the toggle's state after the click and the number of boxes expected.
struct ModeCase {
  int drag_warn;
  bool pressed;
  int warnings;
};

class DragDropMode : public MainPresenterTest, public ::testing::WithParamInterface<ModeCase> {};

// Switching the mode on warns if DragWarn is anything but 0, as the row with -3 shows; switching
// it off does not warn. The title follows the toggle either way.
TEST_P(DragDropMode, TitleAndWarning) {
  const ModeCase& c = GetParam();
  settings.SetTime = 1;
  Init();
  // Set after the start-up, so the presenter has to read the setting at the click and not keep an
  // early copy.
  settings.DragWarn = c.drag_warn;
  view.SetCheck(IDC_DRAGDROP, c.pressed ? CheckState::Checked : CheckState::Unchecked);
  presenter.OnCommand(IDC_DRAGDROP);
  ASSERT_EQ(int(view.messages.size()), c.warnings);
  if (c.warnings > 0) {
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(view.messages[0].text, kWarning);
  }
  EXPECT_EQ(view.title, c.pressed ? kDragTitle : kTitle);
  EXPECT_EQ(Checked(IDC_DRAGDROP), c.pressed);  // the warning cannot stop the switch
}

INSTANTIATE_TEST_SUITE_P(Table, DragDropMode,
                         ::testing::Values(ModeCase{1, true, 1}, ModeCase{0, true, 0},
                                           ModeCase{-3, true, 1}, ModeCase{1, false, 0}));

// The values 16 to 31 count as the program's own command: both ends of the range open the dialog,
// and their neighbours 15 and 32 do not.
TEST_F(MainPresenterTest, OnlyTheProgramsOwnSystemCommandsOpenTheOptions) {
  Init();
  for (unsigned command : {16u, 17u, 31u}) presenter.OnSysCommand(command);
  EXPECT_EQ(view.options_runs, 3);
  for (unsigned command : {15u, 32u, 0xF060u}) presenter.OnSysCommand(command);
  EXPECT_EQ(view.options_runs, 3);
}

// What the settings hold before, whether the user switched the toggle by hand meanwhile, what the
// dialog returns and how many warnings follow.
struct OptionsCase {
  OptionValues before;
  bool toggle_by_hand;
  OptionValues answer;  // what the dialog leaves in the values
  int warnings;
};

class ClosingTheOptions : public MainPresenterTest,
                          public ::testing::WithParamInterface<OptionsCase> {};

// The dialog works on a copy of the three values. Once it closes, the presenter stores them and
// applies them even if none has changed, which is why a toggle switched by hand goes back to
// DragSet.
TEST_P(ClosingTheOptions, AppliesThemAtOnce) {
  const OptionsCase& c = GetParam();
  settings.AlwaysTop = c.before.AlwaysTop;
  settings.DragSet = c.before.DragSet;
  settings.DragWarn = 0;  // no warning at start
  Init();
  // The real value goes in only after the start-up, so a warning counted below cannot stem from
  // there.
  settings.DragWarn = c.before.DragWarn;
  if (c.toggle_by_hand) {
    view.SetCheck(IDC_DRAGDROP,
                  Checked(IDC_DRAGDROP) ? CheckState::Unchecked : CheckState::Checked);
    presenter.OnCommand(IDC_DRAGDROP);
  }
  // Drops what the switch by hand may have shown; only the boxes that follow the dialog are
  // counted.
  view.messages.clear();
  OptionValues handed{};
  view.options_answer = [&](OptionValues& values) {
    // Taken before the answer replaces the values, to check that the dialog starts from the
    // current settings.
    handed = values;
    values = c.answer;
  };
  presenter.OnSysCommand(IDM_INFO);
  EXPECT_EQ(handed.AlwaysTop, c.before.AlwaysTop);
  EXPECT_EQ(handed.DragSet, c.before.DragSet);
  EXPECT_EQ(handed.DragWarn, c.before.DragWarn);
  EXPECT_EQ(settings.AlwaysTop, c.answer.AlwaysTop);
  EXPECT_EQ(settings.DragSet, c.answer.DragSet);
  EXPECT_EQ(settings.DragWarn, c.answer.DragWarn);
  EXPECT_EQ(view.topmost, c.answer.AlwaysTop != 0);
  EXPECT_EQ(Checked(IDC_DRAGDROP), c.answer.DragSet != 0);
  EXPECT_EQ(view.title, c.answer.DragSet != 0 ? kDragTitle : kTitle);
  EXPECT_EQ(int(view.messages.size()), c.warnings);
}

INSTANTIATE_TEST_SUITE_P(Table, ClosingTheOptions,
                         ::testing::Values(OptionsCase{{0, 0, 0}, false, {1, 1, 0}, 0},
                                           OptionsCase{{0, 0, 1}, false, {0, 1, 1}, 1},
                                           // Closed without a change: a hand switch is undone ...
                                           OptionsCase{{0, 0, 0}, true, {0, 0, 0}, 0},
                                           // ... and the permanent mode warns again.
                                           OptionsCase{{0, 1, 1}, false, {0, 1, 1}, 1}));

// Being disabled only keeps the user's clicks away from the toggle; the options still press it,
// and it stays disabled because both switches are off.
TEST_F(MainPresenterTest, TheOptionsSetTheToggleEvenWhileItIsDisabled) {
  Init();
  ASSERT_FALSE(view.IsEnabled(IDC_DRAGDROP));
  view.options_answer = [](OptionValues& values) { values.DragSet = 1; };
  presenter.OnSysCommand(IDM_INFO);
  EXPECT_TRUE(Checked(IDC_DRAGDROP));
  EXPECT_FALSE(view.IsEnabled(IDC_DRAGDROP));
}

// Closing writes the window's state back into the settings. The entries are stored without
// normalising, as the next start-up does that, and the switches are stored as 0 or 1, so the 5
// does not return.
TEST_F(MainPresenterTest, CloseCapturesTheValuesAsTheyStand) {
  settings.SetDate = 5;
  Init();
  // Set after the start-up and without a focus loss, so nothing has normalised the text before the
  // close.
  view.SetText(IDC_NEW_DATE, "7,8");
  view.SetText(IDC_NEW_TIME, " 9 ");
  view.SetCheck(IDC_SET_DATE, CheckState::Unchecked);
  view.SetCheck(IDC_SET_TIME, CheckState::Checked);
  view.SetCheck(IDC_DRAGDROP, CheckState::Checked);
  view.frame = {-20, 30, 460, 290};
  EXPECT_TRUE(presenter.OnClose());
  EXPECT_EQ(settings.LastDate, "7,8");  // as typed
  EXPECT_EQ(settings.LastTime, " 9 ");
  EXPECT_EQ(settings.SetDate, 0);
  EXPECT_EQ(settings.SetTime, 1);
  // Left, top, right and bottom, separated by blanks: the form the start-up reads again, negative
  // numbers included.
  EXPECT_EQ(settings.WindowPos, "-20 30 460 290");
  EXPECT_EQ(settings.DragSet, 0);  // the toggle is not stored
}

// While the window is minimised the close is still granted, but the settings keep what they held
// before, entries and switches as well as the position.
TEST_F(MainPresenterTest, CloseWhileMinimisedCapturesNothing) {
  settings.LastDate = "1.2.2003";
  settings.SetDate = 5;
  settings.WindowPos = "20 30 1 1";
  Init();
  view.SetText(IDC_NEW_DATE, "7,8");
  view.SetCheck(IDC_SET_DATE, CheckState::Unchecked);
  view.minimised = true;
  EXPECT_TRUE(presenter.OnClose());  // the window closes all the same
  EXPECT_EQ(settings.LastDate, "1.2.2003");
  EXPECT_EQ(settings.SetDate, 5);
  EXPECT_EQ(settings.WindowPos, "20 30 1 1");
}

// While a box or dialog is open the window takes no input. Its modal loop goes on delivering
// the window's events (a drop from the desktop reaches a disabled window); each of them is let
// go, and none is kept for after the box. The list, the toggle down and the date switch on are
// such that a drop or a Start taken meanwhile would write.
struct BoxCase {
  const char* name;
  // A plain function pointer, so the lambdas below can capture nothing and get all they need as
  // arguments. It must open exactly one box.
  void (*open)(MainPresenter& presenter, FakeMainView& view, FakeFileSystem& fs);
  // GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
  // struct.
  friend void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }
};

class WhileABoxIsOpen : public MainPresenterTest, public ::testing::WithParamInterface<BoxCase> {
 protected:
  // Every event of the window but a focus loss, each of which would change something.
  void DeliverEveryEvent() {
    EXPECT_FALSE(presenter.TakesInput());
    // Copied before the events, as the comparison afterwards needs the state from before them.
    const Entries entries = view.entries.ToVector();
    const std::size_t writes = fs.writes.size();
    const std::size_t boxes = view.messages.size();
    const std::size_t pickers = view.picker_titles.size();
    const int options = view.options_runs;
    const std::string title = view.title;
    // From here the view is prepared so that an event taken by mistake leaves a trace: showing a
    // file would replace "unchanged", normalising would turn 1.1.2001 into 01.01.2001, and
    // evaluating the commands would enable the date field again, as its switch is on.
    view.SetText(IDC_CUR_TIME, "unchanged");
    view.SetText(IDC_NEW_DATE, "1.1.2001");
    view.SetEnabled(IDC_NEW_DATE, false);
    view.focus = IDC_NEW_DATE;
    // With an entry selected, the selection change and the double click have something they could
    // act on.
    view.selection = 0;

    presenter.OnDropFiles({"/d/c.txt"});
    presenter.OnCommand(IDC_START);
    presenter.OnCommand(IDC_SELECT_FILES);
    presenter.OnCommand(IDC_DRAGDROP);
    presenter.OnCommand(IDC_SET_DATE);
    presenter.OnCommand(IDC_COPY_DATE);
    presenter.OnCommand(IDC_ENTER);
    presenter.OnEnterKey();
    presenter.OnSelChangeFileList();
    presenter.OnDblClkFileList();
    presenter.OnSysCommand(IDM_INFO);
    // The close is refused, not put off, so the window stays while its box is open.
    EXPECT_FALSE(presenter.OnClose());

    EXPECT_EQ(view.entries.ToVector(), entries);
    EXPECT_EQ(fs.writes.size(), writes);
    EXPECT_EQ(view.messages.size(), boxes);
    EXPECT_EQ(view.picker_titles.size(), pickers);
    EXPECT_EQ(view.options_runs, options);
    EXPECT_EQ(view.title, title);
    EXPECT_EQ(view.Text(IDC_CUR_TIME), "unchanged");
    EXPECT_EQ(view.Text(IDC_NEW_DATE), "1.1.2001");
    EXPECT_FALSE(view.IsEnabled(IDC_NEW_DATE));
    // Had the close been taken, this would be the 1.1.2001 from the field.
    EXPECT_EQ(settings.LastDate, "24.12.2010");  // nothing captured
  }
};

// Opens one box per case and delivers the window's events from inside it, then checks that input
// is taken again once the box has closed.
TEST_P(WhileABoxIsOpen, TheWindowTakesNoInputAndAfterItDoes) {
  settings.SetDate = 1;
  settings.DragWarn = 1;
  settings.LastDate = "24.12.2010";
  Init();
  presenter.OnDropFiles({"/d/A.txt", "/d/b.txt"});
  // The toggle is still up here, so any write counted later belongs to the case itself.
  ASSERT_TRUE(fs.writes.empty());
  int open = 0;
  auto while_open = [&] {
    // Should an event open a box of its own after all, that one is not looked into.
    if (open++ == 0) DeliverEveryEvent();
  };
  // The message boxes, the picker and the options dialog have a hook each; all three lead to the
  // same check, so a case need not say which kind it opens.
  view.on_message = [&](const testing::ShownMessage&) { while_open(); };
  view.on_picker = while_open;
  view.options_answer = [&](OptionValues&) { while_open(); };
  // Returns after the box has closed, so the hooks and the events they deliver have run by then.
  GetParam().open(presenter, view, fs);
  // Exactly one box: 0 would mean that the events were not delivered at all, 2 that one of them
  // opened another box or that the case did.
  EXPECT_EQ(open, 1);

  // Closed: the next drop is taken, and changes the file at once.
  EXPECT_TRUE(presenter.TakesInput());
  // The events were meant for the first box only; a message after this point must not deliver them
  // again.
  view.on_message = nullptr;
  view.SetCheck(IDC_DRAGDROP, CheckState::Checked);
  const std::size_t writes = fs.writes.size();
  // No case alters c.txt or makes its write fail, so the list is replaced by it and exactly one
  // more write follows.
  presenter.OnDropFiles({"/d/c.txt"});
  EXPECT_EQ(view.entries.ToVector(), Entries{"/d/c.txt"});
  EXPECT_EQ(fs.writes.size(), writes + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, WhileABoxIsOpen,
    ::testing::Values(BoxCase{"DragAndDropWarning",
                              [](MainPresenter& p, FakeMainView& v, FakeFileSystem&) {
                                v.SetCheck(IDC_DRAGDROP,
                                           CheckState::Checked);  // the click's own doing
                                // The warning comes because DragWarn is on; the toggle is down
                                // while it is open.
                                p.OnCommand(IDC_DRAGDROP);
                              }},
                      BoxCase{"InformationBox",
                              [](MainPresenter& p, FakeMainView& v, FakeFileSystem&) {
                                v.SetCheck(IDC_DRAGDROP, CheckState::Checked);
                                // The drop before has selected the first entry, whose status the
                                // box shows.
                                p.OnDblClkFileList();
                              }},
                      BoxCase{"FailedWrite",
                              [](MainPresenter& p, FakeMainView& v, FakeFileSystem& fs) {
                                // A.txt is written first, then b.txt fails, so the error box opens
                                // in the middle of the batch.
                                fs.FailWrites("/d/b.txt", EBUSY);
                                v.SetCheck(IDC_DRAGDROP, CheckState::Checked);
                                p.OnCommand(IDC_START);
                              }},
                      BoxCase{"SummaryOfSkippedFiles",
                              [](MainPresenter& p, FakeMainView& v, FakeFileSystem& fs) {
                                FileStatus folder = StatusAt(testing::kCreatedFile);
                                folder.m_attribute = kAttributeDirectory;
                                // Makes the listed A.txt a folder after the drop. The batch skips
                                // it, and the summary box follows when the list is done.
                                fs.Add("/d/A.txt", folder);
                                v.SetCheck(IDC_DRAGDROP, CheckState::Checked);
                                p.OnCommand(IDC_START);
                              }},
                      BoxCase{"OptionsDialog",
                              [](MainPresenter& p, FakeMainView& v, FakeFileSystem&) {
                                v.SetCheck(IDC_DRAGDROP, CheckState::Checked);
                                // The hook leaves the values alone, so DragSet stays 0 and closing
                                // the dialog releases the toggle without a warning; the test
                                // presses it again for the last drop.
                                p.OnSysCommand(IDM_INFO);
                              }},
                      BoxCase{"FilePicker",
                              [](MainPresenter& p, FakeMainView& v, FakeFileSystem&) {
                                v.SetCheck(IDC_DRAGDROP, CheckState::Checked);
                                // No answer is set, so the picker ends as cancelled and the list
                                // stays as it was.
                                p.OnCommand(IDC_SELECT_FILES);
                              }}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tempalor::logic
