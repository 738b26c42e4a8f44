#include "entry_order.h"

#include <algorithm>

namespace tempalor {
namespace {

unsigned char Fold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

}  // namespace

bool EntryLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  // Names in one list share long folder prefixes; equal bytes fold equally.
  const std::size_t common = static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + n, b.begin()).first - a.begin());
  for (std::size_t i = common; i < n; ++i) {
    const unsigned char x = Fold(static_cast<unsigned char>(a[i]));
    const unsigned char y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // same letters: a fixed order between "A" and "a"
}

void SortEntries(std::vector<std::string>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const std::string& a, const std::string& b) { return EntryLess(a, b); });
}

}  // namespace tempalor
