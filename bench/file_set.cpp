/*
 * Builds a tree of empty, dated files in a fresh folder and removes it again with the object. The
 * constructor makes the folder and Fill creates the files, then the pointer list, then the list
 * file, each step relying on the one before. Failures while building are thrown as exceptions, so
 * a finished set holds every file asked for.
 */
#include "file_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tempalor::bench {

// Falls back to the system's temporary folder when /dev/shm is missing or not writable for this
// user.
std::string ScratchRoot() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return std::filesystem::temp_directory_path().string();
}

std::string FileSystemKind(const std::string& folder) {
  struct statfs fs {};
  if (statfs(folder.c_str(), &fs) != 0) return "unknown";
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x01021994:
      return "tmpfs";
    case 0xEF53:
      return "ext4";
    case 0x58465342:
      return "xfs";
    case 0x9123683E:
      return "btrfs";
    case 0x794C7630:
      return "overlayfs";
    case 0x6969:
      return "nfs";
    default: {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "type 0x%lx", static_cast<unsigned long>(fs.f_type));
      return buffer;
    }
  }
}

FileSet::FileSet(int count, const std::string& root, int folders) {
  // mkdtemp replaces the six X in place, so the string holds the real folder name afterwards.
  std::string pattern = root + "/tempalor-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + root);
  folder_ = pattern;
  try {
    Fill(count, folders);
  } catch (...) {
    // A constructor that throws runs no destructor: the half-made set is removed here, or a
    // full disk fills up further with every failed run.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    throw;
  }
}

void FileSet::Fill(int count, int folders) {
  const std::string files = folder_ + "/files";
  if (mkdir(files.c_str(), 0755) != 0) throw std::runtime_error("mkdir failed: " + files);
  paths_.reserve(static_cast<std::size_t>(count));
  std::string list;
  // 2001-01-01 00:00 UTC onwards.
  const std::int64_t first = 978307200;
  // Rounded up, so that the files never need more folders than asked for: 10 files over 3 folders
  // give (10 + 2) / 3 = 4 a folder, filled 4, 4 and 2. Zero puts the files straight into the files
  // folder.
  const int per_folder = folders > 0 ? (count + folders - 1) / folders : 0;
  for (int i = 0; i < count; ++i) {
    std::string path = files;
    if (per_folder > 0) {
      char sub[32];
      std::snprintf(sub, sizeof sub, "/folder-%04d", i / per_folder);
      path += sub;
      // The first file of each group makes the folder; with 4 a folder that is i = 0, 4 and 8.
      if (i % per_folder == 0 && mkdir(path.c_str(), 0755) != 0) {
        throw std::runtime_error("mkdir failed: " + path);
      }
    }
    char name[32];
    std::snprintf(name, sizeof name, "/photo-%06d.jpg", i);
    path += name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    // The access time is the same for all; the modification time moves on by 3607 seconds a file,
    // so file 1 gets 01:00:07 and file 2 gets 02:00:14.
    const struct timespec times[2] = {{static_cast<time_t>(first), 0},
                                      {static_cast<time_t>(first + 3607LL * i), 0}};
    const bool timed = futimens(fd, times) == 0;
    // Closed before the result is looked at, so that a failure leaks no descriptor.
    close(fd);
    if (!timed) throw std::runtime_error("futimens failed on " + path);
    list += path;
    list += '\0';
    paths_.push_back(std::move(path));
  }

  c_paths_.reserve(paths_.size());
  // Taken only once paths_ is complete: the pointers lead into its strings, and adding to or
  // changing paths_ later could leave them dangling.
  for (const std::string& path : paths_) c_paths_.push_back(path.c_str());

  list_file_ = folder_ + "/list";
  std::FILE* out = std::fopen(list_file_.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + list_file_);
  const bool written = std::fwrite(list.data(), 1, list.size(), out) == list.size();
  // fclose comes first in the test so that it runs even after a short write; it also reports
  // errors from flushing the buffer.
  if (std::fclose(out) != 0 || !written) throw std::runtime_error("cannot write " + list_file_);
}

std::string FileSet::ListOfFirst(std::size_t count) const {
  const std::string path = list_file_ + "-" + std::to_string(count);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot write " + path);
  for (std::size_t i = 0; i < count && i < paths_.size(); ++i) {
    // One byte more than the size takes the string's closing NUL along as the separator.
    std::fwrite(paths_[i].c_str(), 1, paths_[i].size() + 1, out);
  }
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
  return path;
}

FileSet::~FileSet() {
  // With an error code a failed removal is ignored, since a destructor must not throw.
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

}  // namespace tempalor::bench
