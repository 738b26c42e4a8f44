#include "options_dialog.h"

#include "logic/dialog_template.h"
#include "logic/options_presenter.h"
#include "win32/dialog_builder.h"
#include "win32/dialog_controls.h"
#include "win32/window_placement.h"
#include "win32/windows_api.h"

namespace tempalor::win32 {
namespace {

// One modal run: the dialog's controls, its presenter and its handlers.
struct OptionsRun {
  DialogControls controls{logic::OptionsTemplate()};
  logic::OptionsPresenter presenter;
  HWND dialog = nullptr;
  explicit OptionsRun(logic::OptionValues& values) : presenter(controls, values) {}

  LRESULT OnInitDialog(WPARAM, LPARAM) {
    controls.Attach(dialog);
    CentreOverOwner(dialog);
    presenter.OnInitDialog();
    return FALSE;  // the presenter has placed the focus
  }

  // Returns whether the command was the dialog's; the others are the dialog manager's.
  LRESULT OnCommand(WPARAM wparam, LPARAM) {
    if (HIWORD(wparam) == BN_CLICKED) controls.AfterClick(LOWORD(wparam));
    if (LOWORD(wparam) == IDOK) {
      presenter.OnOK();
      EndDialog(dialog, IDOK);
      return TRUE;
    }
    if (LOWORD(wparam) == IDCANCEL) {
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    return FALSE;
  }
};

// Both messages give their result as the procedure's own.
INT_PTR CALLBACK OptionsProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* run = reinterpret_cast<OptionsRun*>(GetWindowLongPtrW(window, DWLP_USER));
  if (message == WM_INITDIALOG) {
    run = reinterpret_cast<OptionsRun*>(lparam);
    SetWindowLongPtrW(window, DWLP_USER, lparam);
    run->dialog = window;
    return run->OnInitDialog(wparam, lparam);
  }
  if (run == nullptr) return FALSE;
  if (message == WM_COMMAND) return run->OnCommand(wparam, lparam);
  return FALSE;
}

}  // namespace

void RunOptionsDialog(HINSTANCE instance, HWND owner, logic::OptionValues& values) {
  OptionsRun run(values);
  const std::vector<std::uint32_t> layout = BuildDialogTemplate(logic::OptionsTemplate());
  // A dialog that cannot be made returns at once; the values stay as they came.
  DialogBoxIndirectParamW(instance, reinterpret_cast<LPCDLGTEMPLATEW>(layout.data()), owner,
                          OptionsProc, reinterpret_cast<LPARAM>(&run));
}

}  // namespace tempalor::win32
