/*
 * Checks the conversion between local calendar fields and instants, in both directions, and the
 * rendering of instants as text. ComposeLocal is compared with hand-worked tables and with rules
 * evaluated independently, first in the default zone, which must follow Central European time, and
 * then in fake zones built from lists of offset changes. The same tables are used again for
 * BreakDownLocal, so a changed row affects several tests. Sweeps through the fields in different
 * orders look for results that depend on an earlier call.
 */
#include "core/timestamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "support/cet_rules.h"
#include "support/fake_zone.h"
#include "support/temp_dir.h"
#include "support/zone_rule.h"

namespace tempalor {
namespace {

using testing::Utc;

// Pairs local fields with the instant they must give, in seconds since 1970 UTC.
struct ComposeCase {
  const char* what;
  LocalTime fields;
  std::int64_t utc;
};

// Local times are Central European. A wall time that occurs twice takes the later instant: 02:30
// on 26 October 2003 is 00:30 and again 01:30 UTC, and 01:30 is expected. The wording of the
// labels counts too, because the inversion test below skips rows by their text.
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
    // Without a zone argument the default one is used, so the outcome depends on the environment
    // the test runs in.
    const Timestamp t = ComposeLocal(c.fields);
    ASSERT_TRUE(t.IsValid()) << c.what;
    EXPECT_EQ(t.Seconds(), c.utc) << c.what;
  }
}

// Each case again after every other one, so that each is composed both on its own and right after
// an instant in another zone interval, year or daylight-saving state.
TEST(ComposeLocal, GivesTheSameInstantWhateverCameBefore) {
  for (const auto& before : kCompose) {
    for (const auto& c : kCompose) {
      // The result is dropped on purpose; the call is made only for whatever it may leave behind
      // for the next one. With 12 rows this covers 144 ordered pairs, each row after itself
      // included.
      ComposeLocal(before.fields);
      const Timestamp t = ComposeLocal(c.fields);
      ASSERT_TRUE(t.IsValid()) << c.what << " after " << before.what;
      EXPECT_EQ(t.Seconds(), c.utc) << c.what << " after " << before.what;
    }
  }
}

// Indexed by month minus one, for a common year; the leap day is added where the table is read.
constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The times of day around the switches, on a given day.
void AddDay(std::vector<LocalTime>& out, int y, int mo, int d) {
  // Year, month and day are placeholders, filled in by the loop below. 02:00 to 02:59:59 is the
  // hour that Central European clocks skip in spring and repeat in autumn, with 01:59:59 and
  // 03:00:00 as its neighbours.
  const LocalTime times[] = {{0, 0, 0, 0, 0, 0},   {0, 0, 0, 0, 30, 0}, {0, 0, 0, 1, 59, 59},
                             {0, 0, 0, 2, 0, 0},   {0, 0, 0, 2, 30, 0}, {0, 0, 0, 2, 59, 59},
                             {0, 0, 0, 3, 0, 0},   {0, 0, 0, 12, 0, 0}, {0, 0, 0, 23, 30, 0},
                             {0, 0, 0, 23, 59, 59}};
  for (LocalTime t : times) {
    t.year = y;
    t.month = mo;
    t.day = d;
    out.push_back(t);
  }
}

// Every day_step-th day of a few years, in calendar order.
std::vector<LocalTime> SweepFields(int first_year, int last_year, int day_step) {
  std::vector<LocalTime> out;
  int n = 0;
  for (int y = first_year; y <= last_year; ++y) {
    const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    for (int mo = 1; mo <= 12; ++mo) {
      // The condition adds as 0 or 1, so only February of a leap year gets a 29th day.
      const int days = kDaysInMonth[mo - 1] + (mo == 2 && leap);
      for (int d = 1; d <= days; ++d) {
        // The counter runs on across months and years, so the step does not restart at each month.
        // A step of 1 keeps each day.
        if (n++ % day_step == 0) AddDay(out, y, mo, d);
      }
    }
  }
  return out;
}

// Calendar order keeps to one zone interval for long stretches; the others jump between
// intervals at nearly every step.
std::vector<std::vector<std::size_t>> Orders(std::size_t n) {
  // All four hold indexes into the same list, so each order composes the same fields and only the
  // call before each one differs.
  std::vector<std::size_t> forward, backward, zigzag, scattered;
  for (std::size_t i = 0; i < n; ++i) {
    forward.push_back(i);
    backward.push_back(n - 1 - i);
    // Alternates between the two ends and closes in on the middle: five entries are visited as 0,
    // 4, 1, 3, 2.
    zigzag.push_back(i % 2 == 0 ? i / 2 : n - 1 - i / 2);
    // For the 7310 entries of the sweep over 2003 and 2004, the stride comes to 609 entries, about
    // 61 days, so neighbouring calls often fall in different seasons.
    scattered.push_back((i * 7919) % n);  // a prime stride: a permutation unless n shares it
  }
  return {forward, backward, zigzag, scattered};
}

std::string Describe(const LocalTime& f) {
  char buffer[64];
  // The size bound makes snprintf cut an overlong text instead of running past the buffer, as
  // fields out of range can be wider than their format.
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day,
                f.hour, f.minute, f.second);
  return buffer;
}

TEST(ComposeLocal, FollowsTheZoneRulesInAnyOrder) {
  const auto fields = SweepFields(2003, 2004, 1);
  for (const auto& order : Orders(fields.size())) {
    int mismatches = 0;
    for (const std::size_t i : order) {
      const LocalTime& f = fields[i];
      const std::int64_t want =
          testing::CetCompose(f.year, f.month, f.day, f.hour, f.minute, f.second);
      const Timestamp got = ComposeLocal(f);
      // The count rises only on a mismatch, because && evaluates its right side only then. The
      // first five are described and the rest are merely counted, which keeps a broken conversion
      // from flooding the output.
      if ((!got.IsValid() || got.Seconds() != want) && ++mismatches <= 5) {
        ADD_FAILURE() << Describe(f) << ": got " << got.Seconds() << ", want " << want;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// --- Zones that state their changes -----------------------------------------------------------

using testing::FakeZone;
using testing::ZoneRules;

constexpr std::int64_t kHour = 3600;

// Central European rules as changes, on the same hand-worked days as CetCompose.
ZoneRules CetRules() {
  // The fields are the offset before the first change, whether that offset is daylight saving, and
  // the list of changes.
  ZoneRules rules{kHour, false, {}};
  // The years reach beyond the 1965 and 2040 rows of kCompose, so those rows also hold in the fake
  // zone.
  for (int y = 1960; y <= 2045; ++y) {
    // Each change gives its UTC instant, the offset in force from then on and the daylight-saving
    // state. Both switches are at 01:00 UTC, and pushing March before October keeps the list in
    // order of time.
    rules.changes.push_back({Utc(y, 3, testing::LastSunday(y, 3, 31), 1, 0, 0), 2 * kHour, true});
    rules.changes.push_back({Utc(y, 10, testing::LastSunday(y, 10, 31), 1, 0, 0), kHour, false});
  }
  return rules;
}

// Irish clocks in 2021: summer is the standard offset and winter the daylight-saving state.
const ZoneRules kDublin{
    0, true, {{Utc(2021, 3, 28, 1, 0, 0), kHour, false}, {Utc(2021, 10, 31, 1, 0, 0), 0, true}}};
// British clocks, the same as the Irish ones, with the usual daylight-saving state.
const ZoneRules kLondon{
    0, false, {{Utc(2021, 3, 28, 1, 0, 0), kHour, true}, {Utc(2021, 10, 31, 1, 0, 0), 0, false}}};
// Lord Howe Island: +10:30, in summer half an hour more.
const ZoneRules kLordHowe{10 * kHour + 1800,
                          false,
                          {{Utc(2003, 10, 25, 15, 30, 0), 11 * kHour, true},
                           {Utc(2004, 3, 27, 15, 0, 0), 10 * kHour + 1800, false}}};
// Samoa: -11, -10 in summer; in that summer it crossed the date line (-10 to +14, skipping
// 30 December 2011) and left summer time at the new standard offset, +13.
const ZoneRules kApia{-11 * kHour,
                      false,
                      {{Utc(2011, 9, 24, 14, 0, 0), -10 * kHour, true},
                       {Utc(2011, 12, 30, 10, 0, 0), 14 * kHour, true},
                       {Utc(2012, 3, 31, 14, 0, 0), 13 * kHour, false}}};
// Venezuela: -4, from December 2007 -4:30, from May 2016 -4 again.
const ZoneRules kCaracas{-4 * kHour,
                         false,
                         {{Utc(2007, 12, 9, 7, 0, 0), -4 * kHour - 1800, false},
                          {Utc(2016, 5, 1, 7, 0, 0), -4 * kHour, false}}};
// Crimea in 1994: summer time at +3, then the standard offset moved from +2 to +3 in summer
// time (clocks went forward again, to +4); summer ended at +3.
const ZoneRules kSimferopol{2 * kHour,
                            false,
                            {{Utc(1994, 3, 27, 0, 0, 0), 3 * kHour, true},
                             {Utc(1994, 4, 30, 21, 0, 0), 4 * kHour, true},
                             {Utc(1994, 9, 24, 23, 0, 0), 3 * kHour, false}}};
// Cancun in 1998: summer time at -4, then the standard offset moved from -5 to -6 in summer time
// (clocks went back without leaving it, to -5); summer ended at -6.
const ZoneRules kCancun{-5 * kHour,
                        false,
                        {{Utc(1998, 4, 5, 7, 0, 0), -4 * kHour, true},
                         {Utc(1998, 8, 2, 6, 0, 0), -5 * kHour, true},
                         {Utc(1998, 10, 25, 7, 0, 0), -6 * kHour, false}}};

// Like ComposeCase, but each row brings its own zone and also states what the clocks read at the
// resulting instant.
struct ZoneCase {
  const char* what;
  // Refers to one of the rule sets above, which live as long as the table does.
  const ZoneRules& rules;
  LocalTime fields;
  std::int64_t utc;
  // Differs from fields just where the wall time was skipped and the result had to move.
  LocalTime shown;  // the result as the zone's clocks read it
};

// One rule explains both the skipped and the repeated rows: the offset after the change applies.
// In Dublin 01:30 on 28 March 2021, read at +1, is 00:30 UTC, which the clocks showed as 00:30. In
// Apia noon on 30 December 2011, read at +14, is 22:00 UTC on the 29th, still before the change,
// and so shows as noon on the 29th. For a repeated time the same choice gives the later instant.
const ZoneCase kZoneCases[] = {
    {"Dublin: the skipped spring hour moves earlier",
     kDublin,
     {2021, 3, 28, 1, 30, 0},
     Utc(2021, 3, 28, 0, 30, 0),
     {2021, 3, 28, 0, 30, 0}},
    {"Dublin: the repeated autumn hour, the later",
     kDublin,
     {2021, 10, 31, 1, 30, 0},
     Utc(2021, 10, 31, 1, 30, 0),
     {2021, 10, 31, 1, 30, 0}},
    {"Dublin: summer",
     kDublin,
     {2021, 7, 1, 12, 0, 0},
     Utc(2021, 7, 1, 11, 0, 0),
     {2021, 7, 1, 12, 0, 0}},
    {"Dublin: winter",
     kDublin,
     {2021, 1, 15, 12, 0, 0},
     Utc(2021, 1, 15, 12, 0, 0),
     {2021, 1, 15, 12, 0, 0}},
    {"London: the skipped spring hour moves earlier",
     kLondon,
     {2021, 3, 28, 1, 30, 0},
     Utc(2021, 3, 28, 0, 30, 0),
     {2021, 3, 28, 0, 30, 0}},
    {"London: the repeated autumn hour, the later",
     kLondon,
     {2021, 10, 31, 1, 30, 0},
     Utc(2021, 10, 31, 1, 30, 0),
     {2021, 10, 31, 1, 30, 0}},
    {"Lord Howe: the skipped half hour moves earlier",
     kLordHowe,
     {2003, 10, 26, 2, 15, 0},
     Utc(2003, 10, 25, 15, 15, 0),
     {2003, 10, 26, 1, 45, 0}},
    {"Lord Howe: the repeated half hour, the later",
     kLordHowe,
     {2004, 3, 28, 1, 45, 0},
     Utc(2004, 3, 27, 15, 15, 0),
     {2004, 3, 28, 1, 45, 0}},
    {"Lord Howe: summer",
     kLordHowe,
     {2003, 12, 1, 12, 0, 0},
     Utc(2003, 12, 1, 1, 0, 0),
     {2003, 12, 1, 12, 0, 0}},
    {"Lord Howe: winter",
     kLordHowe,
     {2003, 7, 1, 12, 0, 0},
     Utc(2003, 7, 1, 1, 30, 0),
     {2003, 7, 1, 12, 0, 0}},
    {"Apia: the last second of 29 December 2011 is kept",
     kApia,
     {2011, 12, 29, 23, 59, 59},
     Utc(2011, 12, 30, 9, 59, 59),
     {2011, 12, 29, 23, 59, 59}},
    {"Apia: 30 December 2011 never was: a day earlier",
     kApia,
     {2011, 12, 30, 12, 0, 0},
     Utc(2011, 12, 29, 22, 0, 0),
     {2011, 12, 29, 12, 0, 0}},
    {"Apia: the first instant across the date line",
     kApia,
     {2011, 12, 31, 0, 0, 0},
     Utc(2011, 12, 30, 10, 0, 0),
     {2011, 12, 31, 0, 0, 0}},
    {"Apia: summer ends at the new standard offset, the later",
     kApia,
     {2012, 4, 1, 3, 30, 0},
     Utc(2012, 3, 31, 14, 30, 0),
     {2012, 4, 1, 3, 30, 0}},
    {"Caracas: the skipped half hour moves earlier",
     kCaracas,
     {2016, 5, 1, 2, 40, 0},
     Utc(2016, 5, 1, 6, 40, 0),
     {2016, 5, 1, 2, 10, 0}},
    {"Caracas: the repeated half hour, the later",
     kCaracas,
     {2007, 12, 9, 2, 45, 0},
     Utc(2007, 12, 9, 7, 15, 0),
     {2007, 12, 9, 2, 45, 0}},
    {"Simferopol: the evening before the standard offset moved",
     kSimferopol,
     {1994, 4, 30, 23, 30, 0},
     Utc(1994, 4, 30, 20, 30, 0),
     {1994, 4, 30, 23, 30, 0}},
    {"Simferopol: the hour skipped as it moved",
     kSimferopol,
     {1994, 5, 1, 0, 30, 0},
     Utc(1994, 4, 30, 20, 30, 0),
     {1994, 4, 30, 23, 30, 0}},
    {"Simferopol: the repeated hour at the end of summer, the later",
     kSimferopol,
     {1994, 9, 25, 2, 30, 0},
     Utc(1994, 9, 24, 23, 30, 0),
     {1994, 9, 25, 2, 30, 0}},
    {"Cancun: before the standard offset moved",
     kCancun,
     {1998, 8, 2, 0, 30, 0},
     Utc(1998, 8, 2, 4, 30, 0),
     {1998, 8, 2, 0, 30, 0}},
    {"Cancun: the hour repeated in summer time, the later",
     kCancun,
     {1998, 8, 2, 1, 30, 0},
     Utc(1998, 8, 2, 6, 30, 0),
     {1998, 8, 2, 1, 30, 0}},
    {"Cancun: the hour repeated as summer ended, the later",
     kCancun,
     {1998, 10, 25, 1, 30, 0},
     Utc(1998, 10, 25, 7, 30, 0),
     {1998, 10, 25, 1, 30, 0}},
};

TEST(ComposeLocal, TakesTheInstantTheZonesClocksShowed) {
  for (const auto& c : kZoneCases) {
    const FakeZone zone = testing::ZoneOf(c.rules);
    const Timestamp t = ComposeLocal(c.fields, zone);
    ASSERT_TRUE(t.IsValid()) << c.what;
    EXPECT_EQ(t.Seconds(), c.utc) << c.what;
    // BreakDownLocal returns an optional, and an empty one never equals a LocalTime, so a failed
    // conversion fails here too.
    EXPECT_EQ(BreakDownLocal(t, zone), c.shown) << c.what;
  }
}

// Every ten minutes of the days around each change, against the rule worked the slow way.
TEST(ComposeLocal, FollowsTheRuleAroundEveryChange) {
  const ZoneRules cet = CetRules();
  // Pointers spare a copy of each rule set; the long Central European one is the local variable
  // above.
  for (const ZoneRules* rules :
       {&kDublin, &kLondon, &kLordHowe, &kApia, &kCaracas, &kSimferopol, &kCancun, &cet}) {
    const FakeZone zone = testing::ZoneOf(*rules);
    int mismatches = 0;
    for (const auto& change : rules->changes) {
      // Midnight of the day of the change, counted in seconds of wall time at the new offset.
      // Division truncates towards zero, so before 1970 this is the following midnight; the window
      // of two days either side still contains the change.
      const std::int64_t day = (change.at + change.offset) / 86400 * 86400;
      // Four days in steps of 600 seconds are 576 wall times for each change. The step hits both
      // edges of the half-hour and hour-long changes exactly.
      for (std::int64_t wall = day - 2 * 86400; wall < day + 2 * 86400; wall += 600) {
        const testing::CetFields f = testing::CivilFromSeconds(wall);
        const Timestamp got =
            ComposeLocal({f.year, f.month, f.day, f.hour, f.minute, f.second}, zone);
        // The rule can also give no instant. That counts as a mismatch and is printed as -1.
        const auto want = testing::ComposeByRule(wall, *rules);
        if ((!got.IsValid() || !want || got.Seconds() != *want) && ++mismatches <= 5) {
          ADD_FAILURE() << "change at " << change.at << ", wall " << wall << ": got "
                        << got.Seconds() << ", want " << want.value_or(-1);
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << "first offset " << rules->first;
  }
}

// Irish and British clocks agree, whichever of their offsets each calls daylight saving.
TEST(ComposeLocal, DublinAndLondonGiveTheSameInstants) {
  const FakeZone dublin = testing::ZoneOf(kDublin), london = testing::ZoneOf(kLondon);
  // March and October contain the two changes, on the 28th and the 31st, and July and December
  // stand for summer and winter. Each of these months has 31 days, so the day loop stays inside
  // them.
  for (const int month : {3, 7, 10, 12}) {
    for (int day = 27; day <= 31; ++day) {
      for (int minute = 0; minute < 24 * 60; minute += 15) {
        const LocalTime f{2021, month, day, minute / 60, minute % 60, 0};
        // Dublin marks winter as daylight saving and London marks summer. A conversion that relied
        // on the flag instead of the offset would separate the two here.
        EXPECT_EQ(ComposeLocal(f, dublin), ComposeLocal(f, london)) << Describe(f);
        // Here the same loop values describe a UTC instant, with the minute count passed whole, up
        // to 1425, and not split into hours.
        const Timestamp t = Timestamp::FromSeconds(Utc(2021, month, day, 0, minute, 0));
        EXPECT_EQ(BreakDownLocal(t, dublin), BreakDownLocal(t, london)) << Describe(f);
      }
    }
  }
}

TEST(ComposeLocal, FakeCentralEuropeanZoneAgreesWithTheHandWorkedRules) {
  // Ties the two kinds of test together: the zone built from listed changes must give what the
  // default zone is held to above.
  const FakeZone cet = testing::ZoneOf(CetRules());
  for (const auto& c : kCompose) EXPECT_EQ(ComposeLocal(c.fields, cet).Seconds(), c.utc) << c.what;
  for (const LocalTime& f : SweepFields(2003, 2004, 1)) {
    // An assertion, so the sweep of thousands of entries stops at its first difference.
    ASSERT_EQ(ComposeLocal(f, cet).Seconds(),
              testing::CetCompose(f.year, f.month, f.day, f.hour, f.minute, f.second))
        << Describe(f);
  }
}

// Fields beyond their range carry over into the next one, in either direction.
TEST(ComposeLocal, FieldsCarryOver) {
  // At offset 0 local fields and UTC are the same, so these rows show carrying alone, without any
  // clock change.
  const FakeZone utc(0);
  const struct {
    LocalTime fields;
    std::int64_t utc;
  } cases[] = {
      {{2003, 2, 29, 0, 0, 0}, Utc(2003, 3, 1, 0, 0, 0)},
      {{2000, 2, 30, 0, 0, 0}, Utc(2000, 3, 1, 0, 0, 0)},
      {{1900, 2, 29, 0, 0, 0}, Utc(1900, 3, 1, 0, 0, 0)},
      {{2003, 12, 32, 0, 0, 0}, Utc(2004, 1, 1, 0, 0, 0)},
      {{2003, 13, 1, 0, 0, 0}, Utc(2004, 1, 1, 0, 0, 0)},
      {{2003, 0, 1, 0, 0, 0}, Utc(2002, 12, 1, 0, 0, 0)},
      {{2003, 3, 0, 0, 0, 0}, Utc(2003, 2, 28, 0, 0, 0)},
      {{2003, 1, 1, 24, 0, 0}, Utc(2003, 1, 2, 0, 0, 0)},
      {{2003, 1, 1, 0, 0, -1}, Utc(2002, 12, 31, 23, 59, 59)},
      {{1, 1, 1, 0, 0, 0}, Utc(1, 1, 1, 0, 0, 0)},
      {{-4713, 11, 24, 12, 0, 0}, -210866760000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComposeLocal(c.fields, utc).Seconds(), c.utc) << Describe(c.fields);
  }
}

TEST(BreakDownLocal, InvertsComposeOutsideTheGaps) {
  for (const auto& c : kCompose) {
    const auto back = BreakDownLocal(Timestamp::FromSeconds(c.utc));
    ASSERT_TRUE(back) << c.what;
    // The gap and month overflow normalise; everything else reads back as composed.
    const std::string what = c.what;
    // Rows are recognised by label: "skipped" anywhere, or "31 " at the start. 31 April reads back
    // as 1 May, for instance. The repeated autumn hour stays in, since its later instant still
    // reads 02:30.
    if (what.find("skipped") != std::string::npos || what.find("31 ") == 0) continue;
    EXPECT_EQ(*back, c.fields) << c.what;
  }
}

TEST(BreakDownLocal, InvalidAndUnreadableHaveNone) {
  EXPECT_FALSE(BreakDownLocal(Timestamp()));
  // Being 14 hours ahead, this zone pushes the largest instant past what 64 bits hold. The other
  // two do not overflow upwards, but their years lie outside the range of an int.
  const FakeZone far_east(14 * kHour);
  for (const std::int64_t t : {std::numeric_limits<std::int64_t>::max(),
                               std::numeric_limits<std::int64_t>::min(), std::int64_t{1} << 60}) {
    EXPECT_FALSE(BreakDownLocal(Timestamp::FromSeconds(t), far_east)) << t;
    // Formatting such an instant gives empty text, the same answer as for an invalid timestamp.
    EXPECT_EQ(FormatTimestamp(Timestamp::FromSeconds(t), "%Y", far_east), "") << t;
  }
  // The last second whose year an int holds, and the first whose year it does not.
  const std::int64_t last = Utc(2147483647, 12, 31, 23, 59, 59);
  EXPECT_EQ(BreakDownLocal(Timestamp::FromSeconds(last), FakeZone(0)),
            (LocalTime{2147483647, 12, 31, 23, 59, 59}));
  EXPECT_FALSE(BreakDownLocal(Timestamp::FromSeconds(last + 1), FakeZone(0)));
}

TEST(FormatTimestamp, RendersInLocalTimeAndEmptyWhenItCannot) {
  const Timestamp summer = Timestamp::FromSeconds(Utc(2003, 8, 1, 12, 0, 0));
  // Noon UTC in August shows as 14:00, two hours ahead; the January row below is one hour ahead.
  EXPECT_EQ(FormatTimestamp(summer, "%d.%m.%Y, %H:%M:%S"), "01.08.2003, 14:00:00");
  EXPECT_EQ(FormatTimestamp(Timestamp::FromSeconds(Utc(1965, 1, 2, 3, 4, 5)), "%d.%m.%Y %H:%M:%S"),
            "02.01.1965 04:04:05");
  EXPECT_EQ(FormatTimestamp(Timestamp(), "%d.%m.%Y"), "");
  EXPECT_EQ(FormatTimestamp(summer, std::string(127, 'x')), std::string(127, 'x'));
  // One character past the limit gives nothing at all, not a text cut to 127.
  EXPECT_EQ(FormatTimestamp(summer, std::string(128, 'x')), "") << "more than 127 characters";
  EXPECT_EQ(FormatTimestamp(summer, "100%% über"), "100% über");
}

TEST(FormatTimestamp, RendersTheFewConversionsAndCopiesTheRest) {
  const FakeZone utc(0);
  // Years are padded to four digits with the sign extra, so -1 gives "-0001", and longer years are
  // not cut. Unknown conversions and a lone percent sign at the end are copied as they are. "%%%d"
  // is read from the left as a literal percent followed by the day.
  const struct {
    std::int64_t t;
    const char* format;
    const char* text;
  } cases[] = {
      {Utc(2003, 8, 1, 4, 5, 6), "%d.%m.%Y %H:%M:%S", "01.08.2003 04:05:06"},
      {Utc(2003, 8, 1, 4, 5, 6), "%Y%m%d%H%M%S", "20030801040506"},
      {Utc(999, 1, 2, 0, 0, 0), "%Y", "0999"},
      {Utc(12345, 1, 2, 0, 0, 0), "%Y", "12345"},
      {Utc(-1, 1, 2, 0, 0, 0), "%Y", "-0001"},
      {Utc(1969, 12, 31, 23, 59, 59), "%d.%m.%Y %H:%M:%S", "31.12.1969 23:59:59"},
      {Utc(2003, 8, 1, 4, 5, 6), "%a %x %", "%a %x %"},
      {Utc(2003, 8, 1, 4, 5, 6), "%%d %%%d", "%d %01"},
      {Utc(2003, 8, 1, 4, 5, 6), "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatTimestamp(Timestamp::FromSeconds(c.t), c.format, utc), c.text);
  // A time is shown at the offset in force at that instant, not at the one in force now.
  const FakeZone caracas = testing::ZoneOf(kCaracas);
  // 06:40 UTC is 20 minutes before the change and shows at -4:30 as 02:10; the later offset of -4
  // would give 02:40. At 07:00 UTC the new offset already applies, hence 03:00 in the next check.
  EXPECT_EQ(FormatTimestamp(Timestamp::FromSeconds(Utc(2016, 5, 1, 6, 40, 0)), "%H:%M", caracas),
            "02:10");
  EXPECT_EQ(FormatTimestamp(Timestamp::FromSeconds(Utc(2016, 5, 1, 7, 0, 0)), "%H:%M", caracas),
            "03:00");
}

}  // namespace
}  // namespace tempalor
