/*
 * Packs one process's folder and entries into a byte message, unpacks it strictly in another, and
 * rewrites the entries so that they name the same files from there. The sender calls
 * EncodeHandOff; the receiver passes what DecodeHandOff gives to EntriesForReceiver together with
 * its own folder. The last two give a complete result or nullopt, not a partial list.
 */
#include "logic/hand_off.h"

#include "core/path_syntax.h"

namespace tempalor::logic {
namespace {

constexpr std::u16string_view kTag = u"tempalor-hand-off-1";

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

bool IsDriveLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool StartsWithDrive(std::u16string_view name) {
  return name.size() >= 2 && IsDriveLetter(name[0]) && name[1] == u':';
}

// The names come from the Windows window, whichever system reads them.
bool IsAbsolute(std::u16string_view name) {
  return IsAbsoluteName(name, PathSyntax::Windows);
}

// Folders compared as the system does for ASCII letters, with or without a closing separator;
// two spellings this does not equate still give a right, joined, name.
std::u16string FolderKey(std::u16string_view folder) {
  std::u16string key(folder);
  // A drive root keeps its separator, since "C:" alone means the current folder of that drive:
  // "c:/Temp/" ends as "C:\TEMP", but "c:/" as "C:\".
  while (key.size() > 1 && IsSeparator(key.back()) && !(key.size() == 3 && StartsWithDrive(key))) {
    key.pop_back();
  }
  for (char16_t& c : key) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c == u'/') c = u'\\';
  }
  return key;
}

}  // namespace

std::string EncodeHandOff(const HandOff& hand_off) {
  std::string bytes;
  // Low byte first, so u'A' goes out as 41 00. A NUL inside a text would end its part early.
  auto put = [&bytes](std::u16string_view text) {
    for (const char16_t c : text) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
    bytes.append(2, '\0');
  };
  put(kTag);
  put(hand_off.folder);
  for (const std::u16string& entry : hand_off.entries) put(entry);
  return bytes;
}

std::optional<HandOff> DecodeHandOff(std::string_view bytes) {
  if (bytes.size() > kMaxHandOffBytes || bytes.size() % 2 != 0) return std::nullopt;
  std::vector<std::u16string> parts(1);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    // Where char is signed, a low byte of 0x80 or more would sign-extend without the cast and
    // spoil the high byte.
    const auto c = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (c == u'\0') {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  // Every part ends with its NUL, so the last one, after the final NUL, is empty.
  if (!parts.back().empty()) return std::nullopt;
  parts.pop_back();
  // Tag, folder and one entry make at least three parts; an entry may be empty, the folder may
  // not.
  if (parts.size() < 3 || parts[0] != kTag || parts[1].empty()) return std::nullopt;
  HandOff hand_off;
  hand_off.folder = std::move(parts[1]);
  hand_off.entries.assign(std::make_move_iterator(parts.begin() + 2),
                          std::make_move_iterator(parts.end()));
  return hand_off;
}

std::optional<std::vector<std::u16string>> EntriesForReceiver(const HandOff& hand_off,
                                                              std::u16string_view folder) {
  if (FolderKey(hand_off.folder) == FolderKey(folder)) return hand_off.entries;
  std::vector<std::u16string> entries;
  for (const std::u16string& entry : hand_off.entries) {
    if (IsAbsolute(entry)) {
      entries.push_back(entry);
      continue;
    }
    // Absolute entries are already dealt with, so a drive at the start here means a name like
    // "C:x". One such entry gives up the whole list.
    if ((!entry.empty() && IsSeparator(entry[0])) || StartsWithDrive(entry) ||
        !IsAbsolute(hand_off.folder)) {
      return std::nullopt;
    }
    std::u16string joined = hand_off.folder;
    // From "C:\docs" the entry "a.txt" becomes "C:\docs\a.txt"; "D:\" already ends in a separator
    // and gives "D:\a.txt".
    if (!IsSeparator(joined.back())) joined.push_back(u'\\');
    entries.push_back(joined + entry);
  }
  return entries;
}

}  // namespace tempalor::logic
