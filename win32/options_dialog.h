// The options and information dialog as a Win32 dialog. Its rules are OptionsPresenter's.
#pragma once

#include "logic/session_settings.h"

struct HWND__;
struct HINSTANCE__;

namespace tempalor::win32 {

// Runs the dialog modally, owned by `owner` and centred over it. Only OK (or Enter) takes the
// boxes back into the values.
void RunOptionsDialog(HINSTANCE__* instance, HWND__* owner, logic::OptionValues& values);

}  // namespace tempalor::win32
