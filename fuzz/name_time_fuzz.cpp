// A pattern (the first line) and a name (the rest): patterns compile or say why, and any time a
// pattern or a built-in form reads from a name is valid.
#include "core/name_time.h"
#include "fuzz_support.h"

using namespace tempalor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PinZone();
  return 0;
}

namespace {
void Check(const std::optional<TimeReading>& r) {
  if (r && !IsValidReading(*r)) fuzz::Require("an invalid reading from a name");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  const std::size_t newline = text.find('\n');
  const std::string_view name = newline == std::string_view::npos ? text : text.substr(newline + 1);
  Check(ReadBuiltInNameTime(name));
  if (newline == std::string_view::npos) return 0;
  std::string problem;
  const auto pattern = NamePattern::Compile(text.substr(0, newline), &problem);
  if (!pattern) {
    if (problem.empty()) fuzz::Require("a refused pattern without a reason");
    return 0;
  }
  Check(pattern->Match(name));
  return 0;
}
