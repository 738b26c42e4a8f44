#include "file_system.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace tempalor {

FileStatus StatusFromStatx(const struct statx& sx) {
  FileStatus status;
  status.m_mtime = Timestamp::FromSeconds(sx.stx_mtime.tv_sec);
  // Some file systems (overlayfs among them) set the birth-time bit yet report the epoch:
  // that is no creation time either.
  const bool has_birth =
      (sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0);
  status.m_ctime = has_birth ? Timestamp::FromSeconds(sx.stx_btime.tv_sec) : status.m_mtime;
  status.m_atime =
      (sx.stx_mask & STATX_ATIME) ? Timestamp::FromSeconds(sx.stx_atime.tv_sec) : status.m_mtime;
  status.m_size = static_cast<std::int64_t>(sx.stx_size);
  if (S_ISDIR(sx.stx_mode)) status.m_attribute |= kAttributeDirectory;
  if ((sx.stx_mode & 0222) == 0) status.m_attribute |= kAttributeReadOnly;
  return status;
}

std::optional<FileStatus> PosixFileSystem::GetStatus(const std::string& path) {
  struct statx sx {};
  if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) !=
      0) {
    return std::nullopt;
  }
  return StatusFromStatx(sx);
}

int PosixFileSystem::SetModificationTime(const std::string& path, Timestamp mtime) {
  if (!mtime.IsValid()) return EINVAL;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime.Seconds()), 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 ? 0 : errno;
}

PosixFileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

FailureClass FailureClassFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return FailureClass::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
      return FailureClass::BadPath;
    case EMFILE:
    case ENFILE:
      return FailureClass::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
      return FailureClass::AccessDenied;
    case EBUSY:
    case ETXTBSY:
      return FailureClass::SharingViolation;
    case EIO:
    case ENXIO:
    case ENODEV:
      return FailureClass::HardIO;
    case ENOSPC:
    case EDQUOT:
      return FailureClass::DiskFull;
    default:
      return FailureClass::Generic;
  }
}

}  // namespace tempalor
