// The file list as the window, its presenter, the sort and the batch share it: paths kept as
// exact bytes, compactly. A folder is kept once for the entries in a row that share it, every
// byte lies in one block, and an entry is a record of twelve bytes, so that a million paths of
// one folder take a fraction of what a million strings take.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tempalor {

class EntryList {
 public:
  class const_iterator;
  using iterator = const_iterator;
  using value_type = std::string;
  using size_type = std::size_t;

  EntryList() = default;
  EntryList(std::initializer_list<std::string_view> paths);
  explicit EntryList(const std::vector<std::string>& paths);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Room for as many entries, so that a list of known length grows once.
  void reserve(std::size_t entries) { entries_.reserve(entries); }
  void clear();
  // Adds a path at the end. Throws std::length_error past 4 GiB of bytes or 2^32 entries.
  void push_back(std::string_view path);

  // A path in two pieces: up to and including its last '/' or '\', and the rest.
  std::string_view Folder(std::size_t i) const {
    const Piece& folder = folders_[entries_[i].folder];
    return {bytes_.data() + folder.offset, folder.length};
  }
  std::string_view Name(std::size_t i) const {
    const Entry& entry = entries_[i];
    return {bytes_.data() + entry.name.offset, entry.name.length};
  }
  // Entries with one folder index have the same folder; entries with two may too.
  std::uint32_t FolderIndex(std::size_t i) const { return entries_[i].folder; }

  // The whole path, composed into a buffer the caller reuses; returns the buffer.
  const std::string& PathInto(std::size_t i, std::string& buffer) const;
  std::string Path(std::size_t i) const;
  std::string operator[](std::size_t i) const { return Path(i); }
  bool Equals(std::size_t i, std::string_view path) const;

  std::vector<std::string> ToVector() const;

  const_iterator begin() const;
  const_iterator end() const;

  friend bool operator==(const EntryList& a, const EntryList& b);
  friend bool operator==(const EntryList& a, const std::vector<std::string>& b);

 private:
  friend void SortEntries(EntryList& entries);

  struct Piece {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  struct Entry {
    std::uint32_t folder;
    Piece name;
  };

  Piece Store(std::string_view bytes);

  std::string bytes_;
  std::vector<Piece> folders_;
  std::vector<Entry> entries_;
};

// Reads the entries as whole paths, composed one at a time.
class EntryList::const_iterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = std::string;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = std::string;

  const_iterator() = default;
  const_iterator(const EntryList* list, std::size_t index) : list_(list), index_(index) {}

  std::string operator*() const { return list_->Path(index_); }
  const_iterator& operator++() {
    ++index_;
    return *this;
  }
  const_iterator operator++(int) {
    const_iterator before = *this;
    ++index_;
    return before;
  }
  const_iterator operator+(difference_type n) const {
    return {list_, index_ + static_cast<std::size_t>(n)};
  }
  difference_type operator-(const const_iterator& other) const {
    return static_cast<difference_type>(index_) - static_cast<difference_type>(other.index_);
  }
  bool operator==(const const_iterator& other) const { return index_ == other.index_; }
  std::strong_ordering operator<=>(const const_iterator& other) const {
    return index_ <=> other.index_;
  }

 private:
  const EntryList* list_ = nullptr;
  std::size_t index_ = 0;
};

inline EntryList::const_iterator EntryList::begin() const {
  return {this, 0};
}

inline EntryList::const_iterator EntryList::end() const {
  return {this, size()};
}

}  // namespace tempalor
