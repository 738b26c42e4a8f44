// The main window as a Win32 dialog: made from the IDD_MAIN table, drawn by the dialog manager,
// every event handed to the presenter, which holds the rules.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/file_system.h"
#include "logic/dialog_view.h"
#include "logic/main_presenter.h"
#include "logic/session_settings.h"
#include "win32/dialog_controls.h"
#include "win32/message_types.h"

struct HWND__;
struct HINSTANCE__;
struct HICON__;

namespace tempalor::win32 {

// The session's settings are part of the dialog: set before the run, read back after it,
// whichever way it ended.
class CMainDialog : public logic::SessionSettings, private logic::MainView {
 public:
  CMainDialog(HINSTANCE__* instance, std::string application_name, FileSystem& file_system,
              const Clock& clock);

  // Shows the window and returns when it has been closed.
  int DoModal();

 private:
  friend struct MainDialogAccess;

  // The handlers, bound to their messages by the event table, with each message's own
  // parameters and result. One that leaves its message to the dialog manager returns none.
  using Handled = std::optional<LRESULT>;
  Handled OnInitDialog(WPARAM wparam, LPARAM lparam);
  Handled OnSysCommand(WPARAM wparam, LPARAM lparam);
  Handled OnPaint(WPARAM wparam, LPARAM lparam);
  Handled OnQueryDragIcon(WPARAM wparam, LPARAM lparam);
  Handled OnDropFiles(WPARAM wparam, LPARAM lparam);
  Handled OnCommand(WPARAM wparam, LPARAM lparam);
  Handled OnClose(WPARAM wparam, LPARAM lparam);

  // The view.
  logic::DialogView& Controls() override { return controls_; }
  const logic::DialogView& Controls() const override { return controls_; }
  void SetTitle(std::string_view title) override;
  void SetTopmost(bool topmost) override;
  bool MoveWindow(int left, int top) override;
  void CentreWindow() override;
  WindowRect FrameRect() const override;
  bool IsMinimisedOrMaximised() const override;
  void AddSystemMenuEntry(unsigned command, std::string_view text) override;
  void SetListEntries(EntryList entries) override;
  const EntryList& ListEntries() const override { return entries_; }
  int ListSelection() const override;
  void SetListSelection(int index) override;
  void RepaintNow(int id) override;
  void ShowMessage(logic::MessageIcon icon, std::string_view caption,
                   std::string_view text) override;
  std::optional<std::vector<std::string>> ChooseFiles(std::string_view title) override;
  void RunOptionsDialog(logic::OptionValues& values) override;

  HINSTANCE__* instance_;
  HICON__* icon_;
  HICON__* small_icon_;
  DialogControls controls_;
  logic::MainPresenter presenter_;
  HWND__* window_ = nullptr;
  // What the list box shows, as the exact bytes of each entry.
  EntryList entries_;
  LONG_PTR list_procedure_ = 0;
};

}  // namespace tempalor::win32
