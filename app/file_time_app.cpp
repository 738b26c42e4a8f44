#include "file_time_app.h"

#include <variant>

#include "app/settings_store.h"
#include "core/stored_values.h"
#include "ui/application_name.h"
#include "ui/main_dialog.h"

namespace tempalor::app {
namespace {

// Where each setting of the table goes, in the table's order.
using Target = std::variant<QString*, std::int32_t*>;

std::array<Target, kSettings.size()> TargetsOf(ui::CMainDialog& dialog, std::int32_t& run_count) {
  return {&dialog.WindowPos, &run_count,       &dialog.AlwaysTop, &dialog.DragSet, &dialog.DragWarn,
          &dialog.LastDate,  &dialog.LastTime, &dialog.SetDate,   &dialog.SetTime};
}

void ReadSettings(const std::array<Target, kSettings.size()>& targets) {
  const SettingsStore store(ui::ApplicationName());
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    if (auto* text = std::get_if<QString*>(&targets[i])) {
      **text = store.ReadText(kSettings[i]);
    } else {
      *std::get<std::int32_t*>(targets[i]) = store.ReadInt(kSettings[i]);
    }
  }
}

void WriteSettings(const std::array<Target, kSettings.size()>& targets) {
  SettingsStore store(ui::ApplicationName());
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    if (auto* text = std::get_if<QString*>(&targets[i])) {
      store.WriteText(kSettings[i], **text);
    } else {
      store.WriteInt(kSettings[i], *std::get<std::int32_t*>(targets[i]));
    }
  }
  store.Sync();
}

}  // namespace

bool CFileTimeApp::InitInstance() {
  ui::CMainDialog dialog;
  std::int32_t run_count = 0;
  const auto targets = TargetsOf(dialog, run_count);

  ReadSettings(targets);
  if (!command_line_.empty()) dialog.CommandLineFile = command_line_;

  dialog.DoModal();

  run_count = NextRunCount(run_count);
  WriteSettings(targets);
  return false;
}

std::string JoinCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

}  // namespace tempalor::app
