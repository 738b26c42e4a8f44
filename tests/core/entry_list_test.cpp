/*
 * Checks that EntryList, which stores a path as a folder record and a name, behaves like a plain
 * vector of whole paths. Folder and Name must join to the original bytes, and neighbours in the
 * same folder share one record. Comparisons, copies and conversions are held against the vector
 * the list was filled from.
 */
#include "core/entry_list.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tempalor {
namespace {

using namespace std::string_literals;

// Every path comes back byte for byte, in pieces that make it up, however it is split.
TEST(EntryList, KeepsEveryPathExactly) {
  struct Case {
    // The path with a zero byte needs its s suffix: as a plain literal it would end at the zero
    // and become "/n/".
    std::string path;
    // Everything up to and including the last slash or backslash; empty if there is none.
    std::string folder;
  };
  const Case cases[] = {
      {"/d/a.txt", "/d/"},
      {"/d/b.txt", "/d/"},
      {"/d/sub/", "/d/sub/"},  // a folder dropped as itself
      {"/", "/"},
      {"name", ""},
      {"", ""},
      {"C:\\Fotos\\bild.jpg", "C:\\Fotos\\"},
      {"/mixed\\and/x", "/mixed\\and/"},
      {"/t/\xff\xfe n%.txt", "/t/"},
      {"/n/\0x"s, "/n/"},
      {"/d/A.TXT", "/d/"},  // the folder of an entry before, after other folders
  };
  EntryList list;
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    list.push_back(c.path);
    paths.push_back(c.path);
  }
  // The loop indexes cases by the list's size, so a mismatch must stop the test first.
  ASSERT_EQ(list.size(), std::size(cases));
  // PathInto has to replace this text completely; a leftover tail would show.
  std::string buffer = "left over from before, and longer than any path here";
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.path);
    EXPECT_EQ(list.Folder(i), c.folder);
    EXPECT_EQ(std::string(list.Folder(i)) + std::string(list.Name(i)), c.path);
    EXPECT_EQ(list.Path(i), c.path);
    EXPECT_EQ(list.PathInto(i, buffer), c.path);
    EXPECT_TRUE(list.Equals(i, c.path));
    EXPECT_FALSE(list.Equals(i, c.path + "x"));
    EXPECT_FALSE(list.Equals(i, "x" + c.path));
    if (!c.path.empty()) {
      EXPECT_FALSE(list.Equals(i, c.path.substr(1)));
    }
  }
  // Entries in a row that share a folder share its record.
  EXPECT_EQ(list.FolderIndex(0), list.FolderIndex(1));
  EXPECT_NE(list.FolderIndex(1), list.FolderIndex(2));

  EXPECT_EQ(list, paths);
  EXPECT_EQ(list.ToVector(), paths);
  EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), paths);
  EXPECT_EQ(EntryList(paths), list);
  EntryList copy = list;
  EXPECT_EQ(copy, list);
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_NE(copy, list);
  // The list held "/d/" before clear(), so this would reveal a folder record wrongly carried over.
  copy.push_back("/d/a.txt");
  EXPECT_EQ(copy, (std::vector<std::string>{"/d/a.txt"}));
}

TEST(EntryList, ComparesWholePathsNotTheirPieces) {
  const EntryList list = {"/a/bc", "/a/b/c"};
  EXPECT_EQ(list, (std::vector<std::string>{"/a/bc", "/a/b/c"}));
  EXPECT_NE(list, (std::vector<std::string>{"/a/bc"}));
  EXPECT_NE(list, (std::vector<std::string>{"/a/bc", "/a/b/C"}));
  EXPECT_NE(list, (std::vector<std::string>{"/a/b/c", "/a/bc"}));
  // Both lists run together to the same "/a/bc/a/b/c", so the borders between entries must count.
  EXPECT_NE(list, (EntryList{"/a/b", "c/a/b/c"}));
  EXPECT_FALSE(list.Equals(0, "/a/b/c"));
  EXPECT_FALSE(list.Equals(1, "/a/bc/"));
}

}  // namespace
}  // namespace tempalor
