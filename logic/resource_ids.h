// The ids of the two dialog templates, their controls, the icon and the menu command. Both
// windows use these numbers: the Qt one names its widgets after them, the Win32 one gives them
// to its controls.
#pragma once

namespace tempalor::logic {

enum ResourceId : int {
  kNoId = -1,  // a static control nobody addresses (IDC_STATIC)

  IDOK = 1,

  IDD_OPTIONS = 100,
  IDD_MAIN = 102,
  IDI_APP = 128,

  IDC_STATUS_LINE = 1001,
  IDC_FILE_LIST = 1003,
  IDC_CUR_TIME = 1004,
  IDC_CUR_DATE = 1005,
  IDC_SET_TIME = 1006,
  IDC_SET_DATE = 1007,
  IDC_NEW_TIME = 1008,
  IDC_NEW_DATE = 1009,
  IDC_DRAGDROP = 1010,
  IDC_START = 1011,
  IDC_COPY_DATE = 1012,
  IDC_COPY_TIME = 1013,
  IDC_ENTER = 1014,
  IDC_ALWAYS_TOP = 1015,
  IDC_DRAG_SET = 1016,
  IDC_DRAG_WARN = 1017,
  IDC_SELECT_FILES = 1019,
};

// The system command that opens the options dialog; 16 to 31 all do (the low four bits are the
// window system's).
inline constexpr unsigned IDM_INFO = 16;

}  // namespace tempalor::logic
