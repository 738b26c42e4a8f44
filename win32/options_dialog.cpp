#include "options_dialog.h"

#include "logic/dialog_template.h"
#include "logic/options_presenter.h"
#include "win32/dialog_builder.h"
#include "win32/dialog_controls.h"
#include "win32/window_placement.h"
#include "win32/windows_api.h"

namespace tempalor::win32 {
namespace {

struct OptionsRun {
  DialogControls controls{logic::OptionsTemplate()};
  logic::OptionsPresenter presenter;
  explicit OptionsRun(logic::OptionValues& values) : presenter(controls, values) {}
};

INT_PTR CALLBACK OptionsProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* run = reinterpret_cast<OptionsRun*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      run = reinterpret_cast<OptionsRun*>(lparam);
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      run->controls.Attach(dialog);
      CentreOverOwner(dialog);
      run->presenter.OnInitDialog();
      return FALSE;  // the presenter has placed the focus
    case WM_COMMAND:
      if (run == nullptr) return FALSE;
      if (HIWORD(wparam) == BN_CLICKED) run->controls.OnClicked(LOWORD(wparam));
      if (LOWORD(wparam) == IDOK) {
        run->presenter.OnOK();
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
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
