#include "entry_order.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace tempalor {
namespace {

unsigned char Fold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// A path as a list keeps it: the folder, then the name.
struct Pieces {
  std::string_view folder;
  std::string_view name;

  std::size_t size() const { return folder.size() + name.size(); }
  unsigned char operator[](std::size_t i) const {
    return static_cast<unsigned char>(i < folder.size() ? folder[i] : name[i - folder.size()]);
  }
};

Pieces PiecesOf(const EntryList& entries, std::size_t i) {
  return {entries.Folder(i), entries.Name(i)};
}

// How many bytes from the start a path shares with another, at most limit.
std::size_t SharedPrefix(const Pieces& path, std::string_view other, std::size_t limit) {
  limit = std::min({limit, path.size(), other.size()});
  std::size_t at = 0;
  for (const std::string_view piece : {path.folder, path.name}) {
    const std::size_t n = std::min(piece.size(), limit - at);
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n),
                      other.begin() + static_cast<std::ptrdiff_t>(at))
            .first -
        piece.begin());
    at += same;
    if (same < n || at == limit) break;
  }
  return at;
}

// The first eight folded bytes from `from` on, the first in the highest place; a path that ends
// sooner is padded with the lowest byte. Paths in key order are in EntryLess order, except that
// equal keys say nothing.
std::uint64_t FoldedKey(const Pieces& path, std::size_t from) {
  std::uint64_t key = 0;
  const std::size_t end = std::min(path.size(), from + 8);
  for (std::size_t i = from; i < end; ++i) {
    key |= std::uint64_t{Fold(path[i])} << (8 * (7 - (i - from)));
  }
  return key;
}

struct Keyed {
  std::uint64_t key;
  std::uint32_t index;
};

// In key order, a byte at a time from the lowest (a radix sort: linear in the length of the
// list, where comparing sorts grow faster than the list). A byte that every key shares costs
// one counting pass and no move.
void SortByKey(std::vector<Keyed>& order) {
  const std::size_t n = order.size();
  std::vector<std::array<std::size_t, 256>> counts(8);
  for (const Keyed& k : order) {
    for (int byte = 0; byte < 8; ++byte) ++counts[byte][(k.key >> (8 * byte)) & 0xFF];
  }
  std::vector<Keyed> moved;
  for (int byte = 0; byte < 8; ++byte) {
    std::array<std::size_t, 256>& count = counts[byte];
    if (std::find(count.begin(), count.end(), n) != count.end()) continue;
    if (moved.empty()) moved.resize(n);
    std::size_t at = 0;
    for (std::size_t& c : count) at += std::exchange(c, at);
    for (const Keyed& k : order) moved[count[(k.key >> (8 * byte)) & 0xFF]++] = k;
    order.swap(moved);
  }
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

void SortEntries(EntryList& entries) {
  const std::size_t n = entries.size();
  if (n < 2) return;
  // The bytes every path shares decide nothing; the key starts after them, so that it holds
  // the part where paths differ. Each key is folded once instead of on every comparison.
  std::string first;
  entries.PathInto(0, first);
  std::size_t shared = first.size();
  const std::size_t first_folder = entries.Folder(0).size();
  for (std::size_t i = 1; i < n && shared > 0; ++i) {
    if (entries.FolderIndex(i) == entries.FolderIndex(0)) {
      // The folder is the first one's: only the names can differ.
      if (shared <= first_folder) continue;
      const Pieces name{{}, entries.Name(i)};
      shared = first_folder + SharedPrefix(name, std::string_view(first).substr(first_folder),
                                           shared - first_folder);
    } else {
      shared = SharedPrefix(PiecesOf(entries, i), first, shared);
    }
  }
  std::vector<Keyed> order(n);
  for (std::size_t i = 0; i < n; ++i) {
    order[i] = {FoldedKey(PiecesOf(entries, i), shared), static_cast<std::uint32_t>(i)};
  }
  // Paths in EntryLess are distinct unless equal byte for byte, so an unstable sort gives the
  // same list as a stable one. A shared folder decides nothing either.
  std::string a, b;
  const auto less = [&entries, &a, &b](const Keyed& x, const Keyed& y) {
    if (x.key != y.key) return x.key < y.key;
    if (entries.FolderIndex(x.index) == entries.FolderIndex(y.index)) {
      return EntryLess(entries.Name(x.index), entries.Name(y.index));
    }
    return EntryLess(entries.PathInto(x.index, a), entries.PathInto(y.index, b));
  };
  SortByKey(order);
  // Keys say nothing between the paths that share one.
  for (auto run = order.begin(); run != order.end();) {
    const auto run_end = std::find_if(run + 1, order.end(),
                                      [key = run->key](const Keyed& k) { return k.key != key; });
    if (run_end - run > 1) std::sort(run, run_end, less);
    run = run_end;
  }
  std::vector<EntryList::Entry> sorted;
  sorted.reserve(n);
  for (const Keyed& k : order) sorted.push_back(entries.entries_[k.index]);
  entries.entries_ = std::move(sorted);
}

void SortEntries(std::vector<std::string>& entries) {
  EntryList list(entries);
  SortEntries(list);
  for (std::size_t i = 0; i < entries.size(); ++i) list.PathInto(i, entries[i]);
}

}  // namespace tempalor
