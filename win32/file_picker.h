// The system's file picker for several existing files, with no limit on how many or how long.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HWND__;

namespace tempalor::win32 {

// None when it was cancelled or failed.
std::optional<std::vector<std::string>> ChooseFiles(HWND__* owner, std::string_view title,
                                                    std::string_view filter);

// What an Explorer-style picker hands back: one full name, or a folder and then the names in
// it, each ended by a NUL, and one more NUL at the end.
std::vector<std::string> PathsFromPickerBuffer(std::wstring_view buffer);

}  // namespace tempalor::win32
