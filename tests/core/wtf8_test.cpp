#include "core/wtf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tempalor {
namespace {

struct RoundTrip {
  std::u16string utf16;
  std::string wtf8;
};

TEST(Wtf8, EveryUtf16NameHasOneFormThatComesBack) {
  const RoundTrip cases[] = {
      {u"", ""},
      {u"a.txt", "a.txt"},
      {u"\u00e4 \u00f6.txt", "\xC3\xA4 \xC3\xB6.txt"},
      {u"\u65e5\u672c.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},  // a pair is one code point
      {u"\u007f\u0080\u07ff\u0800\uffff", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {std::u16string(u"a") + char16_t(0xD800) + u"b",
       "a\xED\xA0\x80"
       "b"},                                                  // lone high
      {std::u16string(1, char16_t(0xDFFF)), "\xED\xBF\xBF"},  // lone low
      // A low surrogate before a high one is no pair: both stay lone.
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xED\xB0\x80\xED\xA0\x80"},
      {std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)},
       "\xED\xA0\x80\xF0\x90\x80\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToWtf8(c.utf16), c.wtf8) << c.wtf8;
    EXPECT_EQ(Wtf8ToUtf16(c.wtf8), c.utf16) << c.wtf8;
  }
}

TEST(Wtf8, BytesThatAreNotWtf8BecomeReplacementCharacters) {
  const std::pair<std::string, std::u16string> cases[] = {
      {"\x80", u"\ufffd"},                      // a stray continuation byte
      {"a\xC3", u"a\ufffd"},                    // cut at the end
      {"\xC3(", u"\ufffd("},                    // cut in the middle
      {"\xC0\xAF", u"\ufffd\ufffd"},            // an overlong "/" must not become a separator
      {"\xE0\x80\xAF", u"\ufffd\ufffd\ufffd"},  // the same in three bytes
      {"\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // beyond U+10FFFF
      {"\xFF", u"\ufffd"},
      // A pair spelt as two halves would name the same file as its four-byte form.
      {"\xED\xA0\x80\xED\xB0\x80", std::u16string(u"\ufffd") + char16_t(0xDC00)},
  };
  for (const auto& [wtf8, utf16] : cases) EXPECT_EQ(Wtf8ToUtf16(wtf8), utf16) << wtf8;
}

}  // namespace
}  // namespace tempalor
