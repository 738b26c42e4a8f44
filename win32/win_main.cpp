// The window program on Windows: the settings from the registry, one modal run of the main
// dialog, the settings written back.
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/command_line.h"
#include "core/command_line_split.h"
#include "core/file_system.h"
#include "core/settings.h"
#include "core/wtf8.h"
#include "logic/start_info.h"
#include "win32/main_dialog.h"
#include "win32/registry_settings_store.h"
#include "win32/single_start.h"
#include "win32/wide.h"
#include "win32/windows_api.h"
// After <windows.h>.
#include <commctrl.h>

namespace {

// The executable's file name without its folder and last extension: renaming the program
// moves its settings to another key.
std::string ApplicationName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (got == 0) return "tempalor";
    if (got < path.size()) {
      path.resize(got);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  if (const std::size_t dot = name.find_last_of(L'.'); dot != std::wstring::npos && dot > 0) {
    name.resize(dot);
  }
  return tempalor::win32::Narrow(name);
}

std::vector<std::string> Arguments() {
  const wchar_t* line = GetCommandLineW();
  std::vector<std::string> out;
  for (const tempalor::CommandLineArgument& argument :
       tempalor::SplitCommandLine(std::u16string_view(reinterpret_cast<const char16_t*>(line)))) {
    out.push_back(tempalor::Utf16ToWtf8(argument.text));
  }
  return out;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*line*/, int /*show*/) {
  using namespace tempalor;
  // Failures reach the program as results, not as boxes of the system's own.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  const std::string application = ApplicationName();
  const std::vector<std::string> arguments = Arguments();
  // A window program has no console to print to: the text comes in a box, and nothing is
  // read or stored.
  if (const logic::InfoRequest request = logic::FindInfoRequest(arguments);
      request != logic::InfoRequest::None) {
    MessageBoxW(nullptr, win32::Widen(logic::InfoText(request, {"", "", true})).c_str(),
                win32::Widen(application).c_str(), MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  win32::RegistrySettingsStore store("morvane", application);
  const std::vector<std::string> files = CommandLineEntries(arguments, [](const std::string& name) {
    return RealFileSystem().GetStatus(name).has_value();
  });
  // Explorer's verb starts the program once per selected file; all of them end in one window.
  const std::optional<std::vector<std::string>> entries =
      win32::GatherStartEntries(instance, application, files);
  if (!entries) return 0;
  RunWithSettings(store, [&](StoredSettings& settings) {
    win32::CMainDialog dialog(instance, application, RealFileSystem(), SystemClock());
    // The window holds eight of the nine; the run counter stays here.
    static_cast<WindowSettings&>(dialog) = settings;
    dialog.CommandLineFiles = *entries;
    dialog.DoModal();
    static_cast<WindowSettings&>(settings) = dialog;
  });
  return 0;
}
