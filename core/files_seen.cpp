#include "files_seen.h"

namespace tempalor {

bool FilesSeen::FirstTurn(const FileStatus& status) {
  if (status.m_device == 0 && status.m_inode == 0) return true;
  std::lock_guard lock(mutex_);
  return seen_.insert({status.m_device, status.m_inode}).second;
}

}  // namespace tempalor
