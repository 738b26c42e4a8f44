/*
 * Tells absolute names and network paths from their first few characters alone, without asking the
 * file system, and turns a name into the standard library's path type. The two public forms of the
 * absolute test share one template, so byte and UTF-16 names follow the same rules.
 */
#include "path_syntax.h"

#include "wtf8.h"

namespace tempalor {
namespace {

bool IsWindowsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Folds only ASCII letters, and only in text: upper must already be in upper case or nothing
// matches.
bool EqualsIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c =
        text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

template <typename Char>
bool IsAbsolute(std::basic_string_view<Char> name, PathSyntax syntax) {
  if (syntax == PathSyntax::Posix) return !name.empty() && name[0] == Char('/');
  const auto separator = [](Char c) { return c == Char('\\') || c == Char('/'); };
  if (name.size() >= 2 && separator(name[0]) && separator(name[1])) return true;
  // Setting bit 0x20 turns 'C' (0x43) into 'c' (0x63), and no character but an ASCII letter lands
  // in a to z. "C:x" fails below, as it depends on the drive's current folder.
  const auto drive = name.empty() ? Char(0) : static_cast<Char>(name[0] | 0x20);
  return name.size() >= 3 && drive >= Char('a') && drive <= Char('z') && name[1] == Char(':') &&
         separator(name[2]);
}

}  // namespace

bool IsAbsoluteName(std::string_view name, PathSyntax syntax) {
  return IsAbsolute(name, syntax);
}

bool IsAbsoluteName(std::u16string_view name, PathSyntax syntax) {
  return IsAbsolute(name, syntax);
}

bool IsNetworkPath(std::string_view entry, PathSyntax syntax) {
  if (syntax == PathSyntax::Posix) return entry.starts_with("\\\\");

  if (entry.size() < 2 || !IsWindowsSeparator(entry[0]) || !IsWindowsSeparator(entry[1])) {
    return false;
  }
  const bool device_namespace =
      entry.size() >= 4 && (entry[2] == '?' || entry[2] == '.') && IsWindowsSeparator(entry[3]);
  if (!device_namespace) return true;
  const std::string_view rest = entry.substr(4);
  return rest.size() >= 3 && EqualsIgnoringCase(rest.substr(0, 3), "UNC") &&
         (rest.size() == 3 || IsWindowsSeparator(rest[3]));
}

std::filesystem::path NativePath(const std::string& name) {
  if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>) {
    const std::u16string units = Wtf8ToUtf16(name);
    // Copied unit by unit, so an unpaired surrogate in a name survives.
    return std::filesystem::path(std::wstring(units.begin(), units.end()));
  } else {
    return std::filesystem::path(name);
  }
}

}  // namespace tempalor
