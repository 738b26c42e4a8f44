#include "core/entry_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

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

// Whole paths decide, not folders: a folder that is a prefix of another, or of a name, sorts
// by the byte where the paths part. Each list comes in several orders, its folders kept in a
// row or scattered.
TEST(SortEntries, OrdersPathsWholeAcrossFolders) {
  struct Case {
    std::vector<std::string> sorted;
  };
  const Case cases[] = {
      {{"/a/b.c/y", "/a/b/x", "/a/bc"}},
      {{"/a/", "/a/b", "/a/B/", "/a/b/", "/a/b/c", "/a/bc/d", "/ab"}},
      {{"/x/1", "/x/10", "/x/2", "/X/3", "/x/3"}},
      {{"/p/photo-000001.jpg", "/p/photo-000002.jpg", "/p/photo-000002.jpg", "/p/photo-00001.jpg",
        "/p/q/photo-000000.jpg"}},
      {{"/s/aaaaaaaaaaaaaaaa", "/s/aaaaaaaaaaaaaaaA/", "/s/aaaaaaaaaaaaaaaa/",
        "/s/aaaaaaaaaaaaaaab"}},
  };
  for (const Case& c : cases) {
    for (const unsigned seed : {1u, 2u, 3u}) {
      std::vector<std::string> shuffled = c.sorted;
      std::mt19937 random(seed);
      std::shuffle(shuffled.begin(), shuffled.end(), random);
      if (seed == 3) std::sort(shuffled.begin(), shuffled.end());  // folders in a row
      EntryList list(shuffled);
      SortEntries(list);
      EXPECT_EQ(list, c.sorted) << c.sorted.front() << ", seed " << seed;
      SortEntries(shuffled);
      EXPECT_EQ(shuffled, c.sorted) << c.sorted.front() << ", seed " << seed;
    }
  }
}

// The list's order is EntryLess, however the sort gets there. Names share folders as a drop's
// do, differ in case, in bytes above 0x7F and in length around the point where the sort's
// own shortcuts end, and some come twice.
TEST(SortEntries, GivesTheComparatorsOrderOnRandomNames) {
  const std::string alphabet = std::string("aAbBzZ09._/ \x7f\x80\xc3\xa4\xc4\xff", 18) + '\0';
  const std::vector<std::string> folders = {"", "/", "/home/U/photos/", "/home/u/Photos/",
                                            "/home/u/photos/2003-03-05 trip/"};
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    std::mt19937 random(seed);
    std::vector<std::string> names;
    // Some lists share one folder, so that everything up to the names is common.
    const bool one_folder = seed % 2 == 0;
    const std::size_t count = 1 + random() % 600;
    for (std::size_t i = 0; i < count; ++i) {
      if (!names.empty() && random() % 10 == 0) {
        names.push_back(names[random() % names.size()]);
        continue;
      }
      std::string name = folders[one_folder ? 4 : random() % folders.size()];
      const std::size_t length = random() % 20;
      for (std::size_t k = 0; k < length; ++k) name += alphabet[random() % alphabet.size()];
      names.push_back(name);
    }
    std::vector<std::string> expected = names;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const std::string& a, const std::string& b) { return EntryLess(a, b); });
    SortEntries(names);
    ASSERT_EQ(names, expected) << "seed " << seed;
  }
}

}  // namespace
}  // namespace tempalor
