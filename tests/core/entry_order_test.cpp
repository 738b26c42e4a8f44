#include "core/entry_order.h"

#include <gtest/gtest.h>

namespace tempalor {
namespace {

TEST(SortEntries, IgnoresCaseThenKeepsAFixedOrder) {
  std::vector<std::string> entries = {"/d/c.txt",    "/d/b.txt", "/d/A.txt", "/d/a.txt",
                                      "/d/\xff\xfe", "/d/B",     "/d/Ä.txt", "/d/"};
  SortEntries(entries);
  const std::vector<std::string> expected = {"/d/",      "/d/A.txt", "/d/a.txt", "/d/B",
                                             "/d/b.txt", "/d/c.txt", "/d/Ä.txt", "/d/\xff\xfe"};
  EXPECT_EQ(entries, expected);
  EXPECT_FALSE(EntryLess("x", "x"));
  EXPECT_TRUE(EntryLess("A", "a") != EntryLess("a", "A"));
}

}  // namespace
}  // namespace tempalor
