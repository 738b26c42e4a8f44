// Where dialogs go on the screen.
#pragma once

struct HWND__;

namespace tempalor::win32 {

// On the free area (without task bars) of the window's monitor.
void CentreOnWorkArea(HWND__* window);
// Over its owner, moved as far as needed to stay inside the owner's monitor's free area.
void CentreOverOwner(HWND__* window);

}  // namespace tempalor::win32
