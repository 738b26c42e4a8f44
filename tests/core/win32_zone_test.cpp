// Run with the process's zone set to Central European rules (see the test's environment).
#include <gtest/gtest.h>

#include <cstdint>

#include "core/zone.h"

namespace tempalor {
namespace {

constexpr std::int64_t kSpring2003 = 1048986000;  // 30.03.2003 01:00 UTC
constexpr std::int64_t kAutumn2003 = 1067130000;  // 26.10.2003 01:00 UTC

TEST(Win32Zone, ReadsTheSystemsRulesOfEachYear) {
  const Zone& zone = SystemZone();
  zone.Refresh();
  const struct {
    std::int64_t instant;
    std::int64_t offset;
    bool daylight_saving;
  } cases[] = {
      {kSpring2003 - 1, 3600, false},
      {kSpring2003, 7200, true},
      {kAutumn2003 - 1, 7200, true},
      {kAutumn2003, 3600, false},
      {1041379200, 3600, false},    // 01.01.2003 00:00 UTC
      {1072915199, 3600, false},    // 31.12.2003 23:59:59 UTC
      {-141264000, 7200, true},     // July 1965: the system's earliest rules, not history
      {2224800000, 7200, true},     // July 2040
      {-62135596800, 3600, false},  // 01.01.0001: years a SYSTEMTIME cannot hold
      {std::int64_t{1} << 58, 7200, true},
  };
  for (const auto& c : cases) {
    const ZoneSpan span = zone.At(c.instant);
    EXPECT_EQ(span.offset, c.offset) << c.instant;
    EXPECT_EQ(span.daylight_saving, c.daylight_saving) << c.instant;
    EXPECT_LE(span.begin, c.instant);
    EXPECT_GT(span.end, c.instant);
  }
}

TEST(Win32Zone, SpansEndAtTheChangesAndFollowOneAnother) {
  const Zone& zone = SystemZone();
  EXPECT_EQ(zone.At(kSpring2003 - 1).end, kSpring2003);
  EXPECT_EQ(zone.At(kSpring2003).begin, kSpring2003);
  EXPECT_EQ(zone.At(kSpring2003).end, kAutumn2003);
  // Walking the spans over several years meets no gap and no overlap.
  std::int64_t at = 946684800;  // 2000
  for (int i = 0; i < 40; ++i) {
    const ZoneSpan span = zone.At(at);
    ASSERT_EQ(span.begin <= at && at < span.end, true) << at;
    const ZoneSpan next = zone.At(span.end);
    EXPECT_EQ(next.begin, span.end);
    at = span.end;
  }
}

}  // namespace
}  // namespace tempalor
