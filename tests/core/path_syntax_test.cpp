#include "core/path_syntax.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tempalor {
namespace {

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

}  // namespace
}  // namespace tempalor
