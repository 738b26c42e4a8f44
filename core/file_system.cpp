#include "file_system.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <linux/limits.h>
#include <sys/resource.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

namespace tempalor {
namespace {

bool HoldsNul(const std::string& path) {
  return path.find('\0') != std::string::npos;
}

void CloseDescriptor(EntryHandle::Native native) {
  close(static_cast<int>(native));
}

// A handle used on a thread that does not hold it would reach whatever its number names there.
bool Usable(const EntryHandle& handle) {
  assert(handle.UsableHere());
  return handle.UsableHere();
}

// Kernels before 5.8 refuse AT_EMPTY_PATH here; the descriptor's /proc name reaches the same
// file without resolving the listed path again.
int SetTimesThroughDescriptor(int fd, const struct timespec times[2]) {
  if (utimensat(fd, "", times, AT_EMPTY_PATH) == 0) return 0;
  if (errno != EINVAL) return errno;
  char name[40];
  // The thread's own table: a worker's may not be the process's.
  std::snprintf(name, sizeof name, "/proc/thread-self/fd/%d", fd);
  return utimensat(AT_FDCWD, name, times, 0) == 0 ? 0 : errno;
}

}  // namespace

FileStatus StatusFromStatx(const struct statx& sx) {
  FileStatus status;
  status.m_mtime = Timestamp::FromSeconds(sx.stx_mtime.tv_sec);
  status.m_mtime_ns = static_cast<std::int32_t>(sx.stx_mtime.tv_nsec);
  // Some file systems (overlayfs among them) set the birth-time bit yet report the epoch:
  // that is no creation time either.
  const bool has_birth =
      (sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0);
  status.m_btime = has_birth ? Timestamp::FromSeconds(sx.stx_btime.tv_sec) : status.m_mtime;
  status.m_btime_ns = has_birth ? static_cast<std::int32_t>(sx.stx_btime.tv_nsec) : 0;
  status.m_btime_reported = has_birth;
  // Nor is an access time at the epoch an access time.
  if ((sx.stx_mask & STATX_ATIME) && (sx.stx_atime.tv_sec != 0 || sx.stx_atime.tv_nsec != 0)) {
    status.m_atime = Timestamp::FromSeconds(sx.stx_atime.tv_sec);
    status.m_atime_ns = static_cast<std::int32_t>(sx.stx_atime.tv_nsec);
  } else {
    status.m_atime = status.m_mtime;
    status.m_atime_ns = status.m_mtime_ns;
  }
  status.m_size = static_cast<std::int64_t>(sx.stx_size);
  status.m_device = (std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
  status.m_inode = sx.stx_ino;
  if (S_ISDIR(sx.stx_mode)) status.m_attribute |= kAttributeDirectory;
  status.m_regular = S_ISREG(sx.stx_mode);
  if ((sx.stx_mode & 0222) == 0) status.m_attribute |= kAttributeReadOnly;
  return status;
}

FileSystemRun::FileSystemRun(Thread thread, std::size_t close_together)
    : kind_(thread), thread_(std::this_thread::get_id()) {
  if (thread != Thread::Caller) {
    // The caller's waits are the ones a stop signal must interrupt.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
  }
  // A copy of the table: the descriptors the process had stay usable. Where this is refused,
  // the thread shares the process's table.
  if (thread == Thread::Worker) own_table_ = unshare(CLONE_FILES) == 0;
  HoldBack(close_together);
}

FileSystemRun::~FileSystemRun() {
  Release();
  if (proc_fd_folder_ >= 0) close(proc_fd_folder_);
}

int FileSystemRun::ProcFdFolder() const {
  // Only a run that holds handles back is one thread's; the unbatched run and a helper's are
  // used from any thread, whose descriptor tables may differ.
  if (close_together_ <= 1 || std::this_thread::get_id() != thread_) return -1;
  if (proc_fd_folder_ == -2) {
    proc_fd_folder_ = open("/proc/thread-self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc_fd_folder_ < 0) proc_fd_folder_ = -1;
  }
  return proc_fd_folder_;
}

bool FileSystemRun::Release() {
  if (dropped_.empty()) return false;
  // Opened one after another, they mostly come in order already.
  const auto by_number = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(dropped_.begin(), dropped_.end(), by_number)) {
    std::sort(dropped_.begin(), dropped_.end(), by_number);
  }
  // A range holds only numbers of dropped descriptors, still open and so given to no one else.
  const std::size_t count = dropped_.size();
  for (std::size_t i = 0; i < count;) {
    std::size_t j = i + 1;
    if (dropped_[i].second == CloseDescriptor) {
      while (j < count && dropped_[j].second == CloseDescriptor &&
             dropped_[j].first == dropped_[j - 1].first + 1) {
        ++j;
      }
    }
    if (j - i == 1 || close_range(static_cast<unsigned>(dropped_[i].first),
                                  static_cast<unsigned>(dropped_[j - 1].first), 0) != 0) {
      for (std::size_t k = i; k < j; ++k) dropped_[k].second(dropped_[k].first);
    }
    i = j;
  }
  dropped_.clear();
  return true;
}

std::size_t HandlesFree() {
  constexpr std::size_t kPlenty = std::size_t{1} << 20;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= kPlenty) {
    return kPlenty;
  }
  DIR* open_now = opendir("/proc/thread-self/fd");
  if (open_now == nullptr) return errno == EMFILE || errno == ENFILE ? 0 : limit.rlim_cur / 2;
  std::size_t count = 0;
  while (const dirent* entry = readdir(open_now)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(open_now);
  // The listing's own descriptor is closed again.
  if (count > 0) --count;
  return count >= limit.rlim_cur ? 0 : static_cast<std::size_t>(limit.rlim_cur) - count;
}

bool WorkersHaveOwnTables() {
  static const bool own = [] {
    bool result = false;
    try {
      std::thread probe([&result] { result = unshare(CLONE_FILES) == 0; });
      probe.join();
    } catch (const std::system_error&) {
    }
    return result;
  }();
  return own;
}

unsigned CpusAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // A machine with more CPUs than the set holds: at least that many.
  return std::max(std::thread::hardware_concurrency(), 1u);
}

StatusResult PosixFileSystem::GetStatus(const std::string& path, FileSystemRun& run) {
  assert(run.HeldHere());
  // The system would read the name only up to its first NUL: another file's name.
  if (HoldsNul(path)) return ErrorFromErrno(EINVAL);
  // O_PATH opens nothing for reading or writing: a FIFO or a device sees no open. Each name by
  // its whole path: what was found for the name before it is never used for this one.
  int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  // The program's own descriptors never fail a file: those the run holds back are closed, and
  // the name tried once more.
  if (fd < 0 && (errno == EMFILE || errno == ENFILE) && run.Release()) {
    fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  }
  if (fd < 0) return ErrorFromErrno(errno);
  EntryHandle handle(fd, CloseDescriptor, &run);
  struct statx sx;  // the system writes all of it
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) !=
      0) {
    return ErrorFromErrno(errno);
  }
  return StatusResult(StatusFromStatx(sx), std::move(handle));
}

namespace {

bool ValidTime(const std::optional<NewTime>& time) {
  return !time ||
         (time->mtime.IsValid() && time->nanoseconds >= 0 && time->nanoseconds <= 999'999'999);
}

struct timespec TimeSpec(const std::optional<NewTime>& time) {
  if (!time) return {0, UTIME_OMIT};
  return {static_cast<time_t>(time->mtime.Seconds()), time->nanoseconds};
}

}  // namespace

std::optional<FileSystemError> PosixFileSystem::SetTimes(const std::string& path,
                                                         const EntryHandle& handle,
                                                         const TimesToSet& times, FileSystemRun&) {
  // Linux keeps a creation time but lets no one set it.
  if (times.created) return ErrorFromErrno(ENOTSUP);
  if (!ValidTime(times.modified) || !ValidTime(times.accessed) ||
      (!handle.IsOpen() && HoldsNul(path))) {
    return ErrorFromErrno(EINVAL);
  }
  if (handle.IsOpen() && !Usable(handle)) return ErrorFromErrno(EBADF);
  if (!times.modified && !times.accessed) return std::nullopt;
  const struct timespec spec[2] = {TimeSpec(times.accessed), TimeSpec(times.modified)};
  const int error = handle.IsOpen()
                        ? SetTimesThroughDescriptor(static_cast<int>(handle.native()), spec)
                        : (utimensat(AT_FDCWD, path.c_str(), spec, 0) == 0 ? 0 : errno);
  if (error != 0) return ErrorFromErrno(error);
  return std::nullopt;
}

StatusResult PosixFileSystem::StatusOfHandle(const EntryHandle& handle, const std::string& entry,
                                             FileSystemRun& run) {
  if (!handle.IsOpen()) return FileSystem::StatusOfHandle(handle, entry, run);
  if (!Usable(handle)) return ErrorFromErrno(EBADF);
  struct statx sx {};
  if (statx(static_cast<int>(handle.native()), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT,
            STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    return ErrorFromErrno(errno);
  }
  return StatusFromStatx(sx);
}

HandlePath PosixFileSystem::PathOfHandle(const EntryHandle& handle, const std::string& entry) {
  if (!handle.IsOpen()) return FileSystem::PathOfHandle(handle, entry);
  if (!Usable(handle)) return std::nullopt;
  const int fd = static_cast<int>(handle.native());
  // Through the run's open fd folder where it keeps one: no path for the system to walk.
  const int folder = handle.run() != nullptr ? handle.run()->ProcFdFolder() : -1;
  char link[48];
  std::snprintf(link, sizeof link, folder >= 0 ? "%d" : "/proc/thread-self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t length = folder >= 0 ? readlinkat(folder, link, target, sizeof target)
                                     : readlink(link, target, sizeof target);
  // A file below a folder deeper than PATH_MAX has a name, but not one the system hands out.
  if (length < 0 ? errno == ENAMETOOLONG : static_cast<std::size_t>(length) >= sizeof target) {
    return HandlePath::TooLong();
  }
  if (length <= 0 || target[0] != '/') return std::nullopt;
  std::string name(target, static_cast<std::size_t>(length));
  // A file deleted or moved since shows a name that is no longer its own: only a name that
  // still reaches this very file is its name.
  struct statx by_handle {
  }, by_name{};
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO, &by_handle) != 0 ||
      statx(AT_FDCWD, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_INO,
            &by_name) != 0 ||
      by_handle.stx_ino != by_name.stx_ino || by_handle.stx_dev_major != by_name.stx_dev_major ||
      by_handle.stx_dev_minor != by_name.stx_dev_minor) {
    return std::nullopt;
  }
  return name;
}

FileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace tempalor
