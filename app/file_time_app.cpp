#include "file_time_app.h"

#include "core/settings.h"
#include "ui/main_dialog.h"

namespace tempalor::app {
namespace {

// The window holds eight of the nine; the run counter stays with the start-up.
void PutIntoDialog(const StoredSettings& s, ui::CMainDialog& d) {
  d.WindowPos = s.WindowPos;
  d.AlwaysTop = s.AlwaysTop;
  d.DragSet = s.DragSet;
  d.DragWarn = s.DragWarn;
  d.LastDate = s.LastDate;
  d.LastTime = s.LastTime;
  d.SetDate = s.SetDate;
  d.SetTime = s.SetTime;
}

void TakeFromDialog(const ui::CMainDialog& d, StoredSettings& s) {
  s.WindowPos = d.WindowPos;
  s.AlwaysTop = d.AlwaysTop;
  s.DragSet = d.DragSet;
  s.DragWarn = d.DragWarn;
  s.LastDate = d.LastDate;
  s.LastTime = d.LastTime;
  s.SetDate = d.SetDate;
  s.SetTime = d.SetTime;
}

}  // namespace

bool CFileTimeApp::InitInstance() {
  RunWithSettings(store_, [this](StoredSettings& settings) {
    ui::CMainDialog dialog;
    PutIntoDialog(settings, dialog);
    dialog.CommandLineFiles = command_line_files_;
    dialog.DoModal();
    TakeFromDialog(dialog, settings);
  });
  return false;
}

}  // namespace tempalor::app
