/*
 * Centres a window in a rectangle and keeps it inside a monitor's work area. Both public functions
 * choose the two rectangles and leave the arithmetic and the move to CentreIn.
 */
#include "window_placement.h"

#include <algorithm>

#include "win32/windows_api.h"

namespace tempalor::win32 {
namespace {

RECT WorkArea(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
    return info.rcWork;
  }
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

void CentreIn(HWND window, const RECT& around, const RECT& limits) {
  RECT frame{};
  GetWindowRect(window, &frame);
  const LONG width = frame.right - frame.left;
  const LONG height = frame.bottom - frame.top;
  LONG left = around.left + (around.right - around.left - width) / 2;
  LONG top = around.top + (around.bottom - around.top - height) / 2;
  // The lower limit is applied last, so an oversized window keeps its top left corner in view:
  // 1200 wide in 0 to 1000 gives -100, then -200, then 0.
  left = std::max(limits.left, std::min(left, limits.right - width));
  top = std::max(limits.top, std::min(top, limits.bottom - height));
  SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void CentreOnWorkArea(HWND window) {
  const RECT area = WorkArea(window);
  CentreIn(window, area, area);
}

void CentreOverOwner(HWND window) {
  HWND owner = GetWindow(window, GW_OWNER);
  // A minimised owner has no useful rectangle to centre over.
  if (owner == nullptr || IsIconic(owner)) {
    CentreOnWorkArea(window);
    return;
  }
  RECT around{};
  GetWindowRect(owner, &around);
  CentreIn(window, around, WorkArea(owner));
}

}  // namespace tempalor::win32
