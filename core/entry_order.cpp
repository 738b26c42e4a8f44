#include "entry_order.h"

#include <algorithm>
#include <cstdint>

namespace tempalor {
namespace {

unsigned char Fold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// The first eight folded bytes from `from` on, the first in the highest place; a name that ends
// sooner is padded with the lowest byte. Names in key order are in EntryLess order, except that
// equal keys say nothing.
std::uint64_t FoldedKey(const std::string& name, std::size_t from) {
  std::uint64_t key = 0;
  const std::size_t end = std::min(name.size(), from + 8);
  for (std::size_t i = from; i < end; ++i) {
    key |= std::uint64_t{Fold(static_cast<unsigned char>(name[i]))} << (8 * (7 - (i - from)));
  }
  return key;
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
  const std::size_t n = entries.size();
  if (n < 2) return;
  if (n > UINT32_MAX) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const std::string& a, const std::string& b) { return EntryLess(a, b); });
    return;
  }
  // The bytes every name shares decide nothing; the key starts after them, so that it holds
  // the part where names differ. Each key is folded once instead of on every comparison.
  std::size_t shared = entries.front().size();
  for (const std::string& e : entries) {
    const std::size_t m = std::min(shared, e.size());
    shared = static_cast<std::size_t>(
        std::mismatch(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(m), entries[0].begin())
            .first -
        e.begin());
  }
  struct Keyed {
    std::uint64_t key;
    std::uint32_t index;
  };
  std::vector<Keyed> order(n);
  for (std::size_t i = 0; i < n; ++i) {
    order[i] = {FoldedKey(entries[i], shared), static_cast<std::uint32_t>(i)};
  }
  // Names in EntryLess are distinct unless equal byte for byte, so an unstable sort gives the
  // same list as a stable one.
  std::sort(order.begin(), order.end(), [&entries](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    return EntryLess(entries[a.index], entries[b.index]);
  });
  // Moves every name to its place in one pass along each cycle of the permutation, without a
  // second list of names.
  for (std::size_t start = 0; start < n; ++start) {
    if (order[start].index == start) continue;
    std::string held = std::move(entries[start]);
    std::size_t at = start;
    for (;;) {
      const std::size_t from = order[at].index;
      order[at].index = static_cast<std::uint32_t>(at);
      if (from == start) {
        entries[at] = std::move(held);
        break;
      }
      entries[at] = std::move(entries[from]);
      at = from;
    }
  }
}

}  // namespace tempalor
