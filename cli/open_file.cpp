/*
 * Opens a path as a C stream and then asks the system about that stream, not about the name, so
 * the answer holds for the very file that is read next. Each function has a Windows and a POSIX
 * body, chosen when compiling.
 */
#include "open_file.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>

#include "core/path_syntax.h"

namespace tempalor {

std::FILE* OpenFile(const std::string& path, bool append) {
#ifdef _WIN32
  return _wfopen(NativePath(path).c_str(), append ? L"ab+" : L"rb");
#else
  const int flags = (append ? O_RDWR | O_APPEND | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
  // O_NOATIME is refused with EPERM on files of another owner, so the second try goes without it.
  int fd = open(path.c_str(), flags | O_NOATIME, 0666);
  if (fd < 0 && errno == EPERM) fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, append ? "ab+" : "rb");
  if (file == nullptr) {
    // close may overwrite errno, and the caller is to see why fdopen failed.
    const int error = errno;
    close(fd);
    errno = error;
  }
  return file;
#endif
}

NotAFile KindOfOpenFile(std::FILE* file, std::uint64_t& size) {
  // Set first, so a failed look leaves 0 and no stale length.
  size = 0;
#ifdef _WIN32
  struct _stat64 st {};
  if (_fstat64(_fileno(file), &st) != 0) return NotAFile::None;  // the read will say
  size = static_cast<std::uint64_t>(st.st_size);
  if ((st.st_mode & _S_IFMT) == _S_IFREG) return NotAFile::None;
  if ((st.st_mode & _S_IFMT) == _S_IFDIR) return NotAFile::Directory;
  if ((st.st_mode & _S_IFMT) == _S_IFIFO) return NotAFile::Fifo;
  if ((st.st_mode & _S_IFMT) == _S_IFCHR) return NotAFile::Device;
  return NotAFile::Other;
#else
  struct stat st {};
  if (fstat(fileno(file), &st) != 0) return NotAFile::None;  // the read will say
  size = static_cast<std::uint64_t>(st.st_size);
  if (S_ISREG(st.st_mode)) return NotAFile::None;
  if (S_ISDIR(st.st_mode)) return NotAFile::Directory;
  if (S_ISFIFO(st.st_mode)) return NotAFile::Fifo;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return NotAFile::Device;
  return NotAFile::Other;
#endif
}

}  // namespace tempalor
