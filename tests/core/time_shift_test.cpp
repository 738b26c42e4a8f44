/*
 * Checks shifts such as "-2d3h" from text to result. A text is parsed into a direction, a number
 * of days and a number of seconds, formatted back to its normal form, and applied to timestamps.
 * Days and seconds stay apart throughout because a day moves the date on the local clock while
 * seconds are added to the instant, and the two differ when clocks change. The expected instants
 * come from hand-worked Central European rules or from a zone made for the test.
 */
#include "core/time_shift.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/cet_rules.h"
#include "support/fake_zone.h"

namespace tempalor {
namespace {

using testing::CetCompose;
using testing::Utc;

TEST(TimeShiftText, ValidTextsAndTheirNormalForms) {
  struct Case {
    const char* text;
    bool earlier;
    // Never negative in these rows: the direction is held in earlier and applies to days and
    // seconds alike, so "-2d3h" is 2 days and 10800 seconds, both backwards.
    std::int64_t days;
    std::int64_t seconds;
    // Seconds are regrouped into the largest units up to hours and zero parts are dropped: 5400
    // seconds read "+1h30m".
    const char* normal;
  };
  const Case cases[] = {
      {"+1h", false, 0, 3600, "+1h"},
      {"-2d3h", true, 2, 3 * 3600, "-2d3h"},
      {"+30m", false, 0, 1800, "+30m"},
      {"45s", false, 0, 45, "+45s"},
      {"+90m", false, 0, 5400, "+1h30m"},
      {"-3600s", true, 0, 3600, "-1h"},
      {"+25h", false, 0, 25 * 3600, "+25h"},  // hours never become days: those move the clock
      {"+1d0h0m1s", false, 1, 1, "+1d1s"},
      {"+0d", false, 0, 0, "+0s"},
      {"-0s", true, 0, 0, "+0s"},
      {"007m", false, 0, 420, "+7m"},
      {"+3652425d", false, 3652425, 0, "+3652425d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto shift = ParseTimeShift(c.text);
    ASSERT_TRUE(shift.has_value());
    EXPECT_EQ(*shift, (TimeShift{c.earlier, c.days, c.seconds}));
    EXPECT_EQ(FormatTimeShift(*shift), c.normal);
    // Only the seconds are compared after the round trip. The direction of a zero shift does not
    // survive it: "-0s" parses as earlier, prints as "+0s" and parses back as later.
    EXPECT_EQ(ParseTimeShift(FormatTimeShift(*shift)).value().seconds, c.seconds);
  }
}

TEST(TimeShiftText, AnythingElseIsRefused) {
  // Units must appear once each, in the order d, h, m, s, with one sign at most and no spaces. The
  // last three rows exceed a limit of 3652425 days, which is 315569520000 seconds or 87658200
  // hours; the seconds row is over by one.
  for (const char* text : {"",
                           "+",
                           "-",
                           "1",
                           "+1",
                           "h",
                           "+1x",
                           "+1H",
                           "+1h1d",
                           "+1h2h",
                           "+1m1h",
                           "+1 h",
                           " +1h",
                           "+1h ",
                           "++1h",
                           "+-1h",
                           "1h+1m",
                           "+1.5h",
                           "+1,5h",
                           "+3652426d",
                           "+99999999999999999999s",
                           "+315569520001s",
                           "+87658312h"}) {
    EXPECT_FALSE(ParseTimeShift(text).has_value()) << text;
  }
}

// Days keep the wall-clock time across a change; hours, minutes and seconds are elapsed time.
TEST(TimeShiftTime, DaysFollowTheWallClockTheRestFollowsElapsedTime) {
  struct Case {
    const char* label;
    std::int64_t from;
    const char* shift;
    std::int64_t to;
  };
  // The start at 14:00 on 29 March 2003 is 13:00 UTC. A shift of +24h gives 13:00 UTC the next
  // day, which summer time shows as 15:00, while +1d keeps 14:00 and so covers only 23 elapsed
  // hours.
  const Case cases[] = {
      {"+1d into summer time keeps 14:00", CetCompose(2003, 3, 29, 14, 0, 0), "+1d",
       CetCompose(2003, 3, 30, 14, 0, 0)},
      {"+1d into winter time keeps 14:00", CetCompose(2003, 10, 25, 14, 0, 0), "+1d",
       CetCompose(2003, 10, 26, 14, 0, 0)},
      {"-1d back over the spring change", CetCompose(2003, 3, 30, 14, 0, 0), "-1d",
       CetCompose(2003, 3, 29, 14, 0, 0)},
      {"+7d over the autumn change", CetCompose(2003, 10, 20, 9, 15, 30), "+7d",
       CetCompose(2003, 10, 27, 9, 15, 30)},
      {"+24h over the spring change is 15:00", CetCompose(2003, 3, 29, 14, 0, 0), "+24h",
       CetCompose(2003, 3, 30, 15, 0, 0)},
      {"+24h over the autumn change is 13:00", CetCompose(2003, 10, 25, 14, 0, 0), "+24h",
       CetCompose(2003, 10, 26, 13, 0, 0)},
      {"+1d1h: the day on the clock, then an hour", CetCompose(2003, 3, 29, 14, 0, 0), "+1d1h",
       CetCompose(2003, 3, 30, 15, 0, 0)},
      {"+2h from 01:30 in the autumn night is the second 02:30", Utc(2003, 10, 25, 23, 30, 0),
       "+2h", Utc(2003, 10, 26, 1, 30, 0)},
      {"+1d onto the skipped hour moves earlier by the skip", CetCompose(2003, 3, 29, 2, 30, 0),
       "+1d", Utc(2003, 3, 30, 0, 30, 0)},
      {"+1d onto the repeated hour is its later reading", CetCompose(2003, 10, 25, 2, 30, 0), "+1d",
       Utc(2003, 10, 26, 1, 30, 0)},
      {"-30m before 1970", Utc(1969, 12, 31, 23, 50, 0), "-30m", Utc(1969, 12, 31, 23, 20, 0)},
      {"+1d past 2038", CetCompose(2038, 1, 19, 12, 0, 0), "+1d",
       CetCompose(2038, 1, 20, 12, 0, 0)},
      {"+366d over a leap day", CetCompose(2004, 1, 10, 8, 0, 0), "+366d",
       CetCompose(2005, 1, 10, 8, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // No zone is passed, so these rows hold only where the default zone follows Central European
    // rules.
    const Timestamp shifted =
        ShiftTimestamp(Timestamp::FromSeconds(c.from), ParseTimeShift(c.shift).value());
    EXPECT_EQ(shifted, Timestamp::FromSeconds(c.to)) << shifted.Seconds() - c.to << " seconds off";
  }
}

TEST(TimeShiftTime, UsesTheZoneItIsGiven) {
  // Clocks go from +1h to +2h at 1000000 seconds.
  const testing::FakeZone zone(3600, false, {{1000000, 7200, true}});
  const TimeShift day = ParseTimeShift("+1d").value();
  // The start, 956800, reads 960400 on the local clock. A day later the clock reads 1046800, now
  // two hours ahead, which is the instant 1039600: one hour less than a full 86400 seconds on.
  EXPECT_EQ(ShiftTimestamp(Timestamp::FromSeconds(1000000 - 43200), day, zone),
            Timestamp::FromSeconds(1000000 - 43200 + 86400 - 3600));
  // Elapsed time ignores the change, so the result is the full 86400 seconds later.
  EXPECT_EQ(
      ShiftTimestamp(Timestamp::FromSeconds(1000000 - 43200), ParseTimeShift("+24h").value(), zone),
      Timestamp::FromSeconds(1000000 - 43200 + 86400));
}

TEST(TimeShiftTime, NoResultWithoutACalendarForm) {
  const TimeShift hour = ParseTimeShift("+1h").value();
  // An invalid start must stay invalid on both paths, elapsed time here and calendar days in the
  // next check.
  EXPECT_FALSE(ShiftTimestamp(Timestamp(), hour).IsValid());
  EXPECT_FALSE(ShiftTimestamp(Timestamp(), ParseTimeShift("+1d").value()).IsValid());
  // Beyond the years an int holds, a time has no calendar form.
  EXPECT_FALSE(ShiftTimestamp(Timestamp::FromSeconds(std::int64_t{1} << 58), hour).IsValid());
  // Adding 3600 to this start would overflow 64 bits, so the result has to be invalid and not a
  // wrapped value.
  EXPECT_FALSE(ShiftTimestamp(Timestamp::FromSeconds(INT64_MAX - 10), hour).IsValid());
}

}  // namespace
}  // namespace tempalor
