// The controls part of the view over a Win32 dialog: texts, check states, enabling and focus,
// by the ids the template gave the controls.
#pragma once

#include <string>

#include "logic/dialog_template.h"
#include "logic/dialog_view.h"

struct HWND__;

namespace tempalor::win32 {

class DialogControls final : public logic::DialogView {
 public:
  explicit DialogControls(const logic::DialogTemplate& layout) : layout_(layout) {}

  // Once the dialog's window exists (WM_INITDIALOG).
  void Attach(HWND__* dialog) { dialog_ = dialog; }
  HWND__* Dialog() const { return dialog_; }
  HWND__* Control(int id) const;

  // After a click: a check box clicked out of the partial state becomes a two-state box again.
  void AfterClick(int id);

  std::string Text(int id) const override;
  void SetText(int id, std::string_view text) override;
  logic::CheckState Check(int id) const override;
  void SetCheck(int id, logic::CheckState state) override;
  bool IsEnabled(int id) const override;
  void SetEnabled(int id, bool enabled) override;
  void SetFocus(int id) override;
  int FocusedControl() const override;

 private:
  const logic::DialogTemplate& layout_;
  HWND__* dialog_ = nullptr;
};

// The text of any window, as WTF-8.
std::string WindowText(HWND__* window);

}  // namespace tempalor::win32
