#include "files_seen.h"

#include <algorithm>

namespace tempalor {

namespace {

// The part by high bits of a mix of both numbers: a folder's inodes follow one another. Sixteen
// in a row share a part, where they lie side by side (IdentityCounts).
std::size_t PartIndex(const IdentityCounts::Identity& id, std::size_t parts) {
  const std::uint64_t mixed = ((id.second >> 4) * 0x9E3779B97F4A7C15ULL) ^ id.first;
  return static_cast<std::size_t>(mixed >> 58) % parts;
}

}  // namespace

bool FilesSeen::FirstTurn(const FileStatus& status) {
  if (status.m_device == 0 && status.m_inode == 0) return true;
  const IdentityCounts::Identity id{status.m_device, status.m_inode};
  Part& part = parts_[PartIndex(id, kParts)];
  if (one_thread_) return part.seen.Add(id) == 0;
  std::lock_guard lock(part.mutex);
  return part.seen.Add(id) == 0;
}

std::size_t FilesSeen::size() const {
  std::size_t count = 0;
  for (const Part& part : parts_) {
    std::lock_guard lock(part.mutex);
    count += part.seen.size();
  }
  return count;
}

// Files made one after another mostly have inodes one after another, and a list names them in
// that order: a run of 256 of them shares a part and lies in a run of slots, so that a worker
// going through its group finds its part's lock and the slots it asks for warm. The runs
// themselves are spread by a mix of both numbers.
namespace {

constexpr unsigned kRunBits = 8;

std::uint64_t RunMix(const IdentityCounts::Identity& id) {
  return ((id.second >> kRunBits) * 0x9E3779B97F4A7C15ull ^ id.first) * 0xBF58476D1CE4E5B9ull;
}

}  // namespace

FileClaims::Part& FileClaims::PartOf(const Identity& id, Part (&parts)[kParts]) {
  return parts[(RunMix(id) >> 58) % kParts];
}

std::size_t FileClaims::Home(const Identity& id, std::size_t size) {
  const std::uint64_t run = (RunMix(id) >> 17) << kRunBits;
  return static_cast<std::size_t>(run | (id.second & ((1u << kRunBits) - 1))) & (size - 1);
}

void FileClaims::Grow(Part& part) {
  std::vector<Slot> old = std::move(part.table);
  part.table.assign(std::max<std::size_t>(old.size() * 2, 1024), Slot{});
  const std::size_t mask = part.table.size() - 1;
  for (const Slot& slot : old) {
    if (slot.index == kNone) continue;
    std::size_t i = Home(slot.id, part.table.size());
    while (part.table[i].index != kNone) i = (i + 1) & mask;
    part.table[i] = slot;
  }
}

std::uint64_t FileClaims::Claim(const Identity& id, std::uint64_t index) {
  Part& part = PartOf(id, parts_);
  std::lock_guard lock(part.mutex);
  if ((part.used + 1) * 2 > part.table.size()) Grow(part);
  const std::size_t mask = part.table.size() - 1;
  std::size_t i = Home(id, part.table.size());
  for (; part.table[i].index != kNone; i = (i + 1) & mask) {
    if (part.table[i].id != id) continue;
    const std::uint64_t before = part.table[i].index;
    part.table[i].index = std::min(before, index);
    return before;
  }
  part.table[i] = {id, index};
  ++part.used;
  return kNone;
}

std::uint64_t FileClaims::Holder(const Identity& id) const {
  Part& part = PartOf(id, parts_);
  std::lock_guard lock(part.mutex);
  if (part.table.empty()) return kNone;
  const std::size_t mask = part.table.size() - 1;
  for (std::size_t i = Home(id, part.table.size()); part.table[i].index != kNone;
       i = (i + 1) & mask) {
    if (part.table[i].id == id) return part.table[i].index;
  }
  return kNone;
}

}  // namespace tempalor
