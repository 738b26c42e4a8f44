// Files, each with a count, in one block: adding and releasing one costs no allocation. A
// parallel run counts every entry it reads under its lock and releases it after; a run's record
// of the files it has had keeps them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tempalor {

class IdentityCounts {
 public:
  using Identity = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

  // Counts the file once more; returns the count it had.
  int Add(const Identity& id) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Home(id);
    for (; slots_[i].count != 0; i = (i + 1) & mask) {
      if (slots_[i].id == id) return slots_[i].count++;
    }
    slots_[i] = {id, 1};
    ++used_;
    return 0;
  }

  // Counts it once less; a file counted no more is forgotten, one not counted is ignored.
  void Release(const Identity& id) {
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = Home(id);
    while (slots_[i].count != 0 && slots_[i].id != id) i = (i + 1) & mask;
    if (slots_[i].count == 0 || --slots_[i].count > 0) return;
    // The slot is freed; a file further on that would have been placed here moves into it, so
    // that every file stays reachable from its home without a gap.
    std::size_t hole = i;
    for (std::size_t j = (i + 1) & mask; slots_[j].count != 0; j = (j + 1) & mask) {
      if (((j - Home(slots_[j].id)) & mask) >= ((j - hole) & mask)) {
        slots_[hole] = slots_[j];
        hole = j;
      }
    }
    slots_[hole].count = 0;
    --used_;
  }

  // The count a file has now; 0 for one not counted.
  int Count(const Identity& id) const {
    if (slots_.empty()) return 0;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Home(id); slots_[i].count != 0; i = (i + 1) & mask) {
      if (slots_[i].id == id) return slots_[i].count;
    }
    return 0;
  }
  std::size_t size() const { return used_; }

 private:
  struct Slot {
    Identity id;
    int count = 0;  // 0: the slot is free
  };
  // Files numbered one after another, as a folder's mostly are, lie in neighbouring slots, sixteen
  // at a time: a run over a folder then reads the table nearly in order, not a slot a cache line.
  // The runs of sixteen are spread by a mix of both numbers, so that no pattern of numbers puts
  // more than sixteen files in one home.
  std::size_t Home(const Identity& id) const {
    const std::uint64_t mixed =
        (id.first * 0x9E3779B97F4A7C15ull ^ (id.second >> 4)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(((mixed >> 17) << 4) | (id.second & 15)) & (slots_.size() - 1);
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(old.size() * 2, 1024), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.count == 0) continue;
      std::size_t i = Home(slot.id);
      while (slots_[i].count != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;  // a power of two of them, at most half in use
  std::size_t used_ = 0;
};

}  // namespace tempalor
