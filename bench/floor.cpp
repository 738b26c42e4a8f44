/*
 * Times the least work per file: read the status, then write a modification time, leaving the
 * access time alone. FloorLoop picks one of three call orders and runs it on the calling thread;
 * ThreadedFloor hands groups of the list to several threads, each running FloorLoop. A failing
 * file is counted and the run goes on.
 */
#include "floor.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tempalor::bench {
namespace {

// A negative mtime keeps the second just read, which makes the write depend on the read. The
// nanoseconds become zero either way.
struct timespec NewTime(const struct statx& sx, std::int64_t mtime) {
  return {static_cast<time_t>(mtime >= 0 ? mtime : sx.stx_mtime.tv_sec), 0};
}

bool Plain(const char* path, std::int64_t mtime) {
  struct statx sx {};
  if (statx(AT_FDCWD, path, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    return false;
  }
  const struct timespec times[2] = {{0, UTIME_OMIT}, NewTime(sx, mtime)};
  return utimensat(AT_FDCWD, path, times, 0) == 0;
}

// The empty path with AT_EMPTY_PATH makes both calls act on the descriptor, so the name is looked
// up once, in open.
bool Handle(const char* path, std::int64_t mtime) {
  const int fd = open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  struct statx sx {};
  bool ok = statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
                  &sx) == 0;
  if (ok) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, NewTime(sx, mtime)};
    ok = utimensat(fd, "", times, AT_EMPTY_PATH) == 0;
  }
  close(fd);
  return ok;
}

// Reads every name of the group first, then writes them; the descriptors stay open between.
std::size_t HandleGroup(std::span<const char* const> paths, std::int64_t mtime) {
  // Bounds the descriptors one call holds open at a time, and the size of the two arrays on the
  // stack.
  constexpr std::size_t kMost = 256;
  std::size_t failed = 0;
  for (std::size_t at = 0; at < paths.size(); at += kMost) {
    const std::size_t count = std::min(kMost, paths.size() - at);
    int fds[kMost];
    struct statx sx[kMost];
    for (std::size_t i = 0; i < count; ++i) {
      fds[i] = open(paths[at + i], O_PATH | O_CLOEXEC);
      if (fds[i] >= 0 && statx(fds[i], "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT,
                               STATX_BASIC_STATS | STATX_BTIME, &sx[i]) != 0) {
        close(fds[i]);
        // -1 marks a failed open and a failed read alike, so the second loop counts each such file
        // once and does not close it again.
        fds[i] = -1;
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (fds[i] < 0) {
        ++failed;
        continue;
      }
      const struct timespec times[2] = {{0, UTIME_OMIT}, NewTime(sx[i], mtime)};
      if (utimensat(fds[i], "", times, AT_EMPTY_PATH) != 0) ++failed;
      close(fds[i]);
    }
  }
  return failed;
}

}  // namespace

std::size_t FloorLoop(FloorKind kind, std::span<const char* const> paths, std::int64_t mtime) {
  std::size_t failed = 0;
  if (kind == FloorKind::Plain) {
    for (const char* path : paths) failed += Plain(path, mtime) ? 0 : 1;
  } else if (kind == FloorKind::HandleInGroups) {
    failed = HandleGroup(paths, mtime);
  } else {
    for (const char* path : paths) failed += Handle(path, mtime) ? 0 : 1;
  }
  return failed;
}

std::size_t ThreadedFloor(FloorKind kind, std::span<const char* const> paths, int threads,
                          std::int64_t mtime) {
  if (threads <= 1) return FloorLoop(kind, paths, mtime);
  constexpr std::size_t kGroup = 256;
  // next is the index of the first path not yet handed out; failed gathers the threads' totals.
  std::atomic<std::size_t> next{0}, failed{0};
  const auto work = [&] {
    // As the program's workers: a table of their own, so that opens and closes on several
    // threads do not wait on one lock.
    unshare(CLONE_FILES);
    std::size_t mine = 0;
    // Each fetch_add claims a group no other thread gets. With 600 paths the starts are 0, 256 and
    // 512, the last group holding 88; a start of 768 or more ends the thread. Relaxed order is
    // enough, as only the index is shared and the paths are not changed.
    for (std::size_t at; (at = next.fetch_add(kGroup, std::memory_order_relaxed)) < paths.size();) {
      mine += FloorLoop(kind, paths.subspan(at, std::min(kGroup, paths.size() - at)), mtime);
    }
    // Added once per thread, which keeps the shared counter out of the timed loop.
    failed += mine;
  };
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int i = 0; i < threads; ++i) pool.emplace_back(work);
  // The threads use this function's locals by reference, so all must end before it returns.
  for (auto& t : pool) t.join();
  return failed;
}

}  // namespace tempalor::bench
