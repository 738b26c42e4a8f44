/*
 * Tests two ways of reading typed dates and times. ParseDateEntry and ParseTimeEntry accept
 * whatever they get, pull numbers into bounds and fall back to today or midnight; ParseDateStrict
 * and ParseTimeStrict refuse a text they can't read whole and can report the number that is out of
 * range. Results mostly pass through the Format functions, so the tables hold normal forms. Today
 * comes from a FixedClock, which also counts its reads. The strict tests compare accepted texts
 * with the lenient reading where both should agree.
 */
#include "core/date_time_entry.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/fixed_clock.h"

namespace tempalor {
namespace {

// 15 June 2031, 10:00 UTC: a today that no text of the table could yield by chance.
const FixedClock kToday(Timestamp::FromSeconds(1939284000));
// The local date of kToday. At 10:00 UTC it is 15 June in zones from 10 hours behind UTC to just
// under 14 hours ahead.
constexpr const char* kTodayText = "15.06.2031";

// One text is read both as a date and as a time, so each row has two expectations whichever of the
// two the text was meant to be.
struct Case {
  const char* text;
  const char* date;  // nullptr: today
  const char* time;
};

// "12,30,45" shows the bounds: as a date it is day 12, month 30 lowered to 12 and year 45 raised
// to 1980, as a time plain 12:30:45. With commas a time needs all three numbers, so "12,30" keeps
// just the hour. The day is bounded by 31 and not by its month, which is why 31.02.2003 stays.
const Case kCases[] = {
    {"", nullptr, "00:00:00"},
    {"abc", nullptr, "00:00:00"},
    {"1.2.3", "01.02.2003", "01:00:00"},
    {"31.02.2003", "31.02.2003", "23:00:00"},
    {"1.1.-5", "01.01.1995", "01:00:00"},
    {"-5", nullptr, "00:00:00"},
    {"1.1.2040", "01.01.2037", "01:00:00"},
    {"2040", nullptr, "23:00:00"},
    {"7:5", nullptr, "07:05:00"},
    {"25:61:61", nullptr, "23:59:59"},
    {"12,30", nullptr, "12:00:00"},
    {"12,30,45", "12.12.1980", "12:30:45"},
    {"12:30,45", nullptr, "12:30:00"},
    {"0.0.0", "01.01.2000", "00:00:00"},
    {"32.13.99", "31.12.1999", "23:00:00"},
    {"5,3,03", "05.03.2003", "05:03:03"},
    {"1 .2.2003", nullptr, "01:00:00"},
    {"1. 2. 2003", "01.02.2003", "01:00:00"},
    {"05.03.2003 abc", "05.03.2003", "05:00:00"},
    // Year window, then bounds.
    {"1.1.39", "01.01.2037", "01:00:00"},
    {"1.1.40", "01.01.1980", "01:00:00"},
    {"1.1.79", "01.01.1980", "01:00:00"},
    {"1.1.80", "01.01.1980", "01:00:00"},
    {"1.1.99", "01.01.1999", "01:00:00"},
    {"1.1.100", "01.01.1980", "01:00:00"},
    // Leading zeros are decimal; signs and blanks before a number are read.
    {"08.09.0008", "08.09.2008", "08:00:00"},
    {" +7. -3.\t2003", "07.01.2003", "07:00:00"},
    {"7:-3:+9", nullptr, "07:00:09"},
    // A sign without digits ends the scan there.
    {"7:+:9", nullptr, "07:00:00"},
    {"1.2.+", nullptr, "01:00:00"},
    // Numbers beyond 32 bits saturate before the bounds apply.
    {"99999999999999999999.5.2003", "31.05.2003", "23:00:00"},
    {"1.1.-99999999999999999999", "01.01.1980", "01:00:00"},
    {"1.1.2147483648", "01.01.2037", "01:00:00"},
    {"-2147483648:-99999999999:5", nullptr, "00:00:05"},
    // Normal forms read back as themselves.
    {"05.03.2003", "05.03.2003", "05:00:00"},
    {"07:05:00", nullptr, "07:05:00"},
};

class EntryTable : public ::testing::TestWithParam<Case> {};

TEST_P(EntryTable, ParsesToNormalFormThatIsStable) {
  const Case& c = GetParam();
  const std::string date = FormatDateEntry(ParseDateEntry(c.text, kToday));
  EXPECT_EQ(date, c.date ? c.date : kTodayText) << "date of '" << c.text << "'";
  // Reading the normal form again must change nothing, not even for a day its month doesn't have.
  EXPECT_EQ(FormatDateEntry(ParseDateEntry(date, kToday)), date) << "renormalised";

  const std::string time = FormatTimeEntry(ParseTimeEntry(c.text));
  EXPECT_EQ(time, c.time) << "time of '" << c.text << "'";
  EXPECT_EQ(FormatTimeEntry(ParseTimeEntry(time)), time) << "renormalised";
}

INSTANTIATE_TEST_SUITE_P(Texts, EntryTable, ::testing::ValuesIn(kCases));

TEST(DateEntry, FallbackReadsTheClockOnceAndKeepsItsDateUnbounded) {
  const FixedClock clock(Timestamp::FromSeconds(2381133600));
  // Two numbers are no date, so the clock decides. Its year 2045 lies above 2037, the highest year
  // a typed date gets in the table, and must come through unbounded.
  EXPECT_EQ(ParseDateEntry("1.2", clock), (DateEntry{2045, 6, 15}));
  EXPECT_EQ(clock.Reads(), 1);
  EXPECT_EQ(ParseDateEntry("1.2.3", clock), (DateEntry{2003, 2, 1}));
  EXPECT_EQ(clock.Reads(), 1) << "a readable date needs no clock";
}

// Depends on the process running in a local zone at least half an hour ahead of UTC; in UTC itself
// the date would still be 31.12.2003.
TEST(DateEntry, TodayIsTheLocalDate) {
  // 31 Dec 2003 23:30 UTC is already 1 January 2004 in Central Europe.
  const FixedClock clock(Timestamp::FromSeconds(1072913400));
  EXPECT_EQ(FormatDateEntry(ParseDateEntry("", clock)), "01.01.2004");
}

TEST(NormalForms, PadAsTheirPatternsSay) {
  EXPECT_EQ(FormatDateEntry({2003, 3, 5}), "05.03.2003");
  EXPECT_EQ(FormatTimeEntry({7, 5, 0}), "07:05:00");
  // Day and month are padded with zeros, the year with blanks to a width of four.
  EXPECT_EQ(FormatDateEntry({987, 12, 31}), "31.12. 987");
  // The smallest value has the longest text, 11 characters, so this is the longest date there can
  // be: 3 * 11 + 2 = 35 characters. The formatter applies no bounds of its own.
  const auto min = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(FormatDateEntry({min, min, min}), "-2147483648.-2147483648.-2147483648");
}

TEST(ScanTriple, CountsWhatItRead) {
  std::int32_t v[3] = {0, 0, 0};
  EXPECT_EQ(ScanTriple("", '.', v), 0);
  EXPECT_EQ(ScanTriple("   ", '.', v), 0);
  EXPECT_EQ(ScanTriple("4.", '.', v), 1);
  EXPECT_EQ(ScanTriple("4.5", '.', v), 2);
  EXPECT_EQ(ScanTriple("4.5.6.7", '.', v), 3);
  // These look at what the call just above left in v, so they have to stay ahead of the next scan,
  // which writes to v again.
  EXPECT_EQ(v[0], 4);
  EXPECT_EQ(v[2], 6);
  EXPECT_EQ(ScanTriple("4 .5", '.', v), 1) << "blank before a separator ends the scan";
}

// The command line's reading: what it accepts in the window's forms it reads as the window does;
// it refuses what the window would replace by today or midnight, or read only in part.
TEST(StrictEntry, AcceptsWholeTextsOnly) {
  // A date needs three numbers with the same separator throughout, as day first with points or
  // commas or as year first with hyphens. Blanks around it are fine, but not before a separator.
  // Years run from 1601 to 9999, wider than the 1980 to 2037 of the lenient reading.
  const struct {
    const char* text;
    const char* date;  // nullptr: refused
  } dates[] = {
      {"5.3.2003", "05.03.2003"},
      {"5,3,03", "05.03.2003"},
      {" 05.03.2003 ", "05.03.2003"},
      {"29.02.2004", "29.02.2004"},
      {"2003-03-05", "05.03.2003"},
      {"2003-3-5", "05.03.2003"},
      {"31.12.1979", "31.12.1979"},
      {"1.1.1601", "01.01.1601"},
      {"31.12.9999", "31.12.9999"},
      {"1.1.2040", "01.01.2040"},
      {"5.3.99", "05.03.1999"},
      {"5.3.02003", "05.03.2003"},
      {"03-3-5", "05.03.2003"},
      {"\t2003-03-05\n", "05.03.2003"},
      {"", nullptr},
      {"   ", nullptr},
      {"heute", nullptr},
      {"5", nullptr},
      {"5.3", nullptr},
      {"5.3.", nullptr},
      {"5.3.2003.", nullptr},
      {"5.3.2003 x", nullptr},
      {"5.3,2003", nullptr},
      {"5 .3.2003", nullptr},
      {"2003-03", nullptr},
      {"2003-03-05-", nullptr},
      {"-2003-03-05", nullptr},
      {"2003--03-05", nullptr},
      {"2003-03-05T08:00", nullptr},
      {"2003/03/05", nullptr},
  };
  for (const auto& c : dates) {
    const auto date = ParseDateStrict(c.text);
    if (c.date == nullptr) {
      EXPECT_FALSE(date) << c.text;
      continue;
    }
    ASSERT_TRUE(date) << c.text;
    EXPECT_EQ(FormatDateEntry(*date), c.date) << c.text;
    const DateEntry window = ParseDateEntry(c.text, kToday);
    // Leaves out dates the two readings treat differently: the year-first form, and years the
    // lenient one moves, such as 1979 to 1980. The search starts at 1 because a hyphen at 0 would
    // be a sign.
    if (std::string_view(c.text).find('-', 1) == std::string_view::npos &&
        window.year == date->year) {
      EXPECT_EQ(*date, window) << "as the window reads it: " << c.text;
    }
  }
  // Missing minutes and seconds count as zero when colons are used, so "8" is 08:00:00. A
  // separator must be followed by a number, and commas need all three.
  const struct {
    const char* text;
    const char* time;
  } times[] = {
      {"8", "08:00:00"},       {"08:30", "08:30:00"},    {"08:30:15", "08:30:15"},
      {"8,30,15", "08:30:15"}, {"23:59:59", "23:59:59"}, {" 7:5 ", "07:05:00"},
      {"0", "00:00:00"},       {"8:", nullptr},          {"", nullptr},
      {"acht", nullptr},       {"8,30", nullptr},        {"8:30:15:00", nullptr},
      {"8h", nullptr},         {"8.30", nullptr},        {":30", nullptr},
  };
  for (const auto& c : times) {
    const auto time = ParseTimeStrict(c.text);
    if (c.time == nullptr) {
      EXPECT_FALSE(time) << c.text;
      continue;
    }
    ASSERT_TRUE(time) << c.text;
    EXPECT_EQ(FormatTimeEntry(*time), c.time) << c.text;
    // Needs no condition as the dates do: numbers already in range are not changed by the lenient
    // bounds.
    EXPECT_EQ(*time, ParseTimeEntry(c.text)) << "as the window reads it: " << c.text;
  }
}

// A number outside its range is no value, and the reading says which number and which range.
TEST(StrictEntry, NamesTheNumberOutsideItsRange) {
  using F = EntryField;
  // The values are the field, the number read and the lowest and highest allowed; a day adds the
  // month and year that set its limit, as in 28 for February 1900 and 29 for 2004. The month is
  // checked before the day, so 45.13.1900 names the 13. Just years of one or two digits get a
  // century: "03" is 2003, but "001" is the year 1 and out of range.
  const struct {
    const char* text;
    OutOfRange range;
  } dates[] = {
      {"31.13.2003", {F::Month, 13, 1, 12}},        {"1.0.2003", {F::Month, 0, 1, 12}},
      {"0.3.2003", {F::Day, 0, 1, 31, 3, 2003}},    {"31.02.2003", {F::Day, 31, 1, 28, 2, 2003}},
      {"30.02.2004", {F::Day, 30, 1, 29, 2, 2004}}, {"29.02.1900", {F::Day, 29, 1, 28, 2, 1900}},
      {"31.04.2003", {F::Day, 31, 1, 30, 4, 2003}}, {"-5.3.2003", {F::Day, -5, 1, 31, 3, 2003}},
      {"2003-13-45", {F::Month, 13, 1, 12}},        {"45.13.1900", {F::Month, 13, 1, 12}},
      {"1.1.1600", {F::Year, 1600, 1601, 9999}},    {"1.1.10000", {F::Year, 10000, 1601, 9999}},
      {"1.1.100", {F::Year, 100, 1601, 9999}},      {"1.1.0001", {F::Year, 1, 1601, 9999}},
      {"0099-03-05", {F::Year, 99, 1601, 9999}},    {" 5,3,001", {F::Year, 1, 1601, 9999}},
  };
  for (const auto& c : dates) {
    OutOfRange range;
    EXPECT_FALSE(ParseDateStrict(c.text, &range)) << c.text;
    EXPECT_EQ(range, c.range) << c.text;
  }
  // The first number out of range is the one reported: "25:70" names the hour. A negative number
  // is read and reported as well.
  const struct {
    const char* text;
    OutOfRange range;
  } times[] = {
      {"24", {F::Hour, 24, 0, 23}},        {"-1", {F::Hour, -1, 0, 23}},
      {"25:70", {F::Hour, 25, 0, 23}},     {"8:60", {F::Minute, 60, 0, 59}},
      {"8:30:60", {F::Second, 60, 0, 59}}, {"23,59,60", {F::Second, 60, 0, 59}},
  };
  for (const auto& c : times) {
    OutOfRange range;
    EXPECT_FALSE(ParseTimeStrict(c.text, &range)) << c.text;
    EXPECT_EQ(range, c.range) << c.text;
  }
  // A text that is no date at all names no range.
  OutOfRange untouched;
  EXPECT_FALSE(ParseDateStrict("heute", &untouched));
  EXPECT_EQ(untouched, OutOfRange{});
}

// The days left over count on from the first of the next month: 31 February 2003 is 31 - 28 = 3
// March, in a leap year 31 - 29 = 2 March. December has 31 days, so a day up to 31 never reaches
// the next year.
TEST(CarryOver, ADayBeyondItsMonthGoesIntoTheNext) {
  EXPECT_EQ(CarryOver({2003, 2, 31}), (DateEntry{2003, 3, 3}));
  EXPECT_EQ(CarryOver({2004, 2, 31}), (DateEntry{2004, 3, 2}));
  EXPECT_EQ(CarryOver({2003, 4, 31}), (DateEntry{2003, 5, 1}));
  EXPECT_EQ(CarryOver({2003, 12, 31}), (DateEntry{2003, 12, 31}));
  EXPECT_EQ(CarryOver({2003, 2, 28}), (DateEntry{2003, 2, 28}));
}

}  // namespace
}  // namespace tempalor
