// Dropped file lists: local paths as exact bytes, and nothing from any other place.
#include "logic/uri_list.h"

#include <gtest/gtest.h>

namespace tempalor::logic {
namespace {

using Entries = std::vector<std::string>;
using Paths = std::optional<Entries>;

// An expected value of nullopt means the whole list is refused, which differs from an accepted
// list with some entries left out.
struct UriCase {
  const char* name;
  std::string list;
  Paths paths;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw
// fields, which hold control and non-UTF-8 bytes.
void PrintTo(const UriCase& c, std::ostream* os) {
  *os << c.name;
}

class UriList : public ::testing::TestWithParam<UriCase> {};

TEST_P(UriList, GivesLocalPathBytes) {
  // This machine's name, as a source may write it into the address.
  EXPECT_EQ(LocalPathsFromUriList(GetParam().list, "Werkbank"), GetParam().paths);
}

// One foreign entry voids the local ones beside it, as in "mixed", and a list without entries
// gives nullopt, not an empty vector. Escapes need two hex digits: %25 becomes a percent sign,
// while "%2/" stays as written. The raw NUL case passes its length, 11, because a plain C string
// would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, UriList,
    ::testing::Values(
        UriCase{"two, CRLF", "file:///a/b.txt\r\nfile:///c\r\n", Entries{"/a/b.txt", "/c"}},
        UriCase{"LF, no end", "file:///x\nfile:///y", Entries{"/x", "/y"}},
        UriCase{"percent bytes", "file:///t/%FF%fe%20n%25.txt", Entries{"/t/\xff\xfe n%.txt"}},
        UriCase{"stray percent", "file:///a%2/b%", Entries{"/a%2/b%"}},
        UriCase{"comment", "# from a shell\r\nfile:///r", Entries{"/r"}},
        UriCase{"localhost", "FILE://LocalHost/h", Entries{"/h"}},
        UriCase{"no authority", "file:/k", Entries{"/k"}},
        UriCase{"own host name", "file://werkBANK/home/a\r\nfile:///b", Entries{"/home/a", "/b"}},
        UriCase{"own name as a prefix", "file://Werkbank2/x", std::nullopt},
        UriCase{"own name cut short", "file://Werk/x", std::nullopt},
        UriCase{"other host", "file://server/share/x", std::nullopt},
        UriCase{"host without path", "file://Werkbank", std::nullopt},
        UriCase{"web address", "https://example.org/x", std::nullopt},
        UriCase{"mixed", "file:///a\r\nhttps://example.org/x\r\n", std::nullopt},
        UriCase{"NUL byte", "file:///a%00b", std::nullopt},
        UriCase{"raw NUL byte", std::string("file:///a\0b", 11), std::nullopt},
        UriCase{"relative", "file:a", std::nullopt},
        UriCase{"nothing", "\r\n# only a comment\r\n", std::nullopt}),
    [](const ::testing::TestParamInfo<UriCase>& info) {
      std::string name;
      // GoogleTest allows only letters, digits and underscores in parameter names and needs them
      // unique, so "two, CRLF" becomes "two__CRLF". New case names must still differ after this
      // replacement.
      for (const char* c = info.param.name; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      }
      return name;
    });

// With no host name, or an empty one, just localhost and the empty authority count as local.
TEST(UriListHost, AnUnknownHostNameAcceptsOnlyTheLocalForms) {
  EXPECT_EQ(LocalPathsFromUriList("file://localhost/a\r\nfile:///b"), (Entries{"/a", "/b"}));
  EXPECT_EQ(LocalPathsFromUriList("file://Werkbank/a"), std::nullopt);
  // An empty authority is never taken for the host name.
  EXPECT_EQ(LocalPathsFromUriList("file://Werkbank/a", ""), std::nullopt);
}

}  // namespace
}  // namespace tempalor::logic
