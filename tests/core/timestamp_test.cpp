#include "core/timestamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cet_rules.h"
#include "support/temp_dir.h"

namespace tempalor {
namespace {

using testing::Utc;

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

// Each case again after every other one, so that each is composed both on its own and right after
// an instant in another zone interval, year or daylight-saving state.
TEST(ComposeLocal, GivesTheSameInstantWhateverCameBefore) {
  for (const auto& before : kCompose) {
    for (const auto& c : kCompose) {
      ComposeLocal(before.fields);
      const Timestamp t = ComposeLocal(c.fields);
      ASSERT_TRUE(t.IsValid()) << c.what << " after " << before.what;
      EXPECT_EQ(t.Seconds(), c.utc) << c.what << " after " << before.what;
    }
  }
}

constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The times of day around the switches, on a given day.
void AddDay(std::vector<LocalTime>& out, int y, int mo, int d) {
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
      const int days = kDaysInMonth[mo - 1] + (mo == 2 && leap);
      for (int d = 1; d <= days; ++d) {
        if (n++ % day_step == 0) AddDay(out, y, mo, d);
      }
    }
  }
  return out;
}

// Calendar order keeps to one zone interval for long stretches; the others jump between
// intervals at nearly every step.
std::vector<std::vector<std::size_t>> Orders(std::size_t n) {
  std::vector<std::size_t> forward, backward, zigzag, scattered;
  for (std::size_t i = 0; i < n; ++i) {
    forward.push_back(i);
    backward.push_back(n - 1 - i);
    zigzag.push_back(i % 2 == 0 ? i / 2 : n - 1 - i / 2);
    scattered.push_back((i * 7919) % n);  // a prime stride: a permutation unless n shares it
  }
  return {forward, backward, zigzag, scattered};
}

std::string Describe(const LocalTime& f) {
  char buffer[64];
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
      if ((!got.IsValid() || got.Seconds() != want) && ++mismatches <= 5) {
        ADD_FAILURE() << Describe(f) << ": got " << got.Seconds() << ", want " << want;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// Tests that move the process into another zone put it back into Central European time.
class OtherZone : public ::testing::Test {
 protected:
  void TearDown() override { testing::PinZoneToCet(); }
  static void Enter(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
};

TEST_F(OtherZone, AChangedZoneVariableIsFollowedAtOnce) {
  EXPECT_EQ(ComposeLocal({2003, 1, 15, 12, 0, 0}).Seconds(), Utc(2003, 1, 15, 11, 0, 0));
  EXPECT_EQ(ComposeLocal({2003, 3, 20, 12, 0, 0}).Seconds(), Utc(2003, 3, 20, 11, 0, 0));
  // The same offsets, summer time from the second Sunday of March; nobody calls tzset.
  setenv("TZ", "CET-1CEST,M3.2.0,M10.5.0/3", 1);
  EXPECT_EQ(ComposeLocal({2003, 3, 20, 12, 0, 0}).Seconds(), Utc(2003, 3, 20, 10, 0, 0));
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  EXPECT_EQ(ComposeLocal({2003, 1, 15, 12, 0, 0}).Seconds(), Utc(2003, 1, 15, 17, 0, 0));
  EXPECT_EQ(ComposeLocal({2003, 8, 1, 14, 22, 10}).Seconds(), Utc(2003, 8, 1, 18, 22, 10));
}

TEST_F(OtherZone, HalfHourDaylightSavingDifference) {
  // Standard +10:30, summer +11:00 from the first Sunday of October at 02:00.
  Enter("LHST-10:30LHDT-11,M10.1.0,M4.1.0");
  EXPECT_EQ(ComposeLocal({2003, 7, 1, 12, 0, 0}).Seconds(), Utc(2003, 7, 1, 1, 30, 0));
  EXPECT_EQ(ComposeLocal({2003, 12, 1, 12, 0, 0}).Seconds(), Utc(2003, 12, 1, 1, 0, 0));
  // 02:15 on 5 October 2003 lies in the skipped half hour: half an hour earlier.
  EXPECT_EQ(ComposeLocal({2003, 10, 5, 2, 15, 0}).Seconds(), Utc(2003, 10, 4, 15, 15, 0));
  EXPECT_EQ(ComposeLocal({2003, 7, 2, 12, 0, 0}).Seconds(), Utc(2003, 7, 2, 1, 30, 0));
}

// The composition the exact, slow way, as mktime finds the standard offset of the date.
Timestamp ExactCompose(const LocalTime& f) {
  std::tm standard{};
  standard.tm_year = f.year - 1900;
  standard.tm_mon = f.month - 1;
  standard.tm_mday = f.day;
  standard.tm_hour = f.hour;
  standard.tm_min = f.minute;
  standard.tm_sec = f.second;
  standard.tm_wday = -1;
  std::tm utc = standard;
  const std::time_t t0 = mktime(&standard);
  if (standard.tm_wday == -1) return {};  // no such local time
  const std::int64_t standard_offset = timegm(&utc) - t0;
  std::tm local{};
  localtime_r(&t0, &local);
  return Timestamp::FromSeconds(local.tm_isdst > 0 ? t0 - (local.tm_gmtoff - standard_offset) : t0);
}

// The days on which the current zone changes its offset or daylight-saving state, and the days
// before them, between 1980 and 2037, with some ordinary days between, in calendar order.
std::vector<LocalTime> ZoneChangeFields() {
  std::vector<LocalTime> out;
  std::tm before{};
  const std::int64_t first = Utc(1980, 1, 1, 12, 0, 0) / 86400,
                     last = Utc(2037, 12, 31, 12, 0, 0) / 86400;
  for (std::int64_t day = first; day <= last; ++day) {
    const std::time_t noon = static_cast<std::time_t>(day * 86400 + 43200);
    std::tm now{};
    localtime_r(&noon, &now);
    const bool changed =
        day > first && (now.tm_gmtoff != before.tm_gmtoff || now.tm_isdst != before.tm_isdst);
    if (changed) AddDay(out, before.tm_year + 1900, before.tm_mon + 1, before.tm_mday);
    if (changed || (day - first) % 97 == 0) {
      AddDay(out, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    }
    before = now;
  }
  return out;
}

// Zones whose offsets changed over the years, from the system's zone data where it has them.
TEST_F(OtherZone, MatchesTheExactWayInZonesWithHistory) {
  const char* zones[] = {"Europe/Berlin",     "Europe/Moscow", "Australia/Lord_Howe",
                         "America/Sao_Paulo", "Europe/Dublin", "America/Havana",
                         "Asia/Tehran",       "Pacific/Apia"};
  int zones_seen = 0;
  for (const char* zone : zones) {
    if (!std::filesystem::exists(std::string("/usr/share/zoneinfo/") + zone)) continue;
    ++zones_seen;
    Enter(zone);
    const auto fields = ZoneChangeFields();
    for (const auto& order : Orders(fields.size())) {
      int mismatches = 0;
      for (const std::size_t i : order) {
        const Timestamp want = ExactCompose(fields[i]);
        const Timestamp got = ComposeLocal(fields[i]);
        if (got != want && ++mismatches <= 5) {
          ADD_FAILURE() << zone << " " << Describe(fields[i]) << ": got " << got.IsValid() << " "
                        << got.Seconds() << ", want " << want.IsValid() << " " << want.Seconds();
        }
      }
      EXPECT_EQ(mismatches, 0) << zone;
    }
  }
  if (zones_seen == 0) GTEST_SKIP() << "no zone data on this machine";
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
