#include "files_seen.h"

namespace tempalor {

bool FilesSeen::FirstTurn(const FileStatus& status) {
  if (status.m_device == 0 && status.m_inode == 0) return true;
  const IdentityCounts::Identity id{status.m_device, status.m_inode};
  // The part by high bits of a mix of both numbers: a folder's inodes follow one another.
  const std::uint64_t mixed = (id.second * 0x9E3779B97F4A7C15ULL) ^ id.first;
  Part& part = parts_[(mixed >> 58) % kParts];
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

}  // namespace tempalor
