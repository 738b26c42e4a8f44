#include "file_time_app.h"

#include "core/settings.h"
#include "ui/main_dialog.h"

namespace tempalor::app {

bool CFileTimeApp::InitInstance() {
  RunWithSettings(store_, [this](StoredSettings& settings) {
    // The window holds eight of the nine; the run counter stays here.
    ui::CMainDialog dialog;
    static_cast<WindowSettings&>(dialog) = settings;
    dialog.CommandLineFiles = command_line_files_;
    dialog.DoModal();
    static_cast<WindowSettings&>(settings) = dialog;
  });
  return false;
}

}  // namespace tempalor::app
