#include "floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace tempalor::bench {
namespace {

// The status through the descriptor, and the time it read written back through it.
bool RewriteThroughDescriptor(int fd) {
  struct statx sx {};
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) !=
      0) {
    return false;
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, {sx.stx_mtime.tv_sec, 0}};
  return utimensat(fd, "", times, AT_EMPTY_PATH) == 0;
}

}  // namespace

std::size_t FloorLoop(std::span<const std::string> paths) {
  std::size_t failed = 0;
  for (const std::string& path : paths) {
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
              &sx) != 0) {
      ++failed;
      continue;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, {sx.stx_mtime.tv_sec, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) ++failed;
  }
  return failed;
}

std::size_t HandleFloorLoop(std::span<const std::string> paths) {
  std::size_t failed = 0;
  for (const std::string& path : paths) {
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
      ++failed;
      continue;
    }
    if (!RewriteThroughDescriptor(fd)) ++failed;
    close(fd);
  }
  return failed;
}

std::size_t FolderHandleFloorLoop(std::span<const std::string> paths) {
  std::size_t failed = 0;
  std::string folder;
  int folder_fd = -1;
  std::vector<int> dropped;
  const auto close_dropped = [&dropped] {
    std::sort(dropped.begin(), dropped.end());
    for (std::size_t i = 0; i < dropped.size();) {
      std::size_t j = i + 1;
      while (j < dropped.size() && dropped[j] == dropped[j - 1] + 1) ++j;
      close_range(static_cast<unsigned>(dropped[i]), static_cast<unsigned>(dropped[j - 1]), 0);
      i = j;
    }
    dropped.clear();
  };
  for (const std::string& path : paths) {
    const std::size_t slash = path.rfind('/');
    const std::string_view here(path.data(), slash + 1);
    if (folder_fd < 0 || here != folder) {
      if (folder_fd >= 0) close(folder_fd);
      folder.assign(here);
      folder_fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    const int fd = openat(folder_fd, path.c_str() + slash + 1, O_PATH | O_CLOEXEC);
    if (fd < 0) {
      ++failed;
      continue;
    }
    if (!RewriteThroughDescriptor(fd)) ++failed;
    dropped.push_back(fd);
    if (dropped.size() == 64) close_dropped();
  }
  close_dropped();
  if (folder_fd >= 0) close(folder_fd);
  return failed;
}

}  // namespace tempalor::bench
