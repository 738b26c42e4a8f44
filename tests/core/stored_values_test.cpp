/*
 * Pins how stored texts become numbers and back: window rectangles are read leniently but need
 * four numbers, single integers must fill the whole text or give way to a fallback, and the run
 * counter wraps at its upper end.
 */
#include "core/stored_values.h"

#include <gtest/gtest.h>

#include <limits>

namespace tempalor {
namespace {

TEST(ParseWindowPos, NeedsAllFourNumbers) {
  EXPECT_EQ(ParseWindowPos("100 50 580 330"), (WindowRect{100, 50, 580, 330}));
  EXPECT_EQ(ParseWindowPos("-1200 40 -720 320"), (WindowRect{-1200, 40, -720, 320}));
  EXPECT_EQ(ParseWindowPos("  1\t2\n3 4 trailing"), (WindowRect{1, 2, 3, 4}));
  EXPECT_EQ(ParseWindowPos("1-2-3-4"), (WindowRect{1, -2, -3, -4})) << "as scanf reads it";
  // A number too large for 32 bits is clamped to the maximum here, whereas ParseStoredInt below
  // refuses one.
  EXPECT_EQ(ParseWindowPos("99999999999 0 0 0"),
            (WindowRect{std::numeric_limits<std::int32_t>::max(), 0, 0, 0}));
  for (const char* bad : {"", "100 50", "1 2 3", "a b c d", "1 2 3 x4", "1,2,3,4"}) {
    EXPECT_FALSE(ParseWindowPos(bad)) << bad;
  }
  EXPECT_EQ(FormatWindowPos({100, 50, 580, 330}), "100 50 580 330");
  EXPECT_EQ(FormatWindowPos({-1, 0, -2147483647 - 1, 2147483647}), "-1 0 -2147483648 2147483647");
}

TEST(ParseStoredInt, AcceptsOnly32BitDecimals) {
  // Line by line, 9 means that the text was refused: it is the fallback passed below, and no
  // accepted row has it as its value.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"0", 0},
      {"1", 1},
      {"-1", -1},
      {" 42 ", 42},
      {"+7", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 9},
      {"-2147483649", 9},
      {"", 9},
      {"abc", 9},
      {"1x", 9},
      {"1.5", 9},
      {"0x10", 9},
      {"+-1", 9},
      {"1 2", 9},
      {"@Variant(\\0)", 9},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseStoredInt(text, 9), expected) << text;
}

TEST(NextRunCount, Wraps) {
  EXPECT_EQ(NextRunCount(1), 2);
  // Zero is an ordinary count and is not skipped.
  EXPECT_EQ(NextRunCount(-1), 0);
  EXPECT_EQ(NextRunCount(std::numeric_limits<std::int32_t>::max()),
            std::numeric_limits<std::int32_t>::min());
}

}  // namespace
}  // namespace tempalor
