// Texts cross into the system as UTF-16 and come back as WTF-8, so that every name that was read
// is handed back exactly.
#pragma once

#include <string>
#include <string_view>

namespace tempalor::win32 {

std::wstring Widen(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace tempalor::win32
