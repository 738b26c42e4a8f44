/*
 * Builds and removes trees whose paths may be too long for one system call, by stepping from
 * folder to folder with descriptors and single names. MakeDeepFile throws when it cannot finish,
 * whereas RemoveBelow ignores failures and leaves behind what it cannot remove.
 */
#include "hostile_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "support/fixture_times.h"

namespace tempalor::testing {
namespace {

void RemoveEntries(int dir_fd) {
  const int list_fd = dup(dir_fd);
  DIR* dir = list_fd < 0 ? nullptr : fdopendir(list_fd);
  if (dir == nullptr) return;
  // The names are gathered first, so that no entry is removed while the listing is still being
  // read.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    // Success means a real folder. A link to a folder fails here and is itself unlinked, so the
    // removal does not follow it out of the tree.
    const int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      // Emptying a folder needs write and search permission on it, which a test may have taken
      // away.
      fchmod(fd, 0700);
      RemoveEntries(fd);
      close(fd);
      unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
    } else {
      unlinkat(dir_fd, name.c_str(), 0);
    }
  }
}

}  // namespace

void AgeNode(int dir_fd, const std::string& name, std::int64_t mtime) {
  const struct timespec times[2] = {{kOtherAccess, 123456789}, {static_cast<time_t>(mtime), 0}};
  if (utimensat(dir_fd, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("cannot set the times of " + name);
  }
}

std::string MakeDeepFile(const std::string& root, std::size_t length, std::int64_t mtime) {
  std::string path = root;
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Stops once the slash and file name fit in 256 bytes, a name of at most 255; the 40 held back
  // keep room for that name. With a root of 20 bytes and length 1000, three folders of 250 bring
  // the path to 773, and a name of 226 completes it. The sizes are unsigned, so length must exceed
  // the root's by at least 2.
  while (fd >= 0 && length - path.size() > 256) {
    const std::string part(std::min<std::size_t>(250, length - path.size() - 40), 'd');
    mkdirat(fd, part.c_str(), 0755);
    const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    path += "/" + part;
  }
  if (fd < 0) throw std::runtime_error("cannot make the folders of a deep path");
  const std::string name(length - path.size() - 1, 'f');
  const int file = openat(fd, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  const bool written = file >= 0 && write(file, "deep", 4) == 4;
  if (file >= 0) close(file);
  if (!written) {
    close(fd);
    throw std::runtime_error("cannot make a file at the end of a deep path");
  }
  // Set last, since writing the file would move its modification time.
  AgeNode(fd, name, mtime);
  close(fd);
  return path + "/" + name;
}

void RemoveBelow(const std::string& root) {
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  RemoveEntries(fd);
  close(fd);
}

}  // namespace tempalor::testing
