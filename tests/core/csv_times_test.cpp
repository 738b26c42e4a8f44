// Names and times from CSV: the RFC 4180 rules, the header, the time forms and the problems.
#include <gtest/gtest.h>

#include "core/csv_times.h"

namespace tempalor {
namespace {

// Without a header the first column is the name and the second the time. A header picks the
// columns by their titles, in either order and whatever their case, and further columns are
// ignored.
TEST(CsvTimesTest, RecordsHeaderAndColumns) {
  const CsvTimes plain = ParseCsvTimes("a.jpg,2023-01-01T12:00:00\r\nb.jpg,1.2.2003 08:30\n");
  ASSERT_EQ(plain.problem, "");
  ASSERT_EQ(plain.rows.size(), 2u);
  EXPECT_EQ(plain.rows[0].name, "a.jpg");
  EXPECT_EQ(plain.rows[0].time->fields, (LocalTime{2023, 1, 1, 12, 0, 0}));
  EXPECT_EQ(plain.rows[1].time->fields, (LocalTime{2003, 2, 1, 8, 30, 0}));
  EXPECT_EQ(plain.rows[1].line, 2u);

  const CsvTimes header = ParseCsvTimes(
      "\xEF\xBB\xBFkommentar,Time,NAME\n"
      "x,\"2023-01-01 12:00:00+01:00\",\"mit \"\"Zitat\"\", Komma\nund Zeile.jpg\"\n"
      "\n"
      "y, 25.12.2026 17:03:29,z.jpg\n"
      "y,2023-13-01 12:00:00,bad.jpg");
  ASSERT_EQ(header.problem, "");
  ASSERT_EQ(header.rows.size(), 3u);
  EXPECT_EQ(header.rows[0].name, "mit \"Zitat\", Komma\nund Zeile.jpg");
  EXPECT_EQ(header.rows[0].time->offset, 3600);
  EXPECT_EQ(header.rows[1].name, "z.jpg");
  EXPECT_EQ(header.rows[1].line, 5u);
  EXPECT_EQ(header.rows[1].time->fields, (LocalTime{2026, 12, 25, 17, 3, 29}));
  EXPECT_EQ(header.rows[2].name, "bad.jpg");
  EXPECT_FALSE(header.rows[2].time) << "a month 13 is no time, and no reason to stop";
}

TEST(CsvTimesTest, ProblemsEndTheReading) {
  const struct {
    std::string text;
    std::size_t line;
  } cases[] = {
      {"a.jpg,2023-01-01T12:00:00\nb\"c,2023-01-01T12:00:00\n", 2},
      {"a.jpg,2023-01-01T12:00:00\n\"b.jpg,2023-01-01T12:00:00\n", 2},
      {"\"a.jpg\"x,2023-01-01T12:00:00\n", 1},
      {"a.jpg\n", 1},
      {",2023-01-01T12:00:00\n", 1},
      {"name,time\nc.jpg\n", 2},
      {"a.jpg," + std::string(kMaxCsvField + 1, '1') + "\n", 1},
      {std::string(kMaxCsvColumns + 1, ',') + "\n", 1},
  };
  for (const auto& c : cases) {
    const CsvTimes got = ParseCsvTimes(c.text);
    // The text is cut because the cases built from the limits can be very long.
    EXPECT_NE(got.problem, "") << c.text.substr(0, 60);
    EXPECT_EQ(got.problem_line, c.line) << c.text.substr(0, 60);
  }
}

TEST(CsvTimesTest, TimeForms) {
  const struct {
    const char* text;
    // Empty when the text must be refused; the other two values are then not compared.
    std::optional<LocalTime> fields;
    // Seconds east of UTC: -05:30 is -(5 * 3600 + 30 * 60) = -19800. Empty means the text names no
    // zone, which differs from the 0 that Z gives.
    std::optional<std::int32_t> offset;
    // A fraction counts from its first digit, so ",5" is half a second, 500000000, and not 5.
    std::int32_t nanoseconds = 0;
  } cases[] = {
      {"2023-01-01T12:00:00", LocalTime{2023, 1, 1, 12, 0, 0}, std::nullopt},
      {"2023-01-01 12:00", LocalTime{2023, 1, 1, 12, 0, 0}, std::nullopt},
      {"2023-01-01T12:00:00.123456789Z", LocalTime{2023, 1, 1, 12, 0, 0}, 0, 123456789},
      {"2023-01-01T12:00:00,5-05:30", LocalTime{2023, 1, 1, 12, 0, 0}, -19800, 500'000'000},
      {"2023-01-01T12:00:00+0100", LocalTime{2023, 1, 1, 12, 0, 0}, 3600},
      {"25.12.2026 17:03:29,123456789", LocalTime{2026, 12, 25, 17, 3, 29}, std::nullopt,
       123456789},
      {"5.3.2003 8:30", LocalTime{2003, 3, 5, 8, 30, 0}, std::nullopt},
      {"2023-01-01", std::nullopt, std::nullopt},
      {"5.3.2003", std::nullopt, std::nullopt},
      {"5.3.03 8:30", std::nullopt, std::nullopt},
      {"29.02.2023 08:30", std::nullopt, std::nullopt},
      {"2023-01-01T12:00:00+19:00", std::nullopt, std::nullopt},
      {"2023-01-01T12:00:60", std::nullopt, std::nullopt},
      {"2023-01-01T12:00:00 Uhr", std::nullopt, std::nullopt},
      {"1600-12-31T23:59:59", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = ParseCsvTime(c.text);
    if (!c.fields) {
      EXPECT_FALSE(got) << c.text;
      continue;
    }
    // Stops the test here, since the lines below dereference the result.
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(got->fields, *c.fields) << c.text;
    EXPECT_EQ(got->offset, c.offset) << c.text;
    EXPECT_EQ(got->nanoseconds, c.nanoseconds) << c.text;
  }
}

}  // namespace
}  // namespace tempalor
