#include "terminal_text.h"

#include <cstdint>

namespace tempalor {
namespace {

// The length of the valid UTF-8 sequence at pos and its code point; 0 for an invalid byte.
std::size_t Utf8At(std::string_view text, std::size_t pos, std::uint32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t length = 0;
  std::uint32_t min = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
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
