#include "core/version_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace tempalor {
namespace {

std::string ReadSourceFile(const std::string& name) {
  // A file that cannot be opened yields an empty string, so the caller's regex search fails there
  // and stops the test.
  std::ifstream in(std::string(TEMPALOR_SOURCE_DIR) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(VersionText, NameVersionCopyrightAndLicenceAsGnuProgramsGiveThem) {
  EXPECT_EQ(VersionText("tempalor-cli"),
            "tempalor-cli " TEMPALOR_VERSION
            "\n"
            "Copyright (C) 2026 The Tempalor authors\n"
            "Lizenz MIT: <https://opensource.org/licenses/MIT>.\n"
            "Dies ist freie Software: Sie können sie ändern und weitergeben.\n"
            "Es gibt KEINE GARANTIE, soweit gesetzlich zulässig.\n");
  EXPECT_TRUE(VersionText("tempalor").starts_with("tempalor " TEMPALOR_VERSION "\nCopyright"));
}

// The year and holder are those of the licence the programs ship with and of the Debian
// copyright file, so a new year in one of them shows here.
TEST(VersionText, CopyrightIsTheOneOfLicenseAndDebianCopyright) {
  std::smatch line;
  const std::string version = VersionText("tempalor");
  ASSERT_TRUE(std::regex_search(version, line, std::regex("Copyright \\(C\\) ([0-9]+) (.+)\n")));
  // Both groups are copied out, because line is filled anew by the later searches.
  const std::string year = line[1];
  const std::string holder = line[2];

  const std::string license = ReadSourceFile("LICENSE");
  ASSERT_TRUE(std::regex_search(license, line, std::regex("Copyright \\(c\\) ([0-9]+) (.+)\n")))
      << license;
  EXPECT_EQ(line[1], year);
  EXPECT_EQ(line[2], holder);

  const std::string debian = ReadSourceFile("debian/copyright");
  ASSERT_TRUE(std::regex_search(debian, line, std::regex("\nCopyright: ([0-9]+) (.+)\n")))
      << debian;
  EXPECT_EQ(line[1], year);
  EXPECT_EQ(line[2], holder);
}

}  // namespace
}  // namespace tempalor
