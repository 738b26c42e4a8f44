#include "file_time_app.h"

#include "core/settings.h"
#include "ui/main_dialog.h"

namespace tempalor::app {
namespace {

QString ToQt(const std::string& text) {
  return QString::fromStdString(text);
}
std::string FromQt(const QString& text) {
  return text.toStdString();
}

// The window holds eight of the nine; the run counter stays with the start-up.
void PutIntoDialog(const StoredSettings& s, ui::CMainDialog& d) {
  d.WindowPos = ToQt(s.WindowPos);
  d.AlwaysTop = s.AlwaysTop;
  d.DragSet = s.DragSet;
  d.DragWarn = s.DragWarn;
  d.LastDate = ToQt(s.LastDate);
  d.LastTime = ToQt(s.LastTime);
  d.SetDate = s.SetDate;
  d.SetTime = s.SetTime;
}

void TakeFromDialog(const ui::CMainDialog& d, StoredSettings& s) {
  s.WindowPos = FromQt(d.WindowPos);
  s.AlwaysTop = d.AlwaysTop;
  s.DragSet = d.DragSet;
  s.DragWarn = d.DragWarn;
  s.LastDate = FromQt(d.LastDate);
  s.LastTime = FromQt(d.LastTime);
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
