/*
 * Runs the main window as a modal dialog built from the layout table. DialogProc finds the object
 * behind the window, looks the message up in kMessages and calls its handler, which unpacks the
 * parameters and passes the event to the presenter. The presenter acts back through the view
 * methods, which work on window_ and the controls, so both must be set before a handler runs. A
 * handler that returns no value leaves the message to the dialog manager.
 */
#include "main_dialog.h"

#include <utility>

#include "logic/dialog_template.h"
#include "logic/resource_ids.h"
#include "res/strings.h"
#include "win32/dialog_builder.h"
#include "win32/file_picker.h"
#include "win32/options_dialog.h"
#include "win32/wide.h"
#include "win32/window_placement.h"
#include "win32/windows_api.h"
// After <windows.h>.
#include <shellapi.h>

namespace tempalor::win32 {

using logic::IDC_FILE_LIST;

// Windows calls plain functions, so the callbacks are static and fetch their object from the
// dialog window's DWLP_USER slot.
struct MainDialogAccess {
  using Handler = CMainDialog::Handled (CMainDialog::*)(WPARAM, LPARAM);
  struct MessageEntry {
    UINT message;
    Handler handler;
  };
  // The event table: every message the window takes itself.
  static constexpr MessageEntry kMessages[] = {
      {WM_INITDIALOG, &CMainDialog::OnInitDialog},
      {WM_SYSCOMMAND, &CMainDialog::OnSysCommand},
      {WM_PAINT, &CMainDialog::OnPaint},
      {WM_QUERYDRAGICON, &CMainDialog::OnQueryDragIcon},
      {WM_DROPFILES, &CMainDialog::OnDropFiles},
      {WM_COMMAND, &CMainDialog::OnCommand},
      {WM_CLOSE, &CMainDialog::OnClose},
  };

  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* dialog = reinterpret_cast<CMainDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (message == WM_INITDIALOG) {
      // This is the pointer DoModal passed in. It is stored before the handler runs, because the
      // presenter calls back into methods that use window_.
      dialog = reinterpret_cast<CMainDialog*>(lparam);
      SetWindowLongPtrW(window, DWLP_USER, lparam);
      dialog->window_ = window;
      dialog->controls_.Attach(window);
    }
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, while no object is stored
    // yet.
    if (dialog == nullptr) return FALSE;
    for (const MessageEntry& entry : kMessages) {
      if (entry.message != message) continue;
      const CMainDialog::Handled result = (dialog->*entry.handler)(wparam, lparam);
      if (!result) return FALSE;  // the dialog manager's
      // These take their result as the procedure's own; the others through DWLP_MSGRESULT.
      if (message == WM_INITDIALOG || message == WM_QUERYDRAGICON) return *result;
      // Written last: messages sent to the window while the handler ran pass through here too and
      // use the same slot.
      SetWindowLongPtrW(window, DWLP_MSGRESULT, *result);
      return TRUE;
    }
    return FALSE;
  }

  // A drop on the list is the window's drop.
  static LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND dialog = GetParent(list);
    auto* owner = reinterpret_cast<CMainDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // The list's own procedure does not see the drop; OnDropFiles takes the handle over and
    // releases it.
    if (message == WM_DROPFILES) return SendMessageW(dialog, message, wparam, lparam);
    return CallWindowProcW(reinterpret_cast<WNDPROC>(owner->list_procedure_), list, message, wparam,
                           lparam);
  }
};

// Both icons are shared, LoadIconW's by nature and the other by LR_SHARED, so the system owns them
// and they need no DestroyIcon. No window exists yet; DoModal makes it.
CMainDialog::CMainDialog(HINSTANCE instance, std::string application_name, FileSystem& file_system,
                         const Clock& clock)
    : instance_(instance),
      icon_(LoadIconW(instance, MAKEINTRESOURCEW(logic::IDI_APP))),
      small_icon_(static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(logic::IDI_APP),
                                                IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                GetSystemMetrics(SM_CYSMICON), LR_SHARED))),
      controls_(logic::MainTemplate()),
      presenter_(*this, *this, file_system, clock, std::move(application_name)) {
  // The window's batch runs on this thread. Its workers (core/read_ahead.cpp, which the Qt window
  // runs too) were seen to hang idle in this build under Wine; the mingw library's atomic
  // wait/notify is suspected, not proven. A window that hangs mid-run is worse than a slower one.
  presenter_.SetBatchWorkers(0);
}

int CMainDialog::DoModal() {
  const std::vector<std::uint32_t> layout = BuildDialogTemplate(logic::MainTemplate());
  // Returns once a handler has called EndDialog, with the value given there, or with -1 when the
  // dialog could not be made.
  return static_cast<int>(
      DialogBoxIndirectParamW(instance_, reinterpret_cast<LPCDLGTEMPLATEW>(layout.data()), nullptr,
                              MainDialogAccess::DialogProc, reinterpret_cast<LPARAM>(this)));
}

CMainDialog::Handled CMainDialog::OnInitDialog(WPARAM, LPARAM) {
  HWND list = GetDlgItem(window_, IDC_FILE_LIST);
  // The old procedure is kept because ListProc hands everything but drops on to it.
  list_procedure_ =
      SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MainDialogAccess::ListProc));
  SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  // The caption's own size, where the system does not shrink the big one itself.
  SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_));
  // The FALSE returned after this keeps the focus as the presenter set it; on TRUE the dialog
  // manager would set it to its own choice.
  presenter_.OnInitDialog();
  // The presenter has given the list the focus.
  return FALSE;
}

// Moving, minimising and closing are the dialog manager's.
CMainDialog::Handled CMainDialog::OnSysCommand(WPARAM wparam, LPARAM) {
  // Windows uses the low four bits of a system command itself, so they are masked off: 0xF012
  // compares as 0xF010. A command of our own matches only if its low four bits are zero.
  if ((wparam & 0xFFF0) != logic::IDM_INFO) return std::nullopt;
  presenter_.OnSysCommand(static_cast<unsigned>(wparam));
  return 0;
}

CMainDialog::Handled CMainDialog::OnQueryDragIcon(WPARAM, LPARAM) {
  return reinterpret_cast<LRESULT>(icon_);
}

// While a box is open the window stays, whatever asks it to close.
CMainDialog::Handled CMainDialog::OnClose(WPARAM, LPARAM) {
  // Handled even when refused: left to the dialog manager, WM_CLOSE would come back as an IDCANCEL
  // command and bypass the presenter's OnClose.
  if (presenter_.OnClose()) EndDialog(window_, IDCANCEL);
  return 0;
}

CMainDialog::Handled CMainDialog::OnCommand(WPARAM wparam, LPARAM) {
  const int id = LOWORD(wparam);
  const int code = HIWORD(wparam);
  if (id == IDCANCEL) {
    // Escape: the dialog ends without the close capture.
    if (presenter_.TakesInput()) EndDialog(window_, IDCANCEL);
    return 0;
  }
  if (id == IDOK) return 0;  // there is no OK: Enter goes to the hidden default button
  if (id == IDC_FILE_LIST) {
    // The list sends these codes only if it has LBS_NOTIFY. LB_SETCURSEL does not raise
    // LBN_SELCHANGE, so SetListSelection does not lead back here.
    if (code == LBN_SELCHANGE) presenter_.OnSelChangeFileList();
    if (code == LBN_DBLCLK) presenter_.OnDblClkFileList();
    return 0;
  }
  // Codes are numbered per control class. The list is dealt with above, and BN_CLICKED (0) and
  // EN_KILLFOCUS (0x0200) do not collide.
  if (code == BN_CLICKED) {
    presenter_.OnCommand(id);
  } else if (code == EN_KILLFOCUS) {
    presenter_.OnKillFocus(id);
  }
  return 0;
}

CMainDialog::Handled CMainDialog::OnDropFiles(WPARAM wparam, LPARAM) {
  HDROP drop = reinterpret_cast<HDROP>(wparam);
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  EntryList names;
  names.reserve(count);
  for (UINT i = 0; i < count; ++i) {
    // Each name's length first: no name is cut.
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    // One unit more for the closing NUL: a name of 5 units gets room for 6, and the resize to the
    // 5 copied drops the NUL again.
    std::wstring name(static_cast<std::size_t>(length) + 1, L'\0');
    const UINT got = DragQueryFileW(drop, i, name.data(), length + 1);
    name.resize(got);
    names.push_back(Narrow(name));
  }
  // Frees the system's drop data, so it must follow the last query; the presenter gets copies.
  DragFinish(drop);
  presenter_.OnDropFiles(std::move(names));
  return 0;
}

// While minimised the window shows the program's icon in the middle of its client area.
CMainDialog::Handled CMainDialog::OnPaint(WPARAM, LPARAM) {
  // Leaves before BeginPaint, so the area to repaint is still marked for the dialog manager.
  if (!IsIconic(window_)) return std::nullopt;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  SendMessageW(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int icon_width = GetSystemMetrics(SM_CXICON);
  const int icon_height = GetSystemMetrics(SM_CYICON);
  RECT client;
  GetClientRect(window_, &client);
  // The 1 rounds an odd gap up: a client 37 wide with an icon of 32 gives (37 - 32 + 1) / 2 = 3,
  // and one 36 wide gives 2.
  const int x = (client.right - client.left - icon_width + 1) / 2;
  const int y = (client.bottom - client.top - icon_height + 1) / 2;
  DrawIcon(dc, x, y, icon_);
  EndPaint(window_, &paint);
  return 0;
}

void CMainDialog::SetTitle(std::string_view title) {
  SetWindowTextW(window_, Widen(title).c_str());
}

void CMainDialog::SetTopmost(bool topmost) {
  SetWindowPos(window_, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE);
}

// Keeps the size but also raises and activates the window, as neither SWP_NOZORDER nor
// SWP_NOACTIVATE is given.
bool CMainDialog::MoveWindow(int left, int top) {
  SetWindowPos(window_, HWND_TOP, left, top, 0, 0, SWP_NOSIZE);
  return true;
}

void CMainDialog::CentreWindow() {
  CentreOnWorkArea(window_);
}

WindowRect CMainDialog::FrameRect() const {
  RECT frame{};
  GetWindowRect(window_, &frame);
  return {frame.left, frame.top, frame.right, frame.bottom};
}

bool CMainDialog::IsMinimisedOrMaximised() const {
  return IsIconic(window_) || IsZoomed(window_);
}

void CMainDialog::AddSystemMenuEntry(unsigned command, std::string_view text) {
  // FALSE gets this window's own copy of the menu, which may be changed. A choice of the new entry
  // arrives as WM_SYSCOMMAND.
  HMENU menu = GetSystemMenu(window_, FALSE);
  if (menu == nullptr) return;
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, command, Widen(text).c_str());
}

void CMainDialog::SetListEntries(EntryList entries) {
  entries_ = std::move(entries);
  HWND list = GetDlgItem(window_, IDC_FILE_LIST);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  std::string entry;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // The widened text is a temporary that lives to the end of this statement; that is enough, as
    // SendMessageW returns only after the list has taken the string.
    SendMessageW(list, LB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(Widen(entries_.PathInto(i, entry)).c_str()));
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  // Switching redraw back on does not paint the rows added meanwhile, so the whole list is marked
  // for repainting.
  InvalidateRect(list, nullptr, TRUE);
}

int CMainDialog::ListSelection() const {
  const LRESULT index = SendDlgItemMessageW(window_, IDC_FILE_LIST, LB_GETCURSEL, 0, 0);
  return index == LB_ERR ? -1 : static_cast<int>(index);
}

void CMainDialog::SetListSelection(int index) {
  // An index of -1, which ListSelection gives for no selection, clears the selection.
  SendDlgItemMessageW(window_, IDC_FILE_LIST, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void CMainDialog::RepaintNow(int id) {
  if (HWND control = controls_.Control(id)) {
    // RDW_UPDATENOW paints before the call returns, so a change shows even while this thread is
    // busy and fetches no messages.
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
}

void CMainDialog::ShowMessage(logic::MessageIcon icon, std::string_view caption,
                              std::string_view text) {
  const UINT kind = icon == logic::MessageIcon::Information ? MB_ICONINFORMATION
                    : icon == logic::MessageIcon::Warning   ? MB_ICONWARNING
                                                            : MB_ICONERROR;
  // Returns only when the box is closed, but runs a message loop meanwhile, so this window's
  // handlers can be entered during the call.
  MessageBoxW(window_, Widen(text).c_str(), Widen(caption).c_str(), MB_OK | kind);
}

std::optional<std::vector<std::string>> CMainDialog::ChooseFiles(std::string_view title) {
  // The qualifier is needed: a bare ChooseFiles would find this method and not the free function.
  return win32::ChooseFiles(window_, title, LoadString(IDS_FILTER));
}

void CMainDialog::RunOptionsDialog(logic::OptionValues& values) {
  win32::RunOptionsDialog(instance_, window_, values);
}

}  // namespace tempalor::win32
