/*
 * Checks that list text comes out as the same UTF-8 names whether it arrives as UTF-8 or as marked
 * little-endian UTF-16, with LF or CRLF line ends. The raw bytes of a case pass through a source
 * that gives short reads, then through the decoder, and are gathered into a string to compare.
 * UTF-16 without its mark is expected to stay plain bytes.
 */
#include "cli/list_text.h"

#include <gtest/gtest.h>

#include <istream>
#include <sstream>
#include <string>
#include <vector>

namespace tempalor {
namespace {

// Low byte first, so U+00E4 becomes E4 00. Surrogates are written as they stand, which lets a case
// feed in a lone one.
std::string Utf16LE(std::u16string_view text, bool mark = true) {
  std::string bytes = mark ? "\xFF\xFE" : "";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Hands out its text a few bytes at a time, so that every cut falls somewhere.
class TrickleBuffer final : public std::streambuf {
 public:
  TrickleBuffer(std::string text, std::size_t step) : text_(std::move(text)), step_(step) {}

 protected:
  // Gives at most step_ bytes however many are asked for, and 0 at the end. Only this bulk read is
  // overridden: a reader that went through underflow would find the source empty.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    const std::size_t take = std::min({static_cast<std::size_t>(n), step_, text_.size() - at_});
    text_.copy(s, take, at_);
    at_ += take;
    return static_cast<std::streamsize>(take);
  }

 private:
  std::string text_;
  std::size_t step_;
  std::size_t at_ = 0;
};

std::string ReadAll(const std::string& raw, std::size_t step) {
  TrickleBuffer source(raw, step);
  ListTextBuffer decoded(source);
  std::istream in(&decoded);
  std::ostringstream out;
  // With no text to insert this sets failbit on out, but str() still returns the empty string, so
  // the empty cases compare like the others.
  out << in.rdbuf();
  return out.str();
}

TEST(ListText, GivesTheSameNamesWhateverTheWindowsSpelling) {
  const std::string plain = "a.txt\n\xC3\xA4 \xC3\xB6.txt\n\xE6\x97\xA5\xE6\x9C\xAC.txt\n";
  const std::u16string names = u"a.txt\r\n\u00e4 \u00f6.txt\r\n\u65e5\u672c.txt\r\n";
  const struct {
    const char* what;
    std::string raw;
    std::string expected;
  } cases[] = {
      {"UTF-8", plain, plain},
      {"UTF-8, CRLF", "a.txt\r\n\xC3\xA4 \xC3\xB6.txt\r\n\xE6\x97\xA5\xE6\x9C\xAC.txt\r\n", plain},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + plain, plain},
      {"UTF-16 with a mark, CRLF", Utf16LE(names), plain},
      {"UTF-16, a pair and a lone surrogate",
       Utf16LE(std::u16string(u"\U0001F600\n") + char16_t(0xD800) + u"x\n"),
       "\xF0\x9F\x98\x80\n\xED\xA0\x80x\n"},
      {"UTF-16 without a mark is bytes", Utf16LE(u"a\n", false), std::string("a\0\n\0", 4)},
      {"a lone CR stays", "a\rb\n", "a\rb\n"},
      {"CR at the very end stays", "a\r", "a\r"},
      {"NUL-separated", std::string("a\0b\0", 4), std::string("a\0b\0", 4)},
      {"UTF-16, NUL-separated", Utf16LE(std::u16string(u"a\0b\0", 4)), std::string("a\0b\0", 4)},
      {"UTF-16, odd byte at the end", Utf16LE(u"a") + "x", "a\xEF\xBF\xBD"},
      {"empty", "", ""},
      {"a mark only", "\xFF\xFE", ""},
      {"shorter than a mark", "a", "a"},
  };
  for (const auto& c : cases) {
    // A step of 1 splits each mark, CRLF and surrogate pair; 4096 is longer than any case and
    // hands it over whole.
    for (const std::size_t step :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}}) {
      EXPECT_EQ(ReadAll(c.raw, step), c.expected) << c.what << ", " << step << " bytes at a time";
    }
  }
}

}  // namespace
}  // namespace tempalor
