#include "win32/single_start.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "core/wtf8.h"
#include "logic/hand_off.h"
#include "win32/wide.h"

namespace tempalor::win32 {
namespace {

// Marks the message as a hand-off, so that another program's WM_COPYDATA is refused unread.
constexpr ULONG_PTR kHandOffTag = 0x54504C31;  // "TPL1"

std::u16string CurrentFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    if (got == 0) return {};
    if (got < folder.size()) {
      folder.resize(got);
      break;
    }
    folder.resize(got);
  }
  return std::u16string(folder.begin(), folder.end());
}

// What the first start takes in all: past it, a sender opens its own window.
constexpr std::size_t kMaxGatheredBytes = 64 * 1024 * 1024;

struct Gathering {
  std::u16string folder;
  std::vector<std::string> entries;
  ULONGLONG last_arrival = 0;
  std::size_t taken_bytes = 0;
};

LRESULT CALLBACK GatherProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (message != WM_COPYDATA) return DefWindowProcW(window, message, wparam, lparam);
  auto* gathering = reinterpret_cast<Gathering*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  if (gathering == nullptr || data == nullptr || data->dwData != kHandOffTag ||
      (data->cbData != 0 && data->lpData == nullptr) ||
      data->cbData > kMaxGatheredBytes - gathering->taken_bytes) {
    return FALSE;
  }
  const auto hand_off =
      logic::DecodeHandOff(std::string_view(static_cast<const char*>(data->lpData), data->cbData));
  if (!hand_off) return FALSE;
  const auto entries = logic::EntriesForReceiver(*hand_off, gathering->folder);
  if (!entries) return FALSE;
  gathering->taken_bytes += data->cbData;
  for (const std::u16string& entry : *entries) gathering->entries.push_back(Utf16ToWtf8(entry));
  gathering->last_arrival = GetTickCount64();
  return TRUE;
}

// Takes what the other starts send until none came for quiet_ms, or longest_ms have passed.
void Gather(HINSTANCE instance, const std::wstring& class_name, Gathering& gathering,
            const GatherTimes& times) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = GatherProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = class_name.c_str();
  if (RegisterClassW(&window_class) == 0) return;
  // Never shown; found by its class.
  HWND window = CreateWindowExW(0, class_name.c_str(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                instance, &gathering);
  if (window != nullptr) {
    const ULONGLONG start = GetTickCount64();
    gathering.last_arrival = start;
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      const ULONGLONG until =
          std::min(gathering.last_arrival + times.quiet_ms, start + times.longest_ms);
      if (now >= until) break;
      MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(until - now), QS_ALLINPUT,
                                  MWMO_INPUTAVAILABLE);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    // Gone before the name is free: a start that comes later finds neither and opens its own.
    DestroyWindow(window);
  }
  UnregisterClassW(class_name.c_str(), instance);
}

enum class Delivery { Taken, Refused, NoWindow };

Delivery Deliver(const std::wstring& class_name, const std::string& bytes) {
  HWND window = FindWindowW(class_name.c_str(), nullptr);
  if (window == nullptr) return Delivery::NoWindow;
  COPYDATASTRUCT data{};
  data.dwData = kHandOffTag;
  data.cbData = static_cast<DWORD>(bytes.size());
  data.lpData = const_cast<char*>(bytes.data());
  DWORD_PTR answer = FALSE;
  if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                          SMTO_ABORTIFHUNG | SMTO_BLOCK, 5000, &answer) == 0) {
    // Closed between the two calls, or hung: not taken.
    return Delivery::NoWindow;
  }
  return answer == TRUE ? Delivery::Taken : Delivery::Refused;
}

}  // namespace

std::optional<std::vector<std::string>> GatherStartEntries(HINSTANCE instance,
                                                           const std::string& application,
                                                           std::vector<std::string> entries,
                                                           GatherTimes times) {
  if (entries.empty()) return entries;
  // Per session and per program name, as the settings are.
  const std::wstring name = L"tempalor-start-" + Widen(application);
  const std::wstring mutex_name = L"Local\\" + name;

  logic::HandOff hand_off{CurrentFolder(), {}};
  for (const std::string& entry : entries) hand_off.entries.push_back(Wtf8ToUtf16(entry));
  const std::string bytes = logic::EncodeHandOff(hand_off);
  // A message too large to be taken opens its own window.
  const bool can_hand_off = bytes.size() <= logic::kMaxHandOffBytes && !hand_off.folder.empty();

  // The first start may be between taking the name and making its window, or past its window
  // and about to free the name: a few tries, then this start opens its own window.
  const ULONGLONG give_up = GetTickCount64() + 3000;
  do {
    SetLastError(ERROR_SUCCESS);
    HANDLE first = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
    if (first == nullptr) return entries;
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      Gathering gathering{hand_off.folder, std::move(entries), 0};
      Gather(instance, name, gathering, times);
      CloseHandle(first);
      return std::move(gathering.entries);
    }
    CloseHandle(first);
    if (!can_hand_off) return entries;
    switch (Deliver(name, bytes)) {
      case Delivery::Taken:
        return std::nullopt;
      case Delivery::Refused:
        return entries;
      case Delivery::NoWindow:
        Sleep(20);
        break;
    }
  } while (GetTickCount64() < give_up);
  return entries;
}

}  // namespace tempalor::win32
