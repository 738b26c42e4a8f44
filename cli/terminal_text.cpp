#include "terminal_text.h"

#include <cstdint>

#include "core/wtf8.h"

namespace tempalor {
namespace {

// The length of the valid UTF-8 sequence at pos and its code point; 0 for a byte that begins
// none, a surrogate's form included: no terminal shows that as the name's character.
std::size_t Utf8At(std::string_view text, std::size_t pos, std::uint32_t& code) {
  const std::size_t length = DecodeSequenceAt(text, pos, code);
  return code >= 0xD800 && code <= 0xDFFF ? 0 : length;
}

bool IsControl(std::uint32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

void AppendOctal(std::string& out, unsigned char c) {
  out += '\\';
  out += static_cast<char>('0' + ((c >> 6) & 7));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

}  // namespace

std::string EscapeForTerminal(std::string_view name) {
  bool needed = false;
  for (std::size_t pos = 0; pos < name.size() && !needed;) {
    std::uint32_t code = 0;
    const std::size_t length = Utf8At(name, pos, code);
    needed = length == 0 || IsControl(code);
    pos += length;
  }
  if (!needed) return std::string(name);

  std::string out("'");
  for (std::size_t pos = 0; pos < name.size();) {
    std::uint32_t code = 0;
    const std::size_t length = Utf8At(name, pos, code);
    if (length == 0 || IsControl(code)) {
      for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i) {
        AppendOctal(out, static_cast<unsigned char>(name[pos + i]));
      }
      pos += length == 0 ? 1 : length;
      continue;
    }
    if (name[pos] == '\\' || name[pos] == '\'') out += '\\';
    out.append(name.substr(pos, length));
    pos += length;
  }
  out += '\'';
  return out;
}

}  // namespace tempalor
