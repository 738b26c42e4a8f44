// The walk's folders on Linux: getdents64 into a bounded buffer, openat2 with no link resolved
// and nothing above the folder reached, openat with O_NOFOLLOW where the kernel has no openat2.

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "tree_walk.h"

namespace tempalor {
namespace {

void CloseDescriptor(EntryHandle::Native native) {
  close(static_cast<int>(native));
}

// Whether the kernel has openat2; found out once for the process, never reset.
std::atomic<bool> g_no_openat2{false};

int OpenBeneath(int folder, const char* name, int flags, bool try_openat2) {
  if (try_openat2 && !g_no_openat2.load(std::memory_order_relaxed)) {
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    const long fd = syscall(SYS_openat2, folder, name, &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    g_no_openat2.store(true, std::memory_order_relaxed);
  }
  return openat(folder, name, flags);
}

// Reading a folder's names would otherwise move its access time; O_NOATIME is refused on
// files of other owners, which then open as usual.
int OpenFolderBeneath(int folder, const char* name, bool try_openat2) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  const int fd = OpenBeneath(folder, name, kFlags | O_NOATIME, try_openat2);
  if (fd >= 0 || errno != EPERM) return fd;
  return OpenBeneath(folder, name, kFlags, try_openat2);
}

FoundEntry Examine(int fd) {
  EntryHandle handle(fd, CloseDescriptor);
  struct statx sx {};
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) !=
      0) {
    return {FoundKind::File, ErrorFromErrno(errno)};
  }
  const FoundKind kind = S_ISLNK(sx.stx_mode)   ? FoundKind::Link
                         : S_ISDIR(sx.stx_mode) ? FoundKind::Folder
                                                : FoundKind::File;
  return {kind, StatusResult(StatusFromStatx(sx), std::move(handle))};
}

class PosixFolderReader final : public FolderReader {
 public:
  explicit PosixFolderReader(bool try_openat2) : try_openat2_(try_openat2) {}

  FoundEntry OpenNamed(const std::string& path) override {
    if (path.find('\0') != std::string::npos) return {FoundKind::File, ErrorFromErrno(EINVAL)};
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int fd = open(path.c_str(), kFlags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = open(path.c_str(), kFlags);
    if (fd < 0) {
      // No folder: the caller takes it as any listed name, and its own read says what it is.
      if (errno == ENOTDIR) return {FoundKind::File, ErrorFromErrno(ENOTDIR)};
      return {FoundKind::Folder, ErrorFromErrno(errno)};
    }
    FoundEntry found = Examine(fd);
    if (found.opened && found.kind != FoundKind::Folder) found.kind = FoundKind::File;
    return found;
  }

  FoundEntry OpenIn(const EntryHandle& folder, const FolderName& name) override {
    const int at = static_cast<int>(folder.native());
    const char* const component = name.name.c_str();
    if (name.name.empty() || name.name == "." || name.name == ".." ||
        name.name.find('/') != std::string::npos || name.name.find('\0') != std::string::npos) {
      return {FoundKind::File, ErrorFromErrno(EINVAL)};
    }
    // A folder is opened to be read; anything else (a link among them) as a path only, which
    // opens no file for reading: a FIFO or a device sees no open. What was opened decides, so
    // a name swapped between the listing and the open is judged as it is now.
    if (name.hint == NameHint::Folder || name.hint == NameHint::Unknown) {
      const int fd = OpenFolderBeneath(at, component, try_openat2_);
      if (fd >= 0) return Examine(fd);
      if (errno != ENOTDIR && errno != ELOOP) return {FoundKind::File, ErrorFromErrno(errno)};
    }
    const int fd = OpenBeneath(at, component, O_PATH | O_NOFOLLOW | O_CLOEXEC, try_openat2_);
    if (fd < 0) return {FoundKind::File, ErrorFromErrno(errno)};
    FoundEntry found = Examine(fd);
    if (!found.opened || found.kind != FoundKind::Folder) return found;
    // A folder in its place since the listing: opened once more, to be read.
    const int folder_fd = OpenFolderBeneath(at, component, try_openat2_);
    if (folder_fd < 0) return {FoundKind::File, ErrorFromErrno(errno)};
    return Examine(folder_fd);
  }

  std::optional<FileSystemError> ReadNames(const EntryHandle& folder,
                                           std::vector<FolderName>& names) override {
    const int fd = static_cast<int>(folder.native());
    alignas(8) char buffer[32 * 1024];
    for (;;) {
      const ssize_t got = getdents64(fd, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        return ErrorFromErrno(errno);
      }
      if (got == 0) return std::nullopt;
      for (ssize_t at = 0; at < got;) {
        const auto* d = reinterpret_cast<const struct dirent64*>(buffer + at);
        at += d->d_reclen;
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        const NameHint hint = d->d_type == DT_DIR       ? NameHint::Folder
                              : d->d_type == DT_LNK     ? NameHint::Link
                              : d->d_type == DT_UNKNOWN ? NameHint::Unknown
                                                        : NameHint::NotFolder;
        names.push_back({std::string(n), hint});
      }
    }
  }

  bool ReadsAhead() const override { return true; }
  bool SharesFolders() const override { return true; }
  EntryHandle Share(const EntryHandle& folder) override {
    const int fd = fcntl(static_cast<int>(folder.native()), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return {};
    return EntryHandle(fd, CloseDescriptor);
  }
  // The process's table is its first thread's: the caller's, which shares it. The number is
  // the same open folder there, not a name looked up again; the caller checks which it is.
  EntryHandle TakeShared(const EntryHandle& shared, const FileStatus& status) override {
    const long pidfd = syscall(SYS_pidfd_open, getpid(), 0);
    if (pidfd < 0) return {};
    const long fd =
        syscall(SYS_pidfd_getfd, static_cast<int>(pidfd), static_cast<int>(shared.native()), 0);
    close(static_cast<int>(pidfd));
    if (fd < 0) return {};
    FoundEntry taken = Examine(static_cast<int>(fd));
    if (!taken.opened || taken.kind != FoundKind::Folder ||
        taken.opened->m_device != status.m_device || taken.opened->m_inode != status.m_inode) {
      return {};
    }
    return taken.opened.TakeHandle();
  }

 private:
  const bool try_openat2_;
};

}  // namespace

FolderReader& RealFolderReader() {
  static PosixFolderReader reader(true);
  return reader;
}

FolderReader& FolderReaderWithoutOpenat2() {
  static PosixFolderReader reader(false);
  return reader;
}

}  // namespace tempalor
