#include "core/zone.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

// For every zone, times typed at and around each change from 1980 to 2037, against the rule
// worked the slow way from the zone file itself; and the readings of the instants at each change.
TEST_F(SystemZoneTest, EveryZoneOfTheZoneDataFollowsTheRule) {
  const auto files = ZoneFiles();
  if (files.empty()) GTEST_SKIP() << "no zone data in " << kZoneData;
    // Under the address sanitizer the sweep takes every fourth zone, to stay within seconds.
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t kEvery = 4;
#else
  constexpr std::size_t kEvery = 1;
#endif
  int zones = 0, mismatches = 0;
  std::int64_t typed = 0;
  for (std::size_t i = 0; i < files.size(); i += kEvery) {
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
  EXPECT_GT(zones, 100 / static_cast<int>(kEvery)) << "the zone data looks incomplete";
  RecordProperty("zones", zones);
  RecordProperty("typed_times", std::to_string(typed));
}

}  // namespace
}  // namespace tempalor
