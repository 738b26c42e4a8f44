// What the presenters need of a window. One implementation per toolkit (Qt today, Win32 next);
// a fake one in the tests. The views hold the working state (texts, check states, the file
// list) and draw it; every rule about it is the presenters'.
//
// Controls are addressed by the ids of the templates (logic/resource_ids.h). Texts are UTF-8;
// list entries are path bytes. A window wires its events to MainPresenter: every button's click
// to OnCommand(id), every focus loss to OnKillFocus(id), Enter in a control that does not take
// it to OnEnterKey, the list's selection change and double click, drops, the system menu and
// the close button (not Escape) to the handlers of the same names, and runs OnInitDialog once
// before it is first shown. Setting a text, a check state or the list's selection is never
// reported back as an event of the user's: a view calls the presenter only for what the user
// did (or, on Win32, for what the dialog manager reports as such).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/entry_list.h"
#include "core/stored_values.h"
#include "logic/session_settings.h"

namespace tempalor::logic {

enum class CheckState { Unchecked, Checked, Indeterminate };

enum class MessageIcon { Information, Warning, Error };

// The controls of one dialog.
class DialogView {
 public:
  virtual ~DialogView() = default;

  virtual std::string Text(int id) const = 0;
  virtual void SetText(int id, std::string_view text) = 0;
  virtual CheckState Check(int id) const = 0;
  // Indeterminate is only handed to check boxes; the box shows it until it is clicked.
  virtual void SetCheck(int id, CheckState state) = 0;
  virtual bool IsEnabled(int id) const = 0;
  virtual void SetEnabled(int id, bool enabled) = 0;
  virtual void SetFocus(int id) = 0;
  // The control with the keyboard focus; kNoId when it is none of this dialog's.
  virtual int FocusedControl() const = 0;
};

// The main window: its controls, the window itself, the file list and the seams for boxes,
// the file picker and the options dialog.
class MainView {
 public:
  virtual ~MainView() = default;

  virtual DialogView& Controls() = 0;
  virtual const DialogView& Controls() const = 0;

  virtual void SetTitle(std::string_view title) = 0;
  virtual void SetTopmost(bool topmost) = 0;
  // Puts the outer top-left corner there, without checking it against the screens, and the
  // window at the top of the Z order. False where the window system does not let a program
  // place its windows.
  virtual bool MoveWindow(int left, int top) = 0;
  // Centres the window on the free area of its screen.
  virtual void CentreWindow() = 0;
  virtual WindowRect FrameRect() const = 0;  // outer rectangle, screen coordinates
  virtual bool IsMinimisedOrMaximised() const = 0;
  // Appends a separator and then the entry to the window's system menu (on Linux the
  // window's context menu). Choosing it calls MainPresenter::OnSysCommand(command).
  virtual void AddSystemMenuEntry(unsigned command, std::string_view text) = 0;

  // IDC_FILE_LIST. The entries come sorted; the view shows them in this order and keeps them
  // as given (a Win32 list box must not sort them again by its own collation). Replacing them
  // leaves no entry selected. One entry stays selected once the user has selected one.
  virtual void SetListEntries(EntryList entries) = 0;
  virtual const EntryList& ListEntries() const = 0;
  virtual int ListSelection() const = 0;  // -1 when none
  virtual void SetListSelection(int index) = 0;

  // Paints a control at once: a batch runs on the window's thread and takes no input.
  virtual void RepaintNow(int id) = 0;

  // A modal box owned by the window, with an OK button only; returns once it is closed.
  virtual void ShowMessage(MessageIcon icon, std::string_view caption, std::string_view text) = 0;
  // The modal file picker for several existing files; none when it was cancelled.
  virtual std::optional<std::vector<std::string>> ChooseFiles(std::string_view title) = 0;
  // Runs the options dialog modally over the values (see OptionsPresenter); OK writes the
  // boxes back into them, any other way of closing leaves them as the dialog found them.
  virtual void RunOptionsDialog(OptionValues& values) = 0;
};

}  // namespace tempalor::logic
