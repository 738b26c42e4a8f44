#include "core/zone.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/batch.h"
#include "core/timestamp.h"
#include "support/cet_rules.h"
#include "support/fake_file_system.h"
#include "support/fake_zone.h"
#include "support/fixed_clock.h"
#include "support/recording_outlet.h"
#include "support/temp_dir.h"
#include "support/zone_rule.h"

namespace tempalor {
namespace {

using testing::Utc;

LocalTime FieldsOf(std::int64_t wall) {
  const testing::CetFields f = testing::CivilFromSeconds(wall);
  return {f.year, f.month, f.day, f.hour, f.minute, f.second};
}

// Tests that move the process into another zone put it back into Central European time.
class SystemZoneTest : public ::testing::Test {
 protected:
  void TearDown() override { testing::PinZoneToCet(); }
};

TEST_F(SystemZoneTest, AChangedZoneIsSeenAtTheNextRefreshOnly) {
  const LocalTime winter{2003, 1, 15, 12, 0, 0}, march{2003, 3, 20, 12, 0, 0};
  EXPECT_EQ(ComposeLocal(winter).Seconds(), Utc(2003, 1, 15, 11, 0, 0));
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  // Even a date the zone was never asked about: the setting is read at a refresh.
  EXPECT_EQ(ComposeLocal(march).Seconds(), Utc(2003, 3, 20, 11, 0, 0));
  EXPECT_EQ(ComposeLocal(winter).Seconds(), Utc(2003, 1, 15, 11, 0, 0));
  SystemZone().Refresh();
  EXPECT_EQ(ComposeLocal(winter).Seconds(), Utc(2003, 1, 15, 17, 0, 0));
  EXPECT_EQ(ComposeLocal(march).Seconds(), Utc(2003, 3, 20, 16, 0, 0));
  EXPECT_EQ(FormatTimestamp(Timestamp::FromSeconds(Utc(2003, 8, 1, 18, 22, 10)), "%H:%M:%S"),
            "14:22:10");
}

TEST_F(SystemZoneTest, SpansEndAtTheChanges) {
  // Half-hour summer time from the first Sunday of October at 02:00 to the first of April.
  setenv("TZ", "LHST-10:30LHDT-11,M10.1.0,M4.1.0", 1);
  SystemZone().Refresh();
  const std::int64_t spring = Utc(2003, 10, 4, 15, 30, 0), autumn = Utc(2004, 4, 3, 15, 0, 0);
  for (const std::int64_t t : {spring - 86400 * 20, spring - 1, spring, spring + 1, autumn - 1,
                               autumn + 86400 * 20, spring + 1800}) {
    const ZoneSpan span = SystemZone().At(t);
    EXPECT_LE(span.begin, t);
    EXPECT_GT(span.end, t);
    const bool summer = t >= spring && t < autumn;
    EXPECT_EQ(span.offset, summer ? 11 * 3600 : 10 * 3600 + 1800) << t;
    EXPECT_EQ(span.daylight_saving, summer) << t;
    // No span reaches across a change.
    EXPECT_TRUE(span.end <= spring || span.begin >= spring) << t;
    EXPECT_TRUE(span.end <= autumn || span.begin >= autumn) << t;
  }
  // The furthest instants have a span too, whatever the C library can read.
  for (const std::int64_t t : {std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max(), std::int64_t{1} << 60}) {
    const ZoneSpan span = SystemZone().At(t);
    EXPECT_LE(span.begin, t);
    EXPECT_TRUE(t < span.end || span.end == std::numeric_limits<std::int64_t>::max()) << t;
  }
  EXPECT_EQ(SystemZone().At(spring - 1).end, spring);
  EXPECT_EQ(SystemZone().At(spring).begin, spring);
  EXPECT_EQ(SystemZone().At(autumn).begin, autumn);
}

// A file of 1 August 2003 14:22:10 UTC, and a run that sets its time of day to 12:00.
TEST_F(SystemZoneTest, ABatchReadsTheZoneOnceAtItsStart) {
  testing::FakeFileSystem fs;
  const std::vector<std::string> entries = {"a", "b"};
  for (const auto& e : entries) {
    FileStatus s;
    s.m_btime = s.m_mtime = s.m_atime = Timestamp::FromSeconds(Utc(2003, 8, 1, 14, 22, 10));
    fs.Add(e, s);
  }
  const BatchRequest noon{false, true, {}, "12:00:00"};
  const testing::FakeZone new_york(-4 * 3600);
  testing::FakeZone zone(2 * 3600);

  // The zone changes while the first run shows its first file: the run keeps to one zone.
  class ChangingOutlet final : public BatchOutlet {
   public:
    ChangingOutlet(testing::FakeZone& zone, const testing::FakeZone& to) : zone_(zone), to_(to) {}
    void ShowEntry(std::string_view, FileClass, const FileStatus&) override { zone_.Change(to_); }
    void ShowError(const std::string&) override {}

   private:
    testing::FakeZone& zone_;
    const testing::FakeZone& to_;
  } changing(zone, new_york);
  const FixedClock clock(Timestamp::FromSeconds(Utc(2026, 12, 10, 12, 0, 0)));
  ASSERT_EQ(ApplyTimestamps(noon, entries, fs, changing, clock, zone), BatchOutcome::Completed);
  EXPECT_EQ(fs.StatusOf("a").m_mtime.Seconds(), Utc(2003, 8, 1, 10, 0, 0));
  EXPECT_EQ(fs.StatusOf("b").m_mtime.Seconds(), Utc(2003, 8, 1, 10, 0, 0));

  // The next run sees the change.
  testing::RecordingOutlet outlet;
  ASSERT_EQ(ApplyTimestamps(noon, entries, fs, outlet, clock, zone), BatchOutcome::Completed);
  EXPECT_EQ(fs.StatusOf("a").m_mtime.Seconds(), Utc(2003, 8, 1, 16, 0, 0));
  EXPECT_EQ(fs.StatusOf("b").m_mtime.Seconds(), Utc(2003, 8, 1, 16, 0, 0));
  EXPECT_EQ(zone.Refreshes(), 2);
}

// The same through the system's zone and real files: the zone setting changes between two runs.
TEST_F(SystemZoneTest, TheNextBatchSeesAChangedSystemZone) {
  testing::TempDir dir;
  const std::string file =
      dir.MakeFile("a", "a", Utc(2003, 8, 1, 14, 22, 10), testing::kOtherAccess);
  const std::vector<std::string> entries = {file};
  const BatchRequest noon{false, true, {}, "12:00:00"};
  testing::RecordingOutlet outlet;
  ASSERT_EQ(ApplyTimestamps(noon, entries, RealFileSystem(), outlet), BatchOutcome::Completed);
  EXPECT_EQ(testing::MTimeOf(file), Utc(2003, 8, 1, 10, 0, 0));
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  ASSERT_EQ(ApplyTimestamps(noon, entries, RealFileSystem(), outlet), BatchOutcome::Completed);
  EXPECT_EQ(testing::MTimeOf(file), Utc(2003, 8, 1, 16, 0, 0));
  EXPECT_EQ(FormatTimestamp(Timestamp::FromSeconds(testing::MTimeOf(file)), "%H:%M:%S"),
            "12:00:00");
}

// --- A rule's time against the long way ---------------------------------------------------------

// FieldsRule works out once what every file of a run shares; each file's time must still be the
// one ComposeModificationTime gives, breaking the old time down and composing the new one.
struct Typed {
  bool set_date = false;
  DateEntry date;
  bool set_time = false;
  TimeEntry time;
};

std::string Describe(const Typed& typed, std::int64_t old) {
  std::string text;
  if (typed.set_date) {
    text += "date " + std::to_string(typed.date.day) + "." + std::to_string(typed.date.month) +
            "." + std::to_string(typed.date.year) + " ";
  }
  if (typed.set_time) {
    text += "time " + std::to_string(typed.time.hour) + ":" + std::to_string(typed.time.minute) +
            ":" + std::to_string(typed.time.second) + " ";
  }
  return text + "old " + std::to_string(old);
}

// Counts the files whose time differs; the first few are named.
int RuleMismatches(const Typed& typed, const std::vector<Timestamp>& olds, const Zone& zone,
                   const std::string& where) {
  const FieldsRule rule(typed.set_date, typed.date, typed.set_time, typed.time, zone);
  int mismatches = 0;
  for (const Timestamp old : olds) {
    FileStatus status;
    status.m_mtime = old;
    status.m_mtime_ns = 123;
    const NewTime got = rule.Compose("f", status);
    const Timestamp want =
        ComposeModificationTime(old, typed.set_date, typed.date, typed.set_time, typed.time, zone);
    if (got.mtime != want || got.nanoseconds != 0) {
      if (++mismatches <= 5) {
        ADD_FAILURE() << where << ": " << Describe(typed, old.Seconds()) << ": got "
                      << (got.mtime.IsValid() ? std::to_string(got.mtime.Seconds()) : "none")
                      << ", want " << (want.IsValid() ? std::to_string(want.Seconds()) : "none");
      }
    }
  }
  return mismatches;
}

// Spans of an hour each, all at one offset: a zone may answer in narrower spans than its changes.
class HourlySpansZone final : public Zone {
 public:
  explicit HourlySpansZone(std::int64_t offset) : offset_(offset) {}
  ZoneSpan At(std::int64_t instant) const override {
    const std::int64_t begin = (instant >= 0 ? instant : instant - 3599) / 3600 * 3600;
    return {offset_, false, begin, begin + 3600};
  }

 private:
  std::int64_t offset_;
};

TEST(FieldsRule, GivesEachFileTheTimeComposedTheLongWayInEveryKindOfZone) {
  const std::int64_t spring = Utc(2003, 3, 30, 1, 0, 0), autumn = Utc(2003, 10, 26, 1, 0, 0);
  using testing::FakeZone;
  using testing::ZoneChange;
  // Summer time an hour and four hours ahead, then an hour back within one day, then a
  // flag-only change, then the date line crossed (a whole day skipped), then readings only.
  const FakeZone summer(3600, false, {{spring, 7200, true}, {autumn, 3600, false}});
  const std::int64_t day = Utc(2010, 6, 1, 0, 0, 0);
  const FakeZone busy_day(0, false,
                          {{day + 3600, 4 * 3600, true},
                           {day + 5 * 3600, 3 * 3600, true},
                           {day + 9 * 3600, 3 * 3600, false}});
  const FakeZone date_line(-10 * 3600, false, {{Utc(2011, 12, 30, 10, 0, 0), 14 * 3600, false}});
  std::vector<ZoneChange> every_two_hours;
  for (int i = 1; i < 24; ++i) {
    every_two_hours.push_back({day + i * 7200, (i % 2) * 3600, i % 2 == 1});
  }
  const FakeZone restless(0, false, every_two_hours);
  // Beyond any real offset: for ten days, and always. Where the fields read as no instant of the
  // spans that could hold it, there is none.
  const FakeZone beyond_for_days(0, false, {{day, 27 * 3600}, {day + 10 * 86400, 0}});
  const FakeZone beyond(27 * 3600);
  const FakeZone utc(0);
  const HourlySpansZone hourly(5 * 3600 + 1800);

  const struct {
    const char* name;
    const Zone& zone;
    std::vector<std::int64_t> changes;
  } zones[] = {
      {"summer time", summer, {spring, autumn}},
      {"a busy day", busy_day, {day + 3600, day + 5 * 3600, day + 9 * 3600}},
      {"the date line", date_line, {Utc(2011, 12, 30, 10, 0, 0)}},
      {"a change every two hours", restless, {day + 7200, day + 12 * 7200}},
      {"an offset beyond any real one for ten days", beyond_for_days, {day, day + 10 * 86400}},
      {"an offset beyond any real one", beyond, {spring}},
      {"UTC", utc, {spring}},
      {"hour-long spans", hourly, {spring}},
  };

  const auto date_of = [](std::int64_t wall) {
    const testing::CetFields f = testing::CivilFromSeconds(wall);
    return DateEntry{f.year, f.month, f.day};
  };
  constexpr std::int64_t kNear = std::int64_t{1} << 50;  // where the rule stops taking shortcuts
  for (const auto& z : zones) {
    std::vector<Timestamp> olds = {Timestamp(),
                                   Timestamp::FromSeconds(kNear),
                                   Timestamp::FromSeconds(kNear + 1),
                                   Timestamp::FromSeconds(-kNear - 1),
                                   Timestamp::FromSeconds(std::int64_t{1} << 60),
                                   Timestamp::FromSeconds(std::numeric_limits<std::int64_t>::min()),
                                   Timestamp::FromSeconds(std::numeric_limits<std::int64_t>::max()),
                                   Timestamp::FromSeconds(0),
                                   Timestamp::FromSeconds(-1),
                                   Timestamp::FromSeconds(Utc(1601, 1, 1, 0, 0, 0))};
    std::vector<DateEntry> dates = {{2003, 2, 31}, {2004, 2, 29},  {1969, 12, 31},
                                    {2003, 13, 1}, {9999, 12, 31}, {1601, 1, 1}};
    for (const std::int64_t at : z.changes) {
      // Every half hour of the days around the change, and the second before each.
      for (std::int64_t t = at - 2 * 86400; t <= at + 2 * 86400; t += 1800) {
        olds.push_back(Timestamp::FromSeconds(t));
        olds.push_back(Timestamp::FromSeconds(t - 1));
      }
      // The change's own days, read before and after it, and a day on.
      const std::int64_t before = z.zone.At(at - 1).offset, after = z.zone.At(at).offset;
      for (const std::int64_t wall : {at + before, at + after, at + before + 86400}) {
        dates.push_back(date_of(wall));
      }
    }
    const std::vector<TimeEntry> times = {{0, 0, 0},    {1, 59, 59}, {2, 30, 0}, {3, 0, 0},
                                          {23, 59, 59}, {24, 0, 0},  {0, 0, -1}, {12, 0, 0}};
    int mismatches = 0;
    for (const DateEntry& date : dates) {
      mismatches += RuleMismatches({true, date, false, {}}, olds, z.zone, z.name);
      for (const TimeEntry& time : times) {
        mismatches += RuleMismatches({true, date, true, time}, olds, z.zone, z.name);
      }
    }
    for (const TimeEntry& time : times) {
      mismatches += RuleMismatches({false, {}, true, time}, olds, z.zone, z.name);
    }
    EXPECT_EQ(mismatches, 0) << z.name;
  }
}

// --- The machine's zone data ------------------------------------------------------------------

constexpr const char* kZoneData = "/usr/share/zoneinfo";
constexpr std::int64_t kFirstInstant = Utc(1980, 1, 1, 0, 0, 0);
constexpr std::int64_t kEndInstant = Utc(2038, 1, 1, 0, 0, 0);

std::int64_t BigEndian(const std::string& data, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(data.at(at + i));
  if (bytes == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  return static_cast<std::int64_t>(v);
}

// The changes a zone file lists, read straight from its 64-bit part, and how far they are
// complete: a file whose rule string goes on with summer time past its last listed change is
// trusted only up to that change.
struct ZoneFile {
  testing::ZoneRules rules;
  std::int64_t complete_until = 0;
};

std::optional<ZoneFile> ReadZoneFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < 44 || data.compare(0, 4, "TZif") != 0 || data[4] < '2') return std::nullopt;
  const auto counts = [&](std::size_t at) {
    std::vector<std::int64_t> c;
    for (int i = 0; i < 6; ++i) c.push_back(BigEndian(data, at + 20 + 4 * i, 4));
    return c;  // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
  };
  auto c = counts(0);
  std::size_t at = 44 + c[3] * 5 + c[4] * 6 + c[5] + c[2] * 8 + c[1] + c[0];
  c = counts(at);
  at += 44;
  const std::size_t times = at, indices = times + c[3] * 8, types = indices + c[3];
  const std::size_t footer = types + c[4] * 6 + c[5] + c[2] * 12 + c[1] + c[0];
  const auto type = [&](std::size_t i) {
    return std::pair{BigEndian(data, types + 6 * i, 4), data.at(types + 6 * i + 4) != 0};
  };
  ZoneFile zone;
  std::tie(zone.rules.first, zone.rules.first_daylight_saving) = type(0);
  for (std::int64_t i = 0; i < c[3]; ++i) {
    const auto [offset, dst] = type(static_cast<unsigned char>(data.at(indices + i)));
    zone.rules.changes.push_back({BigEndian(data, times + 8 * i, 8), offset, dst});
  }
  const std::string rule = data.substr(footer);
  const bool goes_on_changing = rule.find(',') != std::string::npos;
  zone.complete_until = kEndInstant;
  if (goes_on_changing) {
    zone.complete_until = zone.rules.changes.empty()
                              ? kFirstInstant
                              : std::min(kEndInstant, zone.rules.changes.back().at);
  }
  return zone;
}

// Every zone file once, by the name it is first found under.
std::vector<std::pair<std::string, std::filesystem::path>> ZoneFiles() {
  std::vector<std::pair<std::string, std::filesystem::path>> out;
  std::set<std::pair<dev_t, ino_t>> seen;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(kZoneData, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().lexically_relative(kZoneData).string();
    if (name.starts_with("posix") || name.starts_with("right")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    struct stat st {};
    if (!it->is_regular_file() || stat(it->path().c_str(), &st) != 0) continue;
    if (!seen.insert({st.st_dev, st.st_ino}).second) continue;
    out.emplace_back(name, it->path());
  }
  return out;
}

// Under the address sanitizer the sweeps take every fourth zone, to stay within seconds.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kEveryZone = 4;
#else
constexpr std::size_t kEveryZone = 1;
#endif

// For every zone, times typed at and around each change from 1980 to 2037, against the rule
// worked the slow way from the zone file itself; and the readings of the instants at each change.
TEST_F(SystemZoneTest, EveryZoneOfTheZoneDataFollowsTheRule) {
  const auto files = ZoneFiles();
  if (files.empty()) GTEST_SKIP() << "no zone data in " << kZoneData;
  int zones = 0, mismatches = 0;
  std::int64_t typed = 0;
  for (std::size_t i = 0; i < files.size(); i += kEveryZone) {
    const auto& [name, path] = files[i];
    const auto file = ReadZoneFile(path);
    if (!file) continue;
    ++zones;
    setenv("TZ", path.c_str(), 1);
    SystemZone().Refresh();
    const testing::ZoneRules& rules = file->rules;
    const auto fail = [&](const std::string& what) {
      if (++mismatches <= 20) ADD_FAILURE() << name << ": " << what;
    };
    std::int64_t before = rules.first;
    for (const testing::ZoneChange& change : rules.changes) {
      const std::int64_t after = change.offset;
      const std::int64_t b = change.at;
      const bool in_range = b >= kFirstInstant && b < file->complete_until;
      if (in_range) {
        for (const std::int64_t t : {b - 1, b, b + 1}) {
          const auto shown = BreakDownLocal(Timestamp::FromSeconds(t));
          const testing::CetFields want =
              testing::CivilFromSeconds(t + testing::OffsetAt(t, rules));
          if (!shown || *shown != LocalTime{want.year, want.month, want.day, want.hour, want.minute,
                                            want.second}) {
            fail("instant " + std::to_string(t) + " shown wrongly");
          }
          if (SystemZone().At(t).daylight_saving != testing::DaylightSavingAt(t, rules)) {
            fail("daylight-saving state at " + std::to_string(t));
          }
        }
        for (const std::int64_t reading : {b + before, b + after, b + (before + after) / 2}) {
          for (const std::int64_t d : {-3600, -1, 0, 1, 3600}) {
            const std::int64_t wall = reading + d;
            const Timestamp got = ComposeLocal(FieldsOf(wall));
            const auto want = testing::ComposeByRule(wall, rules);
            ++typed;
            if (!want || !got.IsValid() || got.Seconds() != *want) {
              fail("typed " + std::to_string(wall) + " (" + std::to_string(b) + "): got " +
                   std::to_string(got.Seconds()) + ", want " + std::to_string(want.value_or(-1)));
            }
          }
        }
      }
      before = after;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(zones, 100 / static_cast<int>(kEveryZone)) << "the zone data looks incomplete";
  RecordProperty("zones", zones);
  RecordProperty("typed_times", std::to_string(typed));
}

// For every zone, each file's time as FieldsRule gives it against the long way: a date typed on
// each change's day (the files keep their times of day: each hour, half past and the second
// before the next), the time of day of each change typed with and without that date, and each
// time of day the zone changes at typed alone, for files around each change.
TEST_F(SystemZoneTest, EveryZoneOfTheZoneDataGivesEachFileTheTimeComposedTheLongWay) {
  const auto files = ZoneFiles();
  if (files.empty()) GTEST_SKIP() << "no zone data in " << kZoneData;
  int zones = 0, mismatches = 0;
  for (std::size_t i = 0; i < files.size() && mismatches < 20; i += kEveryZone) {
    const auto& [name, path] = files[i];
    const auto file = ReadZoneFile(path);
    if (!file) continue;
    ++zones;
    setenv("TZ", path.c_str(), 1);
    SystemZone().Refresh();
    // Times of day from a quiet stretch (in most zones) and from each change's own hours.
    std::vector<Timestamp> day_of_files, around_changes;
    for (std::int64_t t = Utc(2001, 1, 10, 0, 0, 0); t < Utc(2001, 1, 11, 0, 0, 0); t += 3600) {
      day_of_files.push_back(Timestamp::FromSeconds(t));
      day_of_files.push_back(Timestamp::FromSeconds(t + 1800));
      day_of_files.push_back(Timestamp::FromSeconds(t + 3599));
    }
    std::vector<TimeEntry> times_of_changes;
    std::int64_t before = file->rules.first;
    for (const testing::ZoneChange& change : file->rules.changes) {
      const std::int64_t b = change.at;
      if (b >= kFirstInstant && b < file->complete_until) {
        for (const std::int64_t d : {-86401, -3601, -1, 0, 1, 1800, 3600, 86400}) {
          around_changes.push_back(Timestamp::FromSeconds(b + d));
        }
        const testing::CetFields at_before = testing::CivilFromSeconds(b + before);
        const testing::CetFields at_after = testing::CivilFromSeconds(b + change.offset);
        const DateEntry date{at_before.year, at_before.month, at_before.day};
        const TimeEntry time{at_before.hour, at_before.minute, at_before.second};
        // A zone changes at a few times of day: those, once each.
        if (std::find(times_of_changes.begin(), times_of_changes.end(), time) ==
            times_of_changes.end()) {
          times_of_changes.push_back(time);
        }
        mismatches += RuleMismatches({true, date, false, {}}, day_of_files, SystemZone(), name);
        mismatches += RuleMismatches({true, date, false, {}}, around_changes, SystemZone(), name);
        mismatches += RuleMismatches({true, date, true, time}, around_changes, SystemZone(), name);
        mismatches += RuleMismatches(
            {true, DateEntry{at_after.year, at_after.month, at_after.day}, false, {}}, day_of_files,
            SystemZone(), name);
      }
      before = change.offset;
    }
    times_of_changes.push_back({12, 0, 0});
    for (const TimeEntry& time : times_of_changes) {
      mismatches += RuleMismatches({false, {}, true, time}, around_changes, SystemZone(), name);
      if (mismatches >= 20) break;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(zones, 100 / static_cast<int>(kEveryZone)) << "the zone data looks incomplete";
}

}  // namespace
}  // namespace tempalor
