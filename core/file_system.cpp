#include "file_system.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

namespace tempalor {
namespace {

bool HoldsNul(const std::string& path) {
  return path.find('\0') != std::string::npos;
}

// Enough to make the close of each a small part of its file's cost.
constexpr int kCloseTogether = 64;

// What a run keeps on its thread: the folder it last opened a name in, and the descriptors of
// handles dropped but not yet closed.
struct RunState {
  int depth = 0;
  std::string folder;  // the one held open, with its closing '/'
  int folder_fd = -1;
  std::string previous;  // the folder of the name opened last
  int dropped[kCloseTogether] = {};
  int count = 0;

  // A range holds only numbers of dropped handles, still open and so given to no one else.
  void CloseDropped() {
    std::sort(dropped, dropped + count);
    for (int i = 0; i < count;) {
      int j = i + 1;
      while (j < count && dropped[j] == dropped[j - 1] + 1) ++j;
      if (j - i == 1 || close_range(static_cast<unsigned>(dropped[i]),
                                    static_cast<unsigned>(dropped[j - 1]), 0) != 0) {
        for (int k = i; k < j; ++k) close(dropped[k]);
      }
      i = j;
    }
    count = 0;
  }
  void CloseFolder() {
    if (folder_fd >= 0) close(folder_fd);
    folder_fd = -1;
    folder.clear();
  }
  void Forget() {
    CloseDropped();
    CloseFolder();
    previous.clear();
  }
  ~RunState() { Forget(); }
};

thread_local RunState t_run;

void CloseDescriptor(EntryHandle::Native native) {
  const int fd = static_cast<int>(native);
  if (t_run.depth == 0) {
    close(fd);
    return;
  }
  t_run.dropped[t_run.count++] = fd;
  if (t_run.count == kCloseTogether) t_run.CloseDropped();
}

// Within a run, relative to the entry's folder once two names in a row are found there: the
// folders above it are then walked once, not for every name, and a list that moves from folder
// to folder costs no more than before.
int OpenEntry(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (t_run.depth > 0 && slash != std::string::npos && slash + 1 < path.size()) {
    const std::string_view folder(path.data(), slash + 1);
    if (t_run.folder_fd < 0 || folder != t_run.folder) {
      if (folder != t_run.previous) {
        t_run.previous.assign(folder);
        return open(path.c_str(), O_PATH | O_CLOEXEC);
      }
      t_run.CloseFolder();
      t_run.folder.assign(folder);
      t_run.folder_fd = open(t_run.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (t_run.folder_fd >= 0) {
      return openat(t_run.folder_fd, path.c_str() + slash + 1, O_PATH | O_CLOEXEC);
    }
    // A folder that cannot be opened: the whole path gives the error it gave before.
  }
  return open(path.c_str(), O_PATH | O_CLOEXEC);
}

// Kernels before 5.8 refuse AT_EMPTY_PATH here; the descriptor's /proc name reaches the same
// file without resolving the listed path again.
int SetTimesThroughDescriptor(int fd, const struct timespec times[2]) {
  if (utimensat(fd, "", times, AT_EMPTY_PATH) == 0) return 0;
  if (errno != EINVAL) return errno;
  char name[32];
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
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
  if ((sx.stx_mode & 0222) == 0) status.m_attribute |= kAttributeReadOnly;
  return status;
}

void PosixFileSystem::EnterWorkerThread() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  // A copy of the table: the descriptors the process had stay usable. Where this is refused,
  // the thread shares the process's table, as before.
  unshare(CLONE_FILES);
}

void PosixFileSystem::BeginRun() {
  ++t_run.depth;
}

void PosixFileSystem::EndRun() {
  if (t_run.depth == 0 || --t_run.depth > 0) return;
  t_run.Forget();
}

StatusResult PosixFileSystem::GetStatus(const std::string& path) {
  // The system would read the name only up to its first NUL: another file's name.
  if (HoldsNul(path)) return ErrorFromErrno(EINVAL);
  // O_PATH opens nothing for reading or writing: a FIFO or a device sees no open.
  const int fd = OpenEntry(path);
  if (fd < 0) return ErrorFromErrno(errno);
  EntryHandle handle(fd, CloseDescriptor);
  struct statx sx {};
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) !=
      0) {
    return ErrorFromErrno(errno);
  }
  return StatusResult(StatusFromStatx(sx), std::move(handle));
}

std::optional<FileSystemError> PosixFileSystem::SetModificationTime(const std::string& path,
                                                                    const EntryHandle& handle,
                                                                    Timestamp mtime,
                                                                    std::int32_t nanoseconds) {
  if (!mtime.IsValid() || nanoseconds < 0 || nanoseconds > 999'999'999 ||
      (!handle.IsOpen() && HoldsNul(path))) {
    return ErrorFromErrno(EINVAL);
  }
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(mtime.Seconds()), nanoseconds}};
  const int error = handle.IsOpen()
                        ? SetTimesThroughDescriptor(static_cast<int>(handle.native()), times)
                        : (utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : errno);
  if (error != 0) return ErrorFromErrno(error);
  return std::nullopt;
}

FileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace tempalor
