#include "floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tempalor::bench {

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
    struct statx sx {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
              &sx) != 0) {
      ++failed;
    } else {
      const struct timespec times[2] = {{0, UTIME_OMIT}, {sx.stx_mtime.tv_sec, 0}};
      if (utimensat(fd, "", times, AT_EMPTY_PATH) != 0) ++failed;
    }
    close(fd);
  }
  return failed;
}

}  // namespace tempalor::bench
