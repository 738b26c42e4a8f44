// The main window's rules, free of any toolkit: what each event of the window does to its
// controls, the file list and the files. A window (Qt or Win32) owns the widgets, turns its
// events into the calls below and draws; it keeps no rule of its own.
#pragma once

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/entry_list.h"
#include "core/file_system.h"
#include "core/zone.h"
#include "logic/dialog_view.h"
#include "logic/session_settings.h"

namespace tempalor::logic {

class MainPresenter {
 public:
  // The settings are the window's: set before the window starts, read back after it ends.
  // The zone is looked at afresh by each batch and each showing of a file's times.
  MainPresenter(MainView& view, SessionSettings& settings, FileSystem& file_system,
                const Clock& clock, std::string application_name, const Zone& zone = SystemZone());

  // Where a batch runs: on the window's own thread (0, as made), or on this many workers that
  // read, compose and write in the list's order while the window's thread shows what they did;
  // they need the file system's reads to be safe from several threads at once.
  void SetBatchWorkers(unsigned workers) { batch_workers_ = workers; }

  // Once, before the window is first shown.
  void OnInitDialog();

  // The window's events. While a box or dialog of the window is open the window takes no
  // input: each of these but a focus loss (which the box itself causes) is let go then.
  void OnCommand(int id);      // a click (or its key) on a button, a switch or the toggle
  void OnKillFocus(int id);    // a control lost the keyboard focus, for whatever reason
  void OnEnterKey();           // Enter in a control that does not take it itself
  void OnSelChangeFileList();  // the user moved the list's selection
  void OnDblClkFileList();
  void OnDropFiles(EntryList names);  // local paths, in the order dropped
  void OnSysCommand(unsigned command);
  // The close button (not Escape): captures the values to be stored. False while a box is
  // open: the window stays.
  bool OnClose();
  // False while a box or dialog of the window is open. A window that ends itself (Escape) or
  // takes a drag asks this first.
  bool TakesInput() const { return open_boxes_ == 0; }

  // The operations several events share.
  void UpdateCommandStates();
  void UpdateDragDropMode();
  void ApplyTopmost();
  bool ShowFileTimes(const std::string& entry);
  // The batch over the whole list with the switches and texts as they stand. False when a
  // failed write ended it; the caller's own steps after it do not run then.
  bool RunBatch();
  void NormaliseNewDate();
  void NormaliseNewTime();
  void CopyCurrentDate();
  void CopyCurrentTime();
  void OnSelectFiles();

 private:
  class StatusOutlet;
  class BoxOpen;

  // The view's boxes and dialogs, each counted while it is open.
  void ShowMessage(MessageIcon icon, std::string_view caption, std::string_view text);

  bool IsChecked(int id) const;
  void CopyCurrent(int current_field, int new_field, int switch_id,
                   void (MainPresenter::*normalise)());
  bool RestoreWindowPosition();
  void AddCommandLineFiles();
  void ReplaceList(EntryList entries);
  void ShowSelectedFile();

  MainView& view_;
  DialogView& controls_;
  SessionSettings& settings_;
  FileSystem& file_system_;
  const Clock& clock_;
  std::string application_name_;
  const Zone& zone_;
  unsigned batch_workers_ = 0;
  int open_boxes_ = 0;
};

}  // namespace tempalor::logic
