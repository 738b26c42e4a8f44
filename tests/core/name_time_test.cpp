// Dates and times in file names: the built-in forms, user patterns, and what a reading becomes.
#include <gtest/gtest.h>

#include "core/name_time.h"
#include "support/cet_rules.h"
#include "support/fake_zone.h"

namespace tempalor {
namespace {

// Checks which file names are read as a date and time, which are refused, and what instant a
// reading gives a file. Small builders turn a name and its expected fields into a row, and one
// shared check compares that row with what the built-in forms or a compiled user pattern returned.
// Readings are then resolved against a file's old status and a made-up zone, so the results don't
// depend on the machine's own zone. The folder-stripping helper is tested on its own, with
// separators that differ by platform.
struct NameCase {
  const char* name;
  // Empty means the name must give no reading at all; the members below are then not looked at.
  std::optional<LocalTime> fields;
  bool date_only = false;
  // Unset for a reading in local time, which needs a zone to become an instant; 0 for one already
  // in UTC.
  std::optional<std::int32_t> offset;
  std::int32_t nanoseconds = 0;
};

NameCase Local(const char* name, LocalTime fields) {
  return {name, fields, false, std::nullopt, 0};
}
// The offset of 0 is part of the expectation: 183012345 is 18:30:12 UTC plus 345 ms, so ns is
// 345'000'000.
NameCase Pixel(const char* name, LocalTime fields, std::int32_t ns) {
  return {name, fields, false, 0, ns};
}
NameCase DateOnly(const char* name, int y, int m, int d) {
  return {name, LocalTime{y, m, d, 0, 0, 0}, true, std::nullopt, 0};
}
NameCase None(const char* name) {
  return {name, std::nullopt, false, std::nullopt, 0};
}

// ASSERT_TRUE leaves only this function, so an empty reading is never dereferenced and the
// caller's loop goes on to its next row.
void ExpectReading(const std::optional<TimeReading>& got, const NameCase& c) {
  if (!c.fields) {
    EXPECT_FALSE(got) << c.name;
    return;
  }
  ASSERT_TRUE(got) << c.name;
  EXPECT_EQ(got->date_only, c.date_only) << c.name;
  // The zeros DateOnly puts in the time of day are placeholders, so only year, month and day are
  // compared for such a row.
  if (!c.date_only) {
    EXPECT_EQ(got->fields, *c.fields) << c.name;
  }
  EXPECT_EQ(got->fields.year, c.fields->year) << c.name;
  EXPECT_EQ(got->fields.month, c.fields->month) << c.name;
  EXPECT_EQ(got->fields.day, c.fields->day) << c.name;
  EXPECT_EQ(got->offset, c.offset) << c.name;
  EXPECT_EQ(got->nanoseconds, c.nanoseconds) << c.name;
}

TEST(NameTimeTest, BuiltInForms) {
  const NameCase cases[] = {
      Local("IMG_20230101_120000.jpg", {2023, 1, 1, 12, 0, 0}),
      Local("IMG_20230101_120000_1.jpg", {2023, 1, 1, 12, 0, 0}),
      Local("VID_20210615_091500.mp4", {2021, 6, 15, 9, 15, 0}),
      Local("20190714_160533.jpg", {2019, 7, 14, 16, 5, 33}),
      Local("2023-01-01 12.00.00.jpg", {2023, 1, 1, 12, 0, 0}),
      Local("Screenshot_2023-03-05-08-30-15.png", {2023, 3, 5, 8, 30, 15}),
      Local("Screenshot_2023-03-05-08-30-15_com.example.png", {2023, 3, 5, 8, 30, 15}),
      Pixel("PXL_20221224_183012345.jpg", {2022, 12, 24, 18, 30, 12}, 345'000'000),
      Pixel("PXL_20221224_183012345.NIGHT.jpg", {2022, 12, 24, 18, 30, 12}, 345'000'000),
      DateOnly("IMG-20220121-WA0004.jpg", 2022, 1, 21),
      DateOnly("VID-20220121-WA0004.mp4", 2022, 1, 21),
      // Values out of bounds are no time, never pulled into bounds.
      None("IMG_20231301_120000.jpg"),
      None("IMG_20230229_120000.jpg"),
      Local("IMG_20240229_120000.jpg", {2024, 2, 29, 12, 0, 0}),
      None("IMG_20230101_240000.jpg"),
      None("20190714_166033.jpg"),
      None("IMG-20220132-WA0004.jpg"),
      None("PXL_16001224_183012345.jpg"),
      // Not the forms.
      None("IMG_2023011_120000.jpg"),
      None("img_20230101_120000.jpg"),
      None("Kopie von IMG_20230101_120000.jpg"),
      None("2023-01-01 12-00-00.jpg"),
      None(""),
  };
  for (const NameCase& c : cases) ExpectReading(ReadBuiltInNameTime(c.name), c);
}

TEST(NameTimeTest, UserPatternsMatchTheWholeName) {
  std::string problem;
  // In the first row the first star takes "Rom " and the last ".jpg"; in the second both take
  // nothing. Seconds, absent from the pattern, read as 0.
  const auto p = NamePattern::Compile("Urlaub *%d.%m.%Y %H-%M*", &problem);
  ASSERT_TRUE(p) << problem;
  const NameCase cases[] = {
      Local("Urlaub Rom 14.07.2019 16-05.jpg", {2019, 7, 14, 16, 5, 0}),
      Local("Urlaub 14.07.2019 16-05", {2019, 7, 14, 16, 5, 0}),
      // The star takes as little as it can: the first date that fits is the one read.
      Local("Urlaub 01.02.2003 04-05 und 14.07.2019 16-05.jpg", {2003, 2, 1, 4, 5, 0}),
      None("urlaub 14.07.2019 16-05.jpg"),
      None("Urlaub 14.07.19 16-05.jpg"),
      None("Urlaub 31.04.2019 16-05.jpg"),
  };
  for (const NameCase& c : cases) ExpectReading(p->Match(c.name), c);

  const auto date_only = NamePattern::Compile("%Y%m%d.txt", &problem);
  ASSERT_TRUE(date_only) << problem;
  ExpectReading(date_only->Match("20200229.txt"), DateOnly("date only", 2020, 2, 29));
  // Without a closing star the pattern must end where the name does, so the extra ".bak" defeats
  // it.
  ExpectReading(date_only->Match("20200229.txt.bak"), None("whole name"));
  const auto percent = NamePattern::Compile("100%% %Y-%m-%d %H%M%S", &problem);
  ASSERT_TRUE(percent) << problem;
  ExpectReading(percent->Match("100% 2020-02-29 235959"), Local("%%", {2020, 2, 29, 23, 59, 59}));

  // A long name against many stars stays quick.
  const auto stars = NamePattern::Compile("*a*a*a*a*a*a*%Y%m%d*b", &problem);
  ASSERT_TRUE(stars);
  // The date is there but no "b" follows it, so the match must fail. Trying every way to share
  // 4000 letters among the stars would practically never end.
  EXPECT_FALSE(stars->Match(std::string(4000, 'a') + "20200101"));
}

TEST(NameTimeTest, PatternsThatBreakTheRulesAreRefused) {
  // In turn: no day, hour without minutes, minutes or seconds without an hour, a field given
  // twice, a lone percent at the end, two unknown letters, and nothing at all.
  for (const char* bad : {"%Y%m", "%Y%m%d%H", "%Y%m%d%M%S", "%Y%m%d%S", "%Y%Y%m%d", "%Y%m%d%",
                          "%Y%m%d%x", "%Y%m%d%H%M%S%f", ""}) {
    // Fresh for each pattern, so a message left by the previous one can't satisfy the check below.
    std::string problem;
    EXPECT_FALSE(NamePattern::Compile(bad, &problem)) << bad;
    EXPECT_FALSE(problem.empty()) << bad;
  }
}

TEST(NameTimeTest, ReadingsBecomeTimes) {
  // CET, with the changes of 2022 and 2023.
  using testing::Utc;
  // Each row holds the UTC instant of a change, the offset in seconds from then on, and whether it
  // is summer time; before the first row 3600 applies.
  const testing::FakeZone cet(3600, false,
                              {{Utc(2022, 3, 27, 1, 0, 0), 7200, true},
                               {Utc(2022, 10, 30, 1, 0, 0), 3600, false},
                               {Utc(2023, 3, 26, 1, 0, 0), 7200, true},
                               {Utc(2023, 10, 29, 1, 0, 0), 3600, false}});
  FileStatus old;
  old.m_mtime = Timestamp::FromSeconds(Utc(2001, 6, 1, 8, 9, 10));  // 09:09:10 in this zone, which has no changes in 2001
  // Not zero, so that a date-only reading which kept the old fraction would show up below.
  old.m_mtime_ns = 123;

  const auto pixel = ResolveReading(*ReadBuiltInNameTime("PXL_20221224_183012345.jpg"), old, cet);
  EXPECT_EQ(pixel.mtime, Timestamp::FromSeconds(Utc(2022, 12, 24, 18, 30, 12)));
  EXPECT_EQ(pixel.nanoseconds, 345'000'000);

  // Clocks jump from 02:00 to 03:00 that day, so 02:30 never occurs. Taken at the summer offset it
  // is 00:30 UTC, which the clock shows as 01:30.
  const auto local = ResolveReading(*ReadBuiltInNameTime("IMG_20230326_023000.jpg"), old, cet);
  EXPECT_EQ(local.mtime, Timestamp::FromSeconds(Utc(2023, 3, 26, 0, 30, 0)))
      << "a reading in the spring gap moves earlier by the gap";
  // 02:30 occurs at 00:30 UTC with offset 7200 and again at 01:30 UTC with 3600.
  const auto twice = ResolveReading(*ReadBuiltInNameTime("20231029_023000.jpg"), old, cet);
  EXPECT_EQ(twice.mtime, Timestamp::FromSeconds(Utc(2023, 10, 29, 1, 30, 0)))
      << "a reading shown twice is the later instant";

  // A date only keeps the file's local time of day, in the new date's own offset.
  const auto winter = ResolveReading(*ReadBuiltInNameTime("IMG-20220121-WA0004.jpg"), old, cet);
  EXPECT_EQ(winter.mtime, Timestamp::FromSeconds(Utc(2022, 1, 21, 8, 9, 10)));
  EXPECT_EQ(winter.nanoseconds, 0) << "as with a typed date";
  // The local 09:09:10 is kept: less one hour in January that is 08:09:10 UTC, less two in July
  // 07:09:10.
  const auto summer = ResolveReading(*ReadBuiltInNameTime("IMG-20220701-WA0001.jpg"), old, cet);
  EXPECT_EQ(summer.mtime, Timestamp::FromSeconds(Utc(2022, 7, 1, 7, 9, 10)));
}

TEST(NameTimeTest, FileNameOfDropsTheFolder) {
  EXPECT_EQ(FileNameOf("a/b/IMG_1.jpg"), "IMG_1.jpg");
  EXPECT_EQ(FileNameOf("IMG_1.jpg"), "IMG_1.jpg");
  // A path ending in a separator has an empty name, which the built-in forms refuse.
  EXPECT_EQ(FileNameOf("/x/"), "");
#ifdef _WIN32
  EXPECT_EQ(FileNameOf("C:\\fotos\\IMG_1.jpg"), "IMG_1.jpg");
  EXPECT_EQ(FileNameOf("fotos/a\\IMG_1.jpg"), "IMG_1.jpg");
#else
  EXPECT_EQ(FileNameOf("fotos/a\\IMG_1.jpg"), "a\\IMG_1.jpg") << "a backslash is part of a name";
#endif
}

}  // namespace
}  // namespace tempalor
