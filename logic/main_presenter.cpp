#include "main_presenter.h"

#include <chrono>
#include <optional>

#include "core/batch.h"
#include "core/date_time_entry.h"
#include "core/entry_order.h"
#include "core/file_status.h"
#include "core/read_ahead.h"
#include "logic/resource_ids.h"
#include "res/strings.h"

namespace tempalor::logic {

// Shows the batch's lines in the status line. The run takes no input, so the line is painted
// on the spot, at most every 50 ms; the last line always stands at the end.
class MainPresenter::StatusOutlet final : public BatchOutlet {
 public:
  explicit StatusOutlet(MainPresenter& presenter) : presenter_(presenter) {}

  void ShowEntry(std::string_view entry, FileClass file_class, const FileStatus& status) override {
    // The batch reuses the entry's bytes for the next one.
    entry_.assign(entry);
    file_class_ = file_class;
    status_ = status;
    pending_ = true;
    const auto now = std::chrono::steady_clock::now();
    if (!painted_ || now - last_paint_ >= std::chrono::milliseconds(50)) {
      Flush();
      presenter_.view_.RepaintNow(IDC_STATUS_LINE);
      painted_ = true;
      last_paint_ = now;
    }
  }

  void ShowError(const std::string& text) override {
    Flush();
    presenter_.ShowMessage(MessageIcon::Error, presenter_.application_name_, text);
  }

  void Flush() {
    if (!pending_) return;
    pending_ = false;
    presenter_.controls_.SetText(IDC_STATUS_LINE,
                                 ComposeBatchLine(entry_, file_class_, status_, presenter_.zone_));
  }

 private:
  MainPresenter& presenter_;
  bool painted_ = false;
  std::chrono::steady_clock::time_point last_paint_;
  bool pending_ = false;
  std::string entry_;
  FileClass file_class_ = FileClass::Plain;
  FileStatus status_;
};

// Counts a box or dialog while it is open. Its modal loop goes on delivering the window's
// events, which must not start a second run or a second box inside the first.
class MainPresenter::BoxOpen {
 public:
  explicit BoxOpen(MainPresenter& presenter) : presenter_(presenter) { ++presenter_.open_boxes_; }
  ~BoxOpen() { --presenter_.open_boxes_; }
  BoxOpen(const BoxOpen&) = delete;
  BoxOpen& operator=(const BoxOpen&) = delete;

 private:
  MainPresenter& presenter_;
};

void MainPresenter::ShowMessage(MessageIcon icon, std::string_view caption, std::string_view text) {
  const BoxOpen open(*this);
  view_.ShowMessage(icon, caption, text);
}

MainPresenter::MainPresenter(MainView& view, SessionSettings& settings, FileSystem& file_system,
                             const Clock& clock, std::string application_name, const Zone& zone)
    : view_(view),
      controls_(view.Controls()),
      settings_(settings),
      file_system_(file_system),
      clock_(clock),
      application_name_(std::move(application_name)),
      zone_(zone) {}

// The window comes up in this order: the options entry in the system menu (unless its text
// is empty), the topmost layer, the stored position (or, failing that, the centre of the
// screen, so that a warning shown next stands where the window will appear), the switches
// and the new-value texts from the settings, the title (with the warning when the toggle
// starts pressed), the enabling, both texts normalised, and the command-line files listed
// without being selected. The keyboard focus then goes to the list.
void MainPresenter::OnInitDialog() {
  if (const std::string_view info = LoadString(IDS_INFO_MENU); !info.empty()) {
    view_.AddSystemMenuEntry(IDM_INFO, info);
  }
  ApplyTopmost();
  if (!RestoreWindowPosition()) view_.CentreWindow();
  // Setting a check state is no click.
  controls_.SetCheck(IDC_DRAGDROP,
                     settings_.DragSet != 0 ? CheckState::Checked : CheckState::Unchecked);
  controls_.SetCheck(IDC_SET_DATE,
                     settings_.SetDate != 0 ? CheckState::Checked : CheckState::Unchecked);
  controls_.SetCheck(IDC_SET_TIME,
                     settings_.SetTime != 0 ? CheckState::Checked : CheckState::Unchecked);
  controls_.SetText(IDC_NEW_DATE, settings_.LastDate);
  controls_.SetText(IDC_NEW_TIME, settings_.LastTime);
  UpdateDragDropMode();
  UpdateCommandStates();
  NormaliseNewDate();
  NormaliseNewTime();
  if (!settings_.CommandLineFiles.empty()) AddCommandLineFiles();
  controls_.SetFocus(IDC_FILE_LIST);
}

void MainPresenter::AddCommandLineFiles() {
  // Sorted in among whatever is there, and not selected; the first one's times are shown.
  EntryList entries = view_.ListEntries();
  for (const std::string& file : settings_.CommandLineFiles) entries.push_back(file);
  SortEntries(entries);
  view_.SetListEntries(std::move(entries));
  ShowFileTimes(view_.ListEntries().Path(0));
}

void MainPresenter::OnCommand(int id) {
  if (!TakesInput()) return;
  switch (id) {
    case IDC_ENTER:
      OnEnterKey();
      break;
    case IDC_START:
      RunBatch();
      break;
    case IDC_COPY_DATE:
      CopyCurrentDate();
      break;
    case IDC_COPY_TIME:
      CopyCurrentTime();
      break;
    case IDC_DRAGDROP:
      UpdateDragDropMode();
      break;
    case IDC_SET_DATE:
    case IDC_SET_TIME:
      UpdateCommandStates();
      break;
    case IDC_SELECT_FILES:
      OnSelectFiles();
      break;
    default:
      break;
  }
}

void MainPresenter::OnKillFocus(int id) {
  if (id == IDC_NEW_DATE) NormaliseNewDate();
  if (id == IDC_NEW_TIME) NormaliseNewTime();
}

// Enter tidies the field being edited and leaves the focus where it was.
void MainPresenter::OnEnterKey() {
  if (!TakesInput()) return;
  OnKillFocus(controls_.FocusedControl());
}

bool MainPresenter::IsChecked(int id) const {
  return controls_.Check(id) == CheckState::Checked;
}

void MainPresenter::UpdateCommandStates() {
  const bool set_date = IsChecked(IDC_SET_DATE);
  const bool set_time = IsChecked(IDC_SET_TIME);
  if (set_date || set_time) {
    controls_.SetEnabled(IDC_DRAGDROP, true);
    // With an empty list Start keeps whatever state it had.
    if (!view_.ListEntries().empty()) controls_.SetEnabled(IDC_START, true);
  } else {
    // The toggle keeps its check state while it is disabled.
    controls_.SetEnabled(IDC_DRAGDROP, false);
    controls_.SetEnabled(IDC_START, false);
  }
  controls_.SetEnabled(IDC_NEW_DATE, set_date);
  controls_.SetEnabled(IDC_NEW_TIME, set_time);
}

void MainPresenter::UpdateDragDropMode() {
  // The warning cannot stop the switch: the mode is on once the box has been closed.
  if (IsChecked(IDC_DRAGDROP)) {
    if (settings_.DragWarn != 0) {
      ShowMessage(MessageIcon::Warning, application_name_, LoadString(IDS_DRAG_WARNING));
    }
    view_.SetTitle(LoadString(IDS_TITLE_DRAGDROP));
  } else {
    view_.SetTitle(LoadString(IDS_TITLE));
  }
}

void MainPresenter::ApplyTopmost() {
  view_.SetTopmost(settings_.AlwaysTop != 0);
}

// Only the top-left corner of four stored numbers is used: the window keeps its template size.
bool MainPresenter::RestoreWindowPosition() {
  const auto rect = ParseWindowPos(settings_.WindowPos);
  if (!rect) return false;
  return view_.MoveWindow(rect->left, rect->top);
}

bool MainPresenter::ShowFileTimes(const std::string& entry) {
  const auto status = file_system_.GetStatus(entry);
  if (!status) return false;
  zone_.Refresh();
  const ShownTimes shown = ComposeShownTimes(*status, zone_);
  controls_.SetText(IDC_CUR_DATE, shown.date);
  controls_.SetText(IDC_CUR_TIME, shown.time);
  controls_.SetText(IDC_STATUS_LINE, shown.status_line);
  return true;
}

bool MainPresenter::RunBatch() {
  const bool set_date = IsChecked(IDC_SET_DATE);
  const bool set_time = IsChecked(IDC_SET_TIME);
  if (!set_date && !set_time) return true;
  const std::string date_text = set_date ? controls_.Text(IDC_NEW_DATE) : std::string();
  const std::string time_text = set_time ? controls_.Text(IDC_NEW_TIME) : std::string();
  StatusOutlet outlet(*this);
  const EntryList& entries = view_.ListEntries();
  const BatchRequest request{set_date, set_time, date_text, time_text};
  // On workers, when asked for, which write in the list's order while this thread shows.
  const BatchOutcome outcome =
      batch_workers_ > 0 ? ApplyTimestampsOnWorkers(request, entries, file_system_, outlet,
                                                    batch_workers_, kWindowGroup, clock_, zone_)
                         : ApplyTimestamps(request, entries, file_system_, outlet, clock_, zone_);
  outlet.Flush();
  return outcome != BatchOutcome::Failed;
}

// Both run whether or not the field is enabled, and always write the text back.
void MainPresenter::NormaliseNewDate() {
  controls_.SetText(IDC_NEW_DATE,
                    FormatDateEntry(ParseDateEntry(controls_.Text(IDC_NEW_DATE), clock_, zone_)));
}

void MainPresenter::NormaliseNewTime() {
  controls_.SetText(IDC_NEW_TIME, FormatTimeEntry(ParseTimeEntry(controls_.Text(IDC_NEW_TIME))));
}

// A copy makes the new value the shown file's current one, with its switch on (set, not
// toggled); with nothing shown it does nothing.
void MainPresenter::CopyCurrentDate() {
  CopyCurrent(IDC_CUR_DATE, IDC_NEW_DATE, IDC_SET_DATE, &MainPresenter::NormaliseNewDate);
}

void MainPresenter::CopyCurrentTime() {
  CopyCurrent(IDC_CUR_TIME, IDC_NEW_TIME, IDC_SET_TIME, &MainPresenter::NormaliseNewTime);
}

void MainPresenter::CopyCurrent(int current_field, int new_field, int switch_id,
                                void (MainPresenter::*normalise)()) {
  const std::string current = controls_.Text(current_field);
  if (current.empty()) return;
  controls_.SetText(new_field, current);
  controls_.SetCheck(switch_id, CheckState::Checked);
  UpdateCommandStates();
  (this->*normalise)();
}

// A fill replaces the whole list, sorted, selects its first entry, moves the focus to the list
// and shows that entry's times.
void MainPresenter::ReplaceList(EntryList entries) {
  SortEntries(entries);
  view_.SetListEntries(std::move(entries));
  if (!view_.ListEntries().empty()) view_.SetListSelection(0);
  controls_.SetFocus(IDC_FILE_LIST);
  ShowSelectedFile();
}

// The picker neither re-evaluates the commands nor runs the batch.
void MainPresenter::OnSelectFiles() {
  std::optional<std::vector<std::string>> chosen;
  {
    const BoxOpen open(*this);
    chosen = view_.ChooseFiles(LoadString(IDS_SELECT_TITLE));
  }
  if (!chosen) return;
  ReplaceList(EntryList(*chosen));
}

// A drop while a box is open is let go, not kept for later: the user has not seen it taken.
void MainPresenter::OnDropFiles(EntryList names) {
  if (!TakesInput()) return;
  ReplaceList(std::move(names));
  // The toggle's check state decides, not whether it is enabled. A failed write ends the
  // whole handler, as it ends the run.
  if (IsChecked(IDC_DRAGDROP) && !RunBatch()) return;
  UpdateCommandStates();
}

void MainPresenter::OnSelChangeFileList() {
  if (!TakesInput()) return;
  ShowSelectedFile();
}

void MainPresenter::ShowSelectedFile() {
  const int index = view_.ListSelection();
  // Without a selection there is no name, and no name has a status.
  if (index < 0) return;
  ShowFileTimes(view_.ListEntries().Path(static_cast<std::size_t>(index)));
}

void MainPresenter::OnDblClkFileList() {
  if (!TakesInput()) return;
  const int index = view_.ListSelection();
  if (index < 0) return;
  const EntryList& entries = view_.ListEntries();
  const std::string entry = entries.Path(static_cast<std::size_t>(index));
  const auto status = file_system_.GetStatus(entry);
  if (!status) return;
  zone_.Refresh();
  ShowMessage(MessageIcon::Information,
              ComposeInfoBoxCaption(index, static_cast<int>(entries.size())),
              ComposeInfoBoxText(entry, *status, zone_));
}

void MainPresenter::OnSysCommand(unsigned command) {
  // Moving, minimising and closing belong to the window system; only the program's own
  // commands come here.
  if (!TakesInput() || (command & 0xFFF0) != IDM_INFO) return;
  OptionValues values{settings_.AlwaysTop, settings_.DragSet, settings_.DragWarn};
  {
    const BoxOpen open(*this);
    view_.RunOptionsDialog(values);
  }
  // Whichever way it closed: the values come back and are applied at once.
  settings_.AlwaysTop = values.AlwaysTop;
  settings_.DragSet = values.DragSet;
  settings_.DragWarn = values.DragWarn;
  ApplyTopmost();
  controls_.SetCheck(IDC_DRAGDROP,
                     settings_.DragSet != 0 ? CheckState::Checked : CheckState::Unchecked);
  UpdateDragDropMode();
}

// The texts are taken as they stand, normalised or not. The toggle and the options are not
// captured here.
bool MainPresenter::OnClose() {
  if (!TakesInput()) return false;
  if (view_.IsMinimisedOrMaximised()) return true;
  const WindowRect frame = view_.FrameRect();
  settings_.LastDate = controls_.Text(IDC_NEW_DATE);
  settings_.LastTime = controls_.Text(IDC_NEW_TIME);
  settings_.SetDate = IsChecked(IDC_SET_DATE) ? 1 : 0;
  settings_.SetTime = IsChecked(IDC_SET_TIME) ? 1 : 0;
  settings_.WindowPos = FormatWindowPos(frame);
  return true;
}

}  // namespace tempalor::logic
