/*
 * Turns stored texts into values and back: a window position is scanned with saturation, while a
 * single integer must fit exactly or yields its fallback.
 */
#include "stored_values.h"

#include <charconv>
#include <cstdio>

#include "core/scan.h"

namespace tempalor {

std::optional<WindowRect> ParseWindowPos(std::string_view text) {
  std::int32_t v[4];
  std::size_t pos = 0;
  for (auto& n : v) {
    if (!ScanInt(text, pos, n)) return std::nullopt;
  }
  return WindowRect{v[0], v[1], v[2], v[3]};
}

std::string FormatWindowPos(const WindowRect& r) {
  // Four numbers of at most 11 characters, three spaces and the terminator make 48, so nothing is
  // cut off.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d %d %d %d", r.left, r.top, r.right, r.bottom);
  return buffer;
}

std::int32_t ParseStoredInt(std::string_view text, std::int32_t fallback) {
  while (!text.empty() && IsScanSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsScanSpace(text.back())) text.remove_suffix(1);
  // from_chars takes a minus but no plus.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return fallback;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Leftover characters fail too: "12a" parses as 12 but stops early.
  if (error != std::errc() || end != text.data() + text.size()) return fallback;
  return value;
}

std::int32_t NextRunCount(std::int32_t count) {
  // Adding as unsigned wraps where signed overflow would be undefined: 2147483647 becomes
  // -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1u);
}

}  // namespace tempalor
