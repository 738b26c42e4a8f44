/*
 * Turns the process's command line into a list of WTF-8 arguments. Each split argument goes
 * through AppendExpanded, which appends either the text itself or one item per matching name, so
 * the order typed is kept across arguments. Text stays UTF-16 for searching and sorting and is
 * converted only when appended.
 */
#include "win32_arguments.h"

#include <windows.h>

#include <algorithm>

#include "core/wtf8.h"

namespace tempalor {
namespace {

std::u16string_view Units(const wchar_t* text) {
  return std::u16string_view(reinterpret_cast<const char16_t*>(text), std::wcslen(text));
}

}  // namespace

void AppendExpanded(const CommandLineArgument& argument, std::vector<std::string>& out) {
  const std::u16string& text = argument.text;
  const std::size_t last_part = text.find_last_of(u"\\/:") + 1;  // 0 when there is none
  const bool wildcard = text.find_first_of(u"*?", last_part) != std::u16string::npos;
  // npos is the largest value, so text without wildcards gives false. For "a*\b?.txt" last_part is
  // 3 and the first wildcard is at 1: true.
  const bool wildcard_in_folder = text.find_first_of(u"*?") < last_part;
  if (argument.quoted || !wildcard || wildcard_in_folder) {
    out.push_back(Utf16ToWtf8(text));
    return;
  }

  const std::wstring pattern(text.begin(), text.end());
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  std::vector<std::u16string> names;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::u16string_view name = Units(found.cFileName);
      if (name != u"." && name != u"..") names.emplace_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // Empty both when the search failed and when nothing but "." or ".." matched.
  if (names.empty()) {
    out.push_back(Utf16ToWtf8(text));
    return;
  }
  std::sort(names.begin(), names.end());
  const std::u16string folder = text.substr(0, last_part);
  for (const auto& name : names) out.push_back(Utf16ToWtf8(folder + name));
}

std::vector<std::string> ProcessArguments() {
  std::vector<std::string> args;
  for (const auto& argument : SplitCommandLine(Units(GetCommandLineW()))) {
    AppendExpanded(argument, args);
  }
  return args;
}

}  // namespace tempalor
