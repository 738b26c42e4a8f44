/*
 * Checks how CommandLineEntries turns arguments into entries, with a fixed set of names in place
 * of the file system. Arguments joined by single blanks form one entry if that name exists;
 * otherwise the existing ones are kept and sorted.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <set>

namespace tempalor {
namespace {

TEST(CommandLineEntries, JoinedNameFirstThenEachExistingArgumentInListOrder) {
  // "/f/a" and "b.txt" are here beside "/f/a b.txt" so that the joined name has to win over parts
  // that exist too. "/f/two" and "words" exist just as a joined name.
  const std::set<std::string> existing = {"/f/a b.txt", "/f/a",         "b.txt",
                                          "\"q\" b ",   "/x/b",         "/x/A",
                                          "/x/c",       "/f/two words", "/f/\xff\xfe.txt"};
  const auto exists = [&](const std::string& name) { return existing.count(name) > 0; };
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"one name with a blank", {"/f/a b.txt"}, {"/f/a b.txt"}},
      {"split by the shell, joined again", {"/f/two", "words"}, {"/f/two words"}},
      {"the joined name wins over its parts", {"/f/a", "b.txt"}, {"/f/a b.txt"}},
      {"quotes and a trailing blank stay", {"\"q\"", "b "}, {"\"q\" b "}},
      {"several files, sorted as the list sorts",
       {"/x/c", "/x/b", "/x/A"},
       {"/x/A", "/x/b", "/x/c"}},
      {"what does not exist is left out", {"/x/b", "/gone", "/x/A"}, {"/x/A", "/x/b"}},
      {"bytes as given", {"/f/\xff\xfe.txt"}, {"/f/\xff\xfe.txt"}},
      {"one name that does not exist", {"/gone"}, {}},
      {"only blanks", {" ", ""}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandLineEntries(c.arguments, exists), c.entries) << c.what;
  }
}

}  // namespace
}  // namespace tempalor
