#include "list_text.h"

#include "core/wtf8.h"

namespace tempalor {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

bool IsHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}

// Each "\r\n" becomes "\n"; a "\r" at the end of a chunk waits for the next one.
void DropCarriageReturns(std::string& text, std::string& held, bool at_end) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 == text.size() && !at_end) {
      held = "\r";
      break;
    }
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  text.swap(out);
}

}  // namespace

ListTextBuffer::ListTextBuffer(std::streambuf& source) : source_(source) {
  setg(nullptr, nullptr, nullptr);
}

std::size_t ListTextBuffer::Fill(std::string& raw) {
  const std::size_t before = raw.size();
  raw.resize(before + kChunk);
  const std::streamsize n =
      source_.sgetn(raw.data() + before, static_cast<std::streamsize>(kChunk));
  raw.resize(before + static_cast<std::size_t>(n > 0 ? n : 0));
  return raw.size() - before;
}

void ListTextBuffer::Decode(std::string& raw, bool at_end) {
  std::string text;
  std::string held;
  if (encoding_ == Encoding::Utf16LE) {
    std::size_t usable = raw.size() & ~std::size_t{1};
    std::u16string units;
    units.reserve(usable / 2);
    for (std::size_t i = 0; i < usable; i += 2) {
      units += static_cast<char16_t>(static_cast<unsigned char>(raw[i]) |
                                     (static_cast<unsigned char>(raw[i + 1]) << 8));
    }
    // A pair cut by the chunk is decoded whole with the next one.
    if (!at_end && !units.empty() && IsHighSurrogate(units.back())) {
      units.pop_back();
      usable -= 2;
    }
    held = raw.substr(usable);
    if (at_end && !held.empty()) {
      units += char16_t{0xFFFD};  // an odd byte at the end
      held.clear();
    }
    text = Utf16ToWtf8(units);
  } else {
    text.swap(raw);
  }
  std::string held_cr;
  DropCarriageReturns(text, held_cr, at_end);
  // What waits is raw input: a "\r" in UTF-16 is two bytes.
  if (!held_cr.empty())
    held.insert(0, encoding_ == Encoding::Utf16LE ? std::string("\r\0", 2) : held_cr);
  pending_ = held;
  decoded_.swap(text);
}

ListTextBuffer::int_type ListTextBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  decoded_.clear();
  while (decoded_.empty() && !ended_) {
    std::string raw;
    raw.swap(pending_);
    const std::size_t read = Fill(raw);
    ended_ = read == 0;
    if (encoding_ == Encoding::Unknown) {
      // The mark is looked for in the first bytes; a list shorter than a mark has none.
      while (!ended_ && raw.size() < 3) ended_ = Fill(raw) == 0;
      if (raw.starts_with("\xFF\xFE")) {
        encoding_ = Encoding::Utf16LE;
        raw.erase(0, 2);
      } else {
        encoding_ = Encoding::Utf8;
        if (raw.starts_with("\xEF\xBB\xBF")) raw.erase(0, 3);
      }
    }
    Decode(raw, ended_);
  }
  if (decoded_.empty()) return traits_type::eof();
  setg(decoded_.data(), decoded_.data(), decoded_.data() + decoded_.size());
  return traits_type::to_int_type(*gptr());
}

}  // namespace tempalor
