/*
 * Records a folder tree as a map from path to facts, and lists how two such records differ.
 * ReadFolderFacts opens and records the root, then ReadBelow recurses through open folder
 * descriptors, naming each entry relative to its folder, so the length of the whole path does not
 * matter. A folder or file that cannot be listed, examined or opened throws, rather than being
 * left out of the record. CompareFolderFacts works on two finished maps and does not touch the
 * disk.
 */
#include "folder_facts.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "support/fixture_times.h"

namespace tempalor::testing {
namespace {

// The nanoseconds are a plain count without leading zeros: 5 s and 7 ns give "5.7".
std::string Text(const struct timespec& t) {
  return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec);
}

bool Same(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// O_NOATIME: reading a file or listing a folder must not itself move the times compared.
void ReadBelow(int dir_fd, const std::string& path, FolderFacts& out) {
  // closedir also closes the descriptor given to fdopendir, while dir_fd is still needed for the
  // lookups below and is closed by the caller, hence the copy. Both share one read position, so
  // dir_fd must be freshly opened for the listing to start at the first entry.
  const int list_fd = dup(dir_fd);
  DIR* dir = list_fd < 0 ? nullptr : fdopendir(list_fd);
  if (dir == nullptr) throw std::runtime_error("cannot list " + path);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string child = path + "/" + name;
    struct stat st {};
    if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      throw std::runtime_error("cannot stat " + child);
    }
    // The times are taken before the entry is opened or read.
    NodeFacts facts{st.st_mode, st.st_size, st.st_atim, st.st_mtim, {}};
    if (S_ISLNK(st.st_mode)) {
      char target[8192];
      const ssize_t n = readlinkat(dir_fd, name.c_str(), target, sizeof target);
      // readlinkat writes no terminating zero, so the length has to come from n.
      if (n >= 0) facts.data.assign(target, n);
    } else if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
      // O_NOATIME is granted only to the file's owner or a privileged process; for others the open
      // fails and the reading throws. Pipes, sockets and devices do not get here: they are
      // recorded from their status alone, as opening one could block.
      const int flags = O_RDONLY | O_NOATIME | O_NOFOLLOW | O_CLOEXEC |
                        (S_ISDIR(st.st_mode) ? O_DIRECTORY : O_NONBLOCK);
      const int fd = openat(dir_fd, name.c_str(), flags);
      if (fd < 0) throw std::runtime_error("cannot open " + child);
      if (S_ISDIR(st.st_mode)) {
        // Each level keeps its folder and its listing open until everything below is read, so
        // depth costs two descriptors a level.
        ReadBelow(fd, child, out);
      } else {
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) facts.data.append(buffer, n);
      }
      close(fd);
    }
    out[child] = facts;
  }
  closedir(dir);
}

}  // namespace

FolderFacts ReadFolderFacts(const std::string& root) {
  FolderFacts out;
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOATIME | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + root);
  struct stat st {};
  fstat(fd, &st);
  out[root] = NodeFacts{st.st_mode, st.st_size, st.st_atim, st.st_mtim, {}};
  ReadBelow(fd, root, out);
  close(fd);
  return out;
}

std::vector<std::string> CompareFolderFacts(const FolderFacts& before, const FolderFacts& after,
                                            const std::set<std::string>& written) {
  std::vector<std::string> differences;
  for (const auto& [path, was] : before) {
    const auto it = after.find(path);
    if (it == after.end()) {
      differences.push_back(path + ": gone");
      continue;
    }
    const NodeFacts& is = it->second;
    if (is.data != was.data) differences.push_back(path + ": other contents");
    if (is.size != was.size) differences.push_back(path + ": other size");
    if (is.mode != was.mode) differences.push_back(path + ": other mode");
    if (!S_ISLNK(was.mode) && !Same(is.atime, was.atime)) {
      differences.push_back(path + ": access time " + Text(was.atime) + " became " +
                            Text(is.atime));
    }
    // A path in `written` is excused only its modification time; the checks above still apply to
    // it.
    if (!written.count(path) && !Same(is.mtime, was.mtime)) {
      differences.push_back(path + ": modification time " + Text(was.mtime) + " became " +
                            Text(is.mtime));
    }
  }
  // The first loop sees only paths known before, so new ones need this second pass.
  for (const auto& [path, facts] : after) {
    if (!before.count(path)) differences.push_back(path + ": appeared");
  }
  return differences;
}

void SetOddAccessTime(const std::string& path, long nanoseconds) {
  // The access time comes first in the array; UTIME_OMIT leaves the modification time alone.
  const struct timespec times[2] = {{kOtherAccess, nanoseconds}, {0, UTIME_OMIT}};
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("cannot set the access time of " + path);
  }
}

}  // namespace tempalor::testing
