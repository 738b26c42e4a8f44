/*
 * Runs the window program as a separate process and works it through window messages, the registry
 * and request files. WindowProgram keeps the process handles and the main window's handle in
 * main_, which WaitForMainWindow and WaitForStartBox fill by polling FindDialog. The control
 * methods look their control up under main_, so one of those two waits has to succeed first. The
 * registry helpers work on one key under HKEY_CURRENT_USER, and DropFromDesktop trades numbered
 * files with a runner outside this process.
 */
#include "window_driver.h"

#include <gtest/gtest.h>

#include "win32/wide.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

namespace tempalor::testing {
namespace {

constexpr wchar_t kKey[] = L"Software\\morvane\\tempalor";

std::wstring SectionKey(const wchar_t* group) {
  return std::wstring(kKey) + L"\\" + group;
}

// The quotes keep an argument with spaces in one piece. Nothing inside is escaped, so a text with
// quotes of its own goes through WithRawTail.
std::wstring Quoted(const std::wstring& argument) {
  return L"\"" + argument + L"\"";
}

struct FindContext {
  DWORD process;
  HWND owner;
  bool visible_only;
  HWND found = nullptr;
};

// Returning TRUE goes on to the next window and FALSE ends the search, so the first match is the
// one kept.
BOOL CALLBACK FindProc(HWND window, LPARAM param) {
  auto* context = reinterpret_cast<FindContext*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != context->process) return TRUE;
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  if (std::wstring(name) != L"#32770") return TRUE;
  // A window without an owner gives nullptr here, so a null owner in the context matches unowned
  // windows only.
  if (GetWindow(window, GW_OWNER) != context->owner) return TRUE;
  if (context->visible_only && !IsWindowVisible(window)) return TRUE;
  context->found = window;
  return FALSE;
}

BOOL CALLBACK FirstStaticText(HWND window, LPARAM param) {
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  if (std::wstring(name) != L"Static") return TRUE;
  std::wstring text = TextOf(window);
  // A static without text, such as one that shows just an icon, is passed over.
  if (text.empty()) return TRUE;
  *reinterpret_cast<std::wstring*>(param) = std::move(text);
  return FALSE;
}

}  // namespace

void ClearStore() {
  RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
}

void StoreInt(const wchar_t* group, const wchar_t* key, std::int32_t value) {
  // The sign survives as bits: -1 is stored as 0xFFFFFFFF, and ReadStored casts it back to -1.
  const DWORD data = static_cast<DWORD>(value);
  RegSetKeyValueW(HKEY_CURRENT_USER, SectionKey(group).c_str(), key, REG_DWORD, &data, sizeof data);
}

void StoreText(const wchar_t* group, const wchar_t* key, const std::wstring& text) {
  // The size counts bytes and includes the final null: "ab" is stored as (2 + 1) * 2 = 6 bytes.
  RegSetKeyValueW(HKEY_CURRENT_USER, SectionKey(group).c_str(), key, REG_SZ, text.c_str(),
                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

std::optional<StoredValue> ReadStored(const wchar_t* group, const wchar_t* key) {
  StoredValue value;
  BYTE data[4096] = {};
  // Keeps the last wchar_t of the zeroed buffer out of reach, so that text read from it always
  // ends in a null.
  DWORD size = sizeof data - sizeof(wchar_t);
  if (RegGetValueW(HKEY_CURRENT_USER, SectionKey(group).c_str(), key, RRF_RT_ANY | RRF_NOEXPAND,
                   &value.type, data, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // A value of another type comes back with its type only; number and text keep their defaults.
  if (value.type == REG_DWORD && size == 4) {
    DWORD number;
    memcpy(&number, data, sizeof number);
    value.number = static_cast<std::int32_t>(number);
  } else if (value.type == REG_SZ) {
    value.text = reinterpret_cast<const wchar_t*>(data);
  }
  return value;
}

// The condition is tried before the clock is looked at, so it runs at least once. The limit is 20
// seconds, checked between tries; a condition that blocks makes the wait longer.
bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::wstring TextOf(HWND window) {
  wchar_t buffer[4096] = {};
  // The system carries WM_GETTEXT across processes, whereas GetWindowTextW does not fetch a
  // control's text from another process. Longer text is cut at 4095 characters.
  SendMessageW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

HWND FindDialog(DWORD process, HWND owner, bool visible_only) {
  FindContext context{process, owner, visible_only};
  EnumWindows(FindProc, reinterpret_cast<LPARAM>(&context));
  return context.found;
}

std::wstring MessageBoxText(HWND box) {
  std::wstring text;
  EnumChildWindows(box, FirstStaticText, reinterpret_cast<LPARAM>(&text));
  return text;
}

namespace {

// "/a/b" becomes "Z:\a\b".
std::wstring SystemPathOf(const wchar_t* linux_path) {
  // The build's own paths, as Wine shows the Linux file system: drive Z.
  std::wstring path = std::wstring(L"Z:") + linux_path;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// A file: URI of the Linux name Wine keeps a Windows name under.
std::wstring FileUri(const std::wstring& windows_path) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  // Looked up at run time because this export is Wine's own; without it the URI comes back empty.
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return {};
  char* name = unix_name(windows_path.c_str());
  if (name == nullptr) return {};
  std::wstring uri = L"file://";
  static const char kHex[] = "0123456789ABCDEF";
  for (const char* p = name; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    // Works on the bytes of the Linux name: a space (0x20) becomes %20, and a letter outside ASCII
    // becomes one escape for each of its bytes. The cast to unsigned char matters, as isalnum must
    // not be given a negative value.
    if (std::isalnum(byte) || std::strchr("/-._~", byte) != nullptr) {
      uri.push_back(static_cast<wchar_t>(byte));
    } else {
      uri += {L'%', static_cast<wchar_t>(kHex[byte >> 4]), static_cast<wchar_t>(kHex[byte & 15])};
    }
  }
  // Wine allocates the name on the process heap and leaves it to the caller to free.
  HeapFree(GetProcessHeap(), 0, name);
  return uri;
}

}  // namespace

bool DropFromDesktop(POINT at, const std::vector<std::wstring>& files) {
  // The display's runner makes the drop from the Linux side (scripts/wine-display.sh).
  static int count = 0;
  const std::wstring base = SystemPathOf(TEMPALOR_DROP_REQUESTS) + L"\\" + std::to_wstring(++count);
  // The request is x, y and then one URI, each on its own line.
  std::string request = std::to_string(at.x) + "\n" + std::to_string(at.y) + "\n";
  for (const std::wstring& file : files) request += win32::Narrow(FileUri(file)) + "\n";
  HANDLE out = CreateFileW((base + L".tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  WriteFile(out, request.data(), static_cast<DWORD>(request.size()), &wrote, nullptr);
  CloseHandle(out);
  // The rename comes after the file is written and closed, so a .request file is complete as soon
  // as it has that name. MoveFileW does not replace an existing file; the drop then counts as
  // failed.
  if (!MoveFileW((base + L".tmp").c_str(), (base + L".request").c_str())) return false;
  std::string answer;
  if (!WaitFor([&] {
        HANDLE in = CreateFileW((base + L".done").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (in == INVALID_HANDLE_VALUE) return false;
        char buffer[16] = {};
        DWORD got = 0;
        ReadFile(in, buffer, sizeof buffer - 1, &got, nullptr);
        CloseHandle(in);
        answer.assign(buffer, got);
        return true;
      })) {
    return false;
  }
  // Only the first character counts: an answer of "0" is success, while "1" or an empty one is
  // failure.
  return answer.rfind("0", 0) == 0;
}

std::wstring WindowProgramPath() {
  return SystemPathOf(TEMPALOR_WINDOW_PROGRAM);
}

std::wstring TodayText() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t text[16];
  swprintf(text, 16, L"%02u.%02u.%04u", now.wDay, now.wMonth, now.wYear);
  return text;
}

// Two arguments a and b give the tail ' "a" "b"'; none give an empty tail. The bool only selects
// the private constructor and its value is not read.
WindowProgram::WindowProgram(const std::vector<std::wstring>& arguments)
    : WindowProgram(
          [&] {
            std::wstring tail;
            for (const std::wstring& argument : arguments) tail += L" " + Quoted(argument);
            return tail;
          }(),
          true) {}

WindowProgram WindowProgram::WithRawTail(const std::wstring& tail) {
  return WindowProgram(L" " + tail, true);
}

WindowProgram::WindowProgram(const std::wstring& tail, bool) {
  // CreateProcessW may write into the command line, so it gets a buffer of its own that can be
  // changed.
  std::wstring line = Quoted(WindowProgramPath()) + tail;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info_)) {
    // A null hProcess marks a run that never started; the destructor and the waits for the main
    // window and the exit test for it.
    info_ = {};
  }
}

WindowProgram::WindowProgram(WindowProgram&& other) noexcept
    : info_(other.info_), main_(other.main_) {
  // Emptying the source leaves one object to end the process and close its handles.
  other.info_ = {};
  other.main_ = nullptr;
}

WindowProgram::~WindowProgram() {
  if (info_.hProcess == nullptr) return;
  // A run a test left open does not outlive it.
  if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(info_.hProcess, 1);
    // TerminateProcess returns before the process is gone, so its end is waited for, up to 10
    // seconds.
    WaitForSingleObject(info_.hProcess, 10000);
  }
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

HWND WindowProgram::WaitForMainWindow() {
  if (info_.hProcess == nullptr) return nullptr;
  WaitFor([&] {
    main_ = FindDialog(info_.dwProcessId, nullptr);
    return main_ != nullptr;
  });
  return main_;
}

// Needs main_ to be set: with a null owner the search would find the main window itself.
HWND WindowProgram::WaitForOwnedDialog() {
  HWND found = nullptr;
  WaitFor([&] {
    found = FindDialog(info_.dwProcessId, main_);
    return found != nullptr;
  });
  return found;
}

HWND WindowProgram::WaitForStartBox() {
  HWND found = nullptr;
  WaitFor([&] {
    // The owner is searched for even while hidden, but the box itself must be shown. main_ is kept
    // even when no box turns up.
    HWND hidden = FindDialog(info_.dwProcessId, nullptr, false);
    if (hidden == nullptr) return false;
    main_ = hidden;
    found = FindDialog(info_.dwProcessId, hidden);
    return found != nullptr;
  });
  return found;
}

void WindowProgram::Click(int id) const {
  // A click that opens a box would not return until the box is closed.
  DWORD_PTR result = 0;
  // A result of 0 means a timeout or a failed send, so an id without a control is reported here
  // too.
  if (SendMessageTimeoutW(Item(id), BM_CLICK, 0, 0, SMTO_NORMAL, 10000, &result) == 0) {
    ADD_FAILURE() << "the click on " << id << " has not returned";
  }
}

// Posts the click without waiting, so the caller can go on to WaitForOwnedDialog while the box is
// open.
void WindowProgram::ClickLater(int id) const {
  PostMessageW(Item(id), BM_CLICK, 0, 0);
}

void WindowProgram::SetText(int id, const std::wstring& text) const {
  SendMessageW(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The partial state counts as not checked.
bool WindowProgram::Checked(int id) const {
  return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void WindowProgram::FocusOn(int id) const {
  // TRUE says that the WPARAM is a control's handle and not a direction to move in.
  SendMessageW(main_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(id)), TRUE);
}

std::vector<std::wstring> WindowProgram::ListEntries() const {
  HWND list = Item(1003);
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  std::vector<std::wstring> entries;
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    // LB_GETTEXT also writes a null: "abc" needs room for 4 characters and is then trimmed to 3.
    std::wstring entry(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry.data()));
    entry.resize(static_cast<std::size_t>(length));
    entries.push_back(entry);
  }
  return entries;
}

RECT WindowProgram::Frame() const {
  RECT frame{};
  GetWindowRect(main_, &frame);
  return frame;
}

bool WindowProgram::Close() {
  PostMessageW(main_, WM_CLOSE, 0, 0);
  return WaitForExit();
}

bool WindowProgram::PressEscape() {
  // To the control with the focus, where the dialog manager takes it from.
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  HWND target = main_;
  // Without a focused control the key goes to the main window.
  if (GetGUIThreadInfo(info_.dwThreadId, &gui) && gui.hwndFocus != nullptr) target = gui.hwndFocus;
  // Both values carry repeat count 1 and scan code 1; the key-up adds the two top bits, for a key
  // that was down and is now released.
  PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  PostMessageW(target, WM_KEYUP, VK_ESCAPE, 0xC0010001);
  return WaitForExit();
}

bool WindowProgram::WaitForExit() {
  // False when the program never started or still runs after 30 seconds.
  return info_.hProcess != nullptr && WaitForSingleObject(info_.hProcess, 30000) == WAIT_OBJECT_0;
}

}  // namespace tempalor::testing
