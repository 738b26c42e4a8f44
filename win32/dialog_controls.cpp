/*
 * Carries out the view's calls on the real controls of a Win32 dialog. The methods that take an id
 * go through Control, which gives a window only once a dialog is attached and only for ids the
 * layout lists; without one, reads answer empty, unchecked or disabled, and writes do nothing.
 * SetCheck and AfterClick switch a check box between its two-state and three-state styles to show
 * the partial state.
 */
#include "dialog_controls.h"

#include "logic/resource_ids.h"
#include "win32/wide.h"
#include "win32/windows_api.h"

namespace tempalor::win32 {

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  // One unit more than the length, for the closing NUL. The reported length can exceed the real
  // one, so the string is then cut to the count copied.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return Narrow(text);
}

HWND DialogControls::Control(int id) const {
  if (dialog_ == nullptr || layout_.Find(id) == nullptr) return nullptr;
  return GetDlgItem(dialog_, id);
}

std::string DialogControls::Text(int id) const {
  HWND control = Control(id);
  return control != nullptr ? WindowText(control) : std::string();
}

void DialogControls::SetText(int id, std::string_view text) {
  if (HWND control = Control(id)) SetWindowTextW(control, Widen(text).c_str());
}

logic::CheckState DialogControls::Check(int id) const {
  HWND control = Control(id);
  if (control == nullptr) return logic::CheckState::Unchecked;
  switch (SendMessageW(control, BM_GETCHECK, 0, 0)) {
    case BST_CHECKED:
      return logic::CheckState::Checked;
    case BST_INDETERMINATE:
      return logic::CheckState::Indeterminate;
    default:
      return logic::CheckState::Unchecked;
  }
}

void DialogControls::SetCheck(int id, logic::CheckState state) {
  HWND control = Control(id);
  if (control == nullptr) return;
  // A two-state box cannot hold the partial state; it becomes a three-state one while it shows
  // it. BM_SETCHECK raises no click.
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  // The button type is a number in the low bits, not a set of flags, so it is masked out and
  // compared whole. Bits outside the mask, such as BS_PUSHLIKE, are kept when the type changes.
  const LONG_PTR type = style & BS_TYPEMASK;
  if (state == logic::CheckState::Indeterminate && type == BS_AUTOCHECKBOX) {
    SendMessageW(control, BM_SETSTYLE, (style & ~BS_TYPEMASK) | BS_AUTO3STATE, TRUE);
  } else if (state != logic::CheckState::Indeterminate && type == BS_AUTO3STATE) {
    SendMessageW(control, BM_SETSTYLE, (style & ~BS_TYPEMASK) | BS_AUTOCHECKBOX, TRUE);
  }
  const WPARAM check = state == logic::CheckState::Checked         ? BST_CHECKED
                       : state == logic::CheckState::Indeterminate ? BST_INDETERMINATE
                                                                   : BST_UNCHECKED;
  // Comes after the style change: the box must already be three-state when it is given the partial
  // state.
  SendMessageW(control, BM_SETCHECK, check, 0);
}

void DialogControls::AfterClick(int id) {
  HWND control = Control(id);
  if (control == nullptr) return;
  const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
  if ((style & BS_TYPEMASK) != BS_AUTO3STATE) return;
  // The click took it on from the partial state; from there a two-state box is ticked.
  SendMessageW(control, BM_SETSTYLE, (style & ~BS_TYPEMASK) | BS_AUTOCHECKBOX, TRUE);
  // A three-state box steps from partial to unchecked when clicked, so the tick has to be set
  // here.
  SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
}

bool DialogControls::IsEnabled(int id) const {
  HWND control = Control(id);
  return control != nullptr && IsWindowEnabled(control) != FALSE;
}

void DialogControls::SetEnabled(int id, bool enabled) {
  if (HWND control = Control(id)) EnableWindow(control, enabled ? TRUE : FALSE);
}

void DialogControls::SetFocus(int id) {
  // Through the dialog manager, so that the default button follows the focus.
  if (HWND control = Control(id)) {
    // TRUE says that the first parameter is a window handle and not a direction to move in.
    SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  }
}

int DialogControls::FocusedControl() const {
  HWND focus = GetFocus();
  // Only a direct child of the dialog counts; focus in another window, or none in this thread,
  // gives kNoId.
  if (focus == nullptr || dialog_ == nullptr || GetParent(focus) != dialog_) return logic::kNoId;
  const int id = GetDlgCtrlID(focus);
  return layout_.Find(id) != nullptr ? id : logic::kNoId;
}

}  // namespace tempalor::win32
