#include "core/timestamp.h"

#include <gtest/gtest.h>

#include <string>

namespace tempalor {
namespace {

constexpr std::int64_t Utc(int y, int mo, int d, int h, int mi, int s) {
  // Days from civil (Howard Hinnant), so expectations do not lean on the code under test.
  y -= mo <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
  return days * 86400 + h * 3600 + mi * 60 + s;
}

struct ComposeCase {
  const char* what;
  LocalTime fields;
  std::int64_t utc;
};

const ComposeCase kCompose[] = {
    {"winter date at the standard offset", {2003, 1, 15, 12, 0, 0}, Utc(2003, 1, 15, 11, 0, 0)},
    {"summer date at the summer offset", {2003, 8, 1, 14, 22, 10}, Utc(2003, 8, 1, 12, 22, 10)},
    {"the skipped spring hour moves earlier", {2003, 3, 30, 2, 30, 0}, Utc(2003, 3, 30, 0, 30, 0)},
    {"first summer instant", {2003, 3, 30, 3, 0, 0}, Utc(2003, 3, 30, 1, 0, 0)},
    {"the repeated autumn hour is standard time",
     {2003, 10, 26, 2, 30, 0},
     Utc(2003, 10, 26, 1, 30, 0)},
    {"31 February carries into March", {2003, 2, 31, 8, 0, 0}, Utc(2003, 3, 3, 7, 0, 0)},
    {"31 February of a leap year", {2004, 2, 31, 8, 0, 0}, Utc(2004, 3, 2, 7, 0, 0)},
    {"31 April", {2003, 4, 31, 8, 0, 0}, Utc(2003, 5, 1, 6, 0, 0)},
    {"before 1970", {1965, 1, 2, 12, 0, 0}, Utc(1965, 1, 2, 11, 0, 0)},
    {"after 2038", {2040, 12, 24, 18, 30, 5}, Utc(2040, 12, 24, 17, 30, 5)},
    {"the epoch itself", {1970, 1, 1, 1, 0, 0}, 0},
    {"one second before the epoch", {1970, 1, 1, 0, 59, 59}, -1},
};

TEST(ComposeLocal, FollowsTheDateOwnDaylightSavingState) {
  for (const auto& c : kCompose) {
    const Timestamp t = ComposeLocal(c.fields);
    ASSERT_TRUE(t.IsValid()) << c.what;
    EXPECT_EQ(t.Seconds(), c.utc) << c.what;
  }
}

TEST(BreakDownLocal, InvertsComposeOutsideTheGaps) {
  for (const auto& c : kCompose) {
    const auto back = BreakDownLocal(Timestamp::FromSeconds(c.utc));
    ASSERT_TRUE(back) << c.what;
    // The gap and month overflow normalise; everything else reads back as composed.
    const std::string what = c.what;
    if (what.find("skipped") != std::string::npos || what.find("31 ") == 0) continue;
    EXPECT_EQ(*back, c.fields) << c.what;
  }
}

TEST(BreakDownLocal, InvalidHasNone) {
  EXPECT_FALSE(BreakDownLocal(Timestamp()));
}

TEST(FormatTimestamp, RendersInLocalTimeAndEmptyWhenItCannot) {
  const Timestamp summer = Timestamp::FromSeconds(Utc(2003, 8, 1, 12, 0, 0));
  EXPECT_EQ(FormatTimestamp(summer, "%d.%m.%Y, %H:%M:%S"), "01.08.2003, 14:00:00");
  EXPECT_EQ(FormatTimestamp(Timestamp::FromSeconds(Utc(1965, 1, 2, 3, 4, 5)), "%d.%m.%Y %H:%M:%S"),
            "02.01.1965 04:04:05");
  EXPECT_EQ(FormatTimestamp(Timestamp(), "%d.%m.%Y"), "");
  EXPECT_EQ(FormatTimestamp(summer, std::string(127, 'x')), std::string(127, 'x'));
  EXPECT_EQ(FormatTimestamp(summer, std::string(128, 'x')), "") << "more than 127 characters";
  EXPECT_EQ(FormatTimestamp(summer, "100%% über"), "100% über");
}

}  // namespace
}  // namespace tempalor
