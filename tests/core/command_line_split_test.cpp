/*
 * Runs a table of command lines through SplitCommandLine and compares the text and the quoted flag
 * of each returned argument with the expected ones. The program's name is skipped, so a line with
 * just a name yields empty lists.
 */
#include "core/command_line_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tempalor {
namespace {

struct SplitCase {
  std::u16string line;
  std::vector<std::u16string> args;
  // Runs parallel to args. A flag is true when quotes opened anywhere in the argument, as in a"b
  // c"d; an escaped quote leaves it false.
  std::vector<bool> quoted;
};

TEST(SplitCommandLine, FollowsTheRuntimesRules) {
  const SplitCase cases[] = {
      {u"prog", {}, {}},
      {u"prog  a\tb ", {u"a", u"b"}, {false, false}},
      {u"\"C:\\Program Files\\prog.exe\" a", {u"a"}, {false}},
      {u"C:\\dir\\prog.exe\\ a", {u"a"}, {false}},  // no escapes in the program's name
      {u"prog \"\u00e4 \u00f6.txt\" \u65e5\u672c.txt",
       {u"\u00e4 \u00f6.txt", u"\u65e5\u672c.txt"},
       {true, false}},
      {u"prog a\"b c\"d", {u"ab cd"}, {true}},
      {u"prog C:\\dir\\ \"C:\\dir\\\\\"", {u"C:\\dir\\", u"C:\\dir\\"}, {false, true}},
      {u"prog a\\\\\\\"b", {u"a\\\"b"}, {false}},  // 3 backslashes and a quote
      {u"prog a\\\\\\b", {u"a\\\\\\b"}, {false}},  // backslashes alone are themselves
      {u"prog \"a\"\"b\"", {u"a\"b"}, {true}},     // "" inside quotes
      {u"prog \"\"", {u""}, {true}},               // an empty argument
      {u"prog \"a b", {u"a b"}, {true}},           // an unclosed quote runs to the end
      {u"prog *.jpg \"*.jpg\"", {u"*.jpg", u"*.jpg"}, {false, true}},
  };
  for (const auto& c : cases) {
    const auto args = SplitCommandLine(c.line);
    std::vector<std::u16string> texts;
    std::vector<bool> quoted;
    for (const auto& a : args) texts.push_back(a.text), quoted.push_back(a.quoted);
    // The message narrows each UTF-16 unit to a char, so names beyond ASCII look garbled there;
    // the comparison itself uses the full units.
    EXPECT_EQ(texts, c.args) << std::string(c.line.begin(), c.line.end());
    EXPECT_EQ(quoted, c.quoted) << std::string(c.line.begin(), c.line.end());
  }
}

}  // namespace
}  // namespace tempalor
