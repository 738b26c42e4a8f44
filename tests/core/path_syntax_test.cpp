/*
 * Runs tables of path texts through the two classifiers of path_syntax.h, one for network paths
 * and one for absolute names. Each row is asked under both Posix and Windows rules, since the same
 * text can get opposite answers, and the absolute-name table goes through the UTF-16 form as well.
 */
#include "core/path_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tempalor {
namespace {

// Serves both tables: the two flags are the expected answers under each syntax, whichever question
// is being asked.
struct NetworkCase {
  std::string_view entry;
  bool posix;
  bool windows;
};

TEST(IsNetworkPath, ByTheTextUnderEachSystemsRules) {
  const NetworkCase cases[] = {
      {"\\\\server\\share\\a.txt", true, true},
      {"\\\\server", true, true},
      {"\\\\", true, true},
      {"//server/share/a.txt", false, true},
      {"\\/server/share", false, true},
      {"/\\server\\share", false, true},
      {"\\\\?\\UNC\\server\\share\\a.txt", true, true},
      {"\\\\?\\unc\\server\\share", true, true},
      {"\\\\.\\UNC\\server\\share", true, true},
      {"//?/UNC/server/share", false, true},
      {"\\\\?\\C:\\a.txt", true, false},
      {"\\\\?\\UNCLE\\a.txt", true, false},
      {"\\\\.\\C:\\a.txt", true, false},
      {"\\\\?\\Volume{0}\\a.txt", true, false},
      {"C:\\a.txt", false, false},
      {"\\a.txt", false, false},
      {"/a.txt", false, false},
      {"/tmp/\\\\a", false, false},
      {"a\\\\b", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsNetworkPath(c.entry, PathSyntax::Posix), c.posix) << c.entry;
    EXPECT_EQ(IsNetworkPath(c.entry, PathSyntax::Windows), c.windows) << c.entry;
  }
}

// The same rule for the bytes of a log and the UTF-16 of a hand-off.
TEST(IsAbsoluteName, ByTheTextUnderEachSystemsRules) {
  // Windows needs letter, colon and separator together: "C:a.txt" and "C:" both lack the separator
  // and are false.
  const NetworkCase cases[] = {
      {"/a.txt", true, false},
      {"/", true, false},
      {"C:\\a.txt", false, true},
      {"z:/a.txt", false, true},
      {"C:a.txt", false, false},
      {"C:", false, false},
      {"@:\\a.txt", false, false},  // the byte before 'a', were case folded by a bit
      {"[:\\a.txt", false, false},  // the byte before 'a' lower case
      {"1:\\a.txt", false, false},
      {"\\\\server\\share", false, true},
      {"//server/share", true, true},
      {"\\\\?\\C:\\a.txt", false, true},
      {"\\a.txt", false, false},
      {"a/b", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    // Widening char by char gives the right UTF-16 because every entry is plain ASCII.
    const std::u16string wide(c.entry.begin(), c.entry.end());
    EXPECT_EQ(IsAbsoluteName(c.entry, PathSyntax::Posix), c.posix) << c.entry;
    EXPECT_EQ(IsAbsoluteName(c.entry, PathSyntax::Windows), c.windows) << c.entry;
    EXPECT_EQ(IsAbsoluteName(wide, PathSyntax::Posix), c.posix) << c.entry;
    EXPECT_EQ(IsAbsoluteName(wide, PathSyntax::Windows), c.windows) << c.entry;
  }
}

}  // namespace
}  // namespace tempalor
