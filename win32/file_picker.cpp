#include "file_picker.h"

#include <algorithm>

#include "win32/wide.h"
#include "win32/windows_api.h"
// After <windows.h>.
#include <cderr.h>
#include <commdlg.h>

namespace tempalor::win32 {
namespace {

// "Name|pattern||" as the string table writes it, to the system's NUL-separated form.
std::wstring PickerFilter(std::string_view filter) {
  std::wstring out = Widen(filter);
  for (wchar_t& c : out) {
    if (c == L'|') c = L'\0';
  }
  out.push_back(L'\0');
  return out;
}

std::vector<std::wstring_view> SplitAtNuls(std::wstring_view buffer) {
  std::vector<std::wstring_view> parts;
  while (!buffer.empty() && buffer.front() != L'\0') {
    const std::size_t end = buffer.find(L'\0');
    parts.push_back(buffer.substr(0, end));
    if (end == std::wstring_view::npos) break;
    buffer.remove_prefix(end + 1);
  }
  return parts;
}

}  // namespace

std::vector<std::string> PathsFromPickerBuffer(std::wstring_view buffer) {
  const std::vector<std::wstring_view> parts = SplitAtNuls(buffer);
  std::vector<std::string> paths;
  if (parts.empty()) return paths;
  if (parts.size() == 1) {
    paths.push_back(Narrow(parts.front()));
    return paths;
  }
  std::wstring folder(parts.front());
  // The root of a drive already ends in a separator.
  if (folder.back() != L'\\' && folder.back() != L'/') folder.push_back(L'\\');
  for (std::size_t i = 1; i < parts.size(); ++i) {
    paths.push_back(Narrow(folder + std::wstring(parts[i])));
  }
  return paths;
}

std::optional<std::vector<std::string>> ChooseFiles(HWND owner, std::string_view title,
                                                    std::string_view filter) {
  const std::wstring wide_title = Widen(title);
  const std::wstring wide_filter = PickerFilter(filter);
  std::wstring buffer(32768, L'\0');
  for (;;) {
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = wide_filter.c_str();
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrTitle = wide_title.c_str();
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY |
                OFN_NONETWORKBUTTON | OFN_ENABLESIZING;
    if (GetOpenFileNameW(&ofn)) {
      return PathsFromPickerBuffer(std::wstring_view(buffer.data(), buffer.size()));
    }
    if (CommDlgExtendedError() != FNERR_BUFFERTOOSMALL) return std::nullopt;
    // The first unit holds the size the choice needs (cut to 16 bits); the picker opens again
    // with room for it, so that every chosen file is listed.
    const std::size_t needed = static_cast<std::size_t>(static_cast<WORD>(buffer[0]));
    buffer.assign(std::max(needed + 2, buffer.size() * 2), L'\0');
  }
}

}  // namespace tempalor::win32
