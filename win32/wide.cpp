/*
 * Converts texts through the project's WTF-8 functions, copying 16-bit units one for one between
 * the two wide string types.
 */
#include "wide.h"

#include "core/wtf8.h"

namespace tempalor::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows texts are 16-bit units");

std::wstring Widen(std::string_view text) {
  const std::u16string units = Wtf8ToUtf16(text);
  return std::wstring(units.begin(), units.end());
}

std::string Narrow(std::wstring_view text) {
  return Utf16ToWtf8(std::u16string(text.begin(), text.end()));
}

}  // namespace tempalor::win32
