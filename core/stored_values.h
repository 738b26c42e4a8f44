// Texts that come back from the settings store: the window position and integer values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tempalor {

// The window's outer rectangle in screen coordinates.
struct WindowRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Reads "%d %d %d %d"; none unless all four numbers are there. Text after them is ignored.
std::optional<WindowRect> ParseWindowPos(std::string_view text);
std::string FormatWindowPos(const WindowRect& rect);  // "left top right bottom"

// A stored integer: optional blanks and sign, decimal digits, within 32 bits; anything else is
// the fallback.
std::int32_t ParseStoredInt(std::string_view text, std::int32_t fallback);

// The run counter's next value, wrapping from the largest 32-bit value to the smallest.
std::int32_t NextRunCount(std::int32_t count);

}  // namespace tempalor
