/*
 * Reads one decimal number by hand, working on a local index and touching the caller's position
 * and result only once a digit has been seen.
 */
#include "scan.h"

#include <algorithm>
#include <limits>

namespace tempalor {

bool ScanInt(std::string_view text, std::size_t& pos, std::int32_t& out) {
  std::size_t i = pos;
  while (i < text.size() && IsScanSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const auto is_digit = [&](std::size_t k) {
    return k < text.size() && text[k] >= '0' && text[k] <= '9';
  };
  if (!is_digit(i)) return false;
  // Accumulate toward the sign's bound so that INT32_MIN itself is exact.
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::int64_t limit = negative ? kMax + 1 : kMax;
  std::int64_t value = 0;
  for (; is_digit(i); ++i) {
    // At the limit the value stays put while the loop still eats the remaining digits: 2147483648
    // clamps to 2147483647, and with a minus it is exact.
    if (value < limit) value = std::min<std::int64_t>(limit, value * 10 + (text[i] - '0'));
  }
  out = static_cast<std::int32_t>(negative ? -value : value);
  pos = i;
  return true;
}

}  // namespace tempalor
