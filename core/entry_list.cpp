/*
 * Stores paths compactly: push_back cuts each one after its last separator, Store appends the
 * pieces to one byte block, and offsets and lengths point into it. Folder and Name return views of
 * that block, so a later push_back can invalidate them. Whole paths are composed again only on
 * request.
 */
#include "entry_list.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace tempalor {

EntryList::EntryList(std::initializer_list<std::string_view> paths) {
  reserve(paths.size());
  for (const std::string_view path : paths) push_back(path);
}

EntryList::EntryList(const std::vector<std::string>& paths) {
  reserve(paths.size());
  for (const std::string& path : paths) push_back(path);
}

void EntryList::clear() {
  bytes_.clear();
  folders_.clear();
  entries_.clear();
}

EntryList::Piece EntryList::Store(std::string_view bytes) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Subtracting avoids the overflow that adding the two sizes could cause where size_t has 32
  // bits; this check keeps bytes_ within kMax.
  if (bytes.size() > kMax - bytes_.size()) throw std::length_error("EntryList: too many bytes");
  const Piece piece{static_cast<std::uint32_t>(bytes_.size()),
                    static_cast<std::uint32_t>(bytes.size())};
  bytes_.append(bytes);
  return piece;
}

void EntryList::push_back(std::string_view path) {
  if (entries_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("EntryList: too many entries");
  }
  std::size_t split = path.size();  // after the last separator, 0 without one
  while (split > 0 && path[split - 1] != '/' && path[split - 1] != '\\') --split;
  const std::string_view folder = path.substr(0, split);
  // A list comes a folder at a time: the folder of the entry before is the one to share.
  if (folders_.empty() ||
      std::string_view(bytes_.data() + folders_.back().offset, folders_.back().length) != folder) {
    folders_.push_back(Store(folder));
  }
  const Piece name = Store(path.substr(split));
  // The entry goes in last, so when Store throws, the entries stay as they were and at most an
  // unused folder remains.
  entries_.push_back({static_cast<std::uint32_t>(folders_.size() - 1), name});
}

const std::string& EntryList::PathInto(std::size_t i, std::string& buffer) const {
  const std::string_view folder = Folder(i);
  const std::string_view name = Name(i);
  // Shrinking a string keeps its capacity, so a loop reusing the buffer rarely allocates.
  buffer.resize(folder.size() + name.size());
  std::copy(folder.begin(), folder.end(), buffer.begin());
  std::copy(name.begin(), name.end(), buffer.begin() + static_cast<std::ptrdiff_t>(folder.size()));
  return buffer;
}

std::string EntryList::Path(std::size_t i) const {
  std::string path;
  PathInto(i, path);
  return path;
}

bool EntryList::Equals(std::size_t i, std::string_view path) const {
  const std::string_view folder = Folder(i);
  const std::string_view name = Name(i);
  // The sizes must agree, or "a/x/b" would match the folder "a/" with the name "b".
  return path.size() == folder.size() + name.size() && path.starts_with(folder) &&
         path.ends_with(name);
}

std::vector<std::string> EntryList::ToVector() const {
  std::vector<std::string> paths;
  paths.reserve(size());
  for (std::size_t i = 0; i < size(); ++i) paths.push_back(Path(i));
  return paths;
}

bool operator==(const EntryList& a, const EntryList& b) {
  if (a.size() != b.size()) return false;
  // Offsets and folder indexes mean nothing in another list, so the paths themselves are compared,
  // through one buffer.
  std::string path;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!b.Equals(i, a.PathInto(i, path))) return false;
  }
  return true;
}

bool operator==(const EntryList& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a.Equals(i, b[i])) return false;
  }
  return true;
}

}  // namespace tempalor
