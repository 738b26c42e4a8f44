// What every fuzz target shares: the pinned zone and stopping at the first broken property.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace tempalor::fuzz {

inline void PinZone() {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
}

// libFuzzer keeps the input that made the process abort.
inline void Require(const std::string& failure) {
  if (failure.empty()) return;
  std::fprintf(stderr, "property broken: %s\n", failure.c_str());
  std::abort();
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The first four bytes at offset as a number, for round trips of arbitrary values.
inline std::int32_t Int32At(const std::uint8_t* data, std::size_t offset) {
  std::int32_t v;
  std::memcpy(&v, data + offset, sizeof v);
  return v;
}

}  // namespace tempalor::fuzz
