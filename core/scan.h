// scanf's "%d" without its undefined behaviour: numbers beyond 32 bits saturate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tempalor {

// Skips white space, then reads an optional sign and at least one decimal digit from pos.
// On success stores the value, moves pos past the number and returns true; otherwise leaves
// both alone.
bool ScanInt(std::string_view text, std::size_t& pos, std::int32_t& out);

inline bool IsScanSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace tempalor
