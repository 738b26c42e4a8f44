#include "temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/zone.h"

namespace tempalor::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tempalor-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only folders inside would stop the removal.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::MakeFile(const std::string& name, const std::string& contents,
                              std::int64_t mtime, std::int64_t atime) const {
  const std::string file = *this / name;
  {
    std::ofstream out(file, std::ios::binary);
    if (!out) throw std::runtime_error("cannot create " + file);
    out << contents;
  }
  SetTimes(file, atime, mtime);
  return file;
}

void SetTimes(const std::string& path, std::int64_t atime, std::int64_t mtime) {
  const struct timespec times[2] = {{static_cast<time_t>(atime), 0},
                                    {static_cast<time_t>(mtime), 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("utimensat failed on " + path);
  }
}

bool FileFacts::operator==(const FileFacts& o) const {
  return contents == o.contents && atime.tv_sec == o.atime.tv_sec &&
         atime.tv_nsec == o.atime.tv_nsec && mode == o.mode && size == o.size;
}

FileFacts ReadFacts(const std::string& path) {
  FileFacts facts;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw std::runtime_error("stat failed on " + path);
  facts.atime = st.st_atim;
  facts.mtime = st.st_mtim;
  facts.mode = st.st_mode;
  facts.size = st.st_size;
  if (S_ISREG(st.st_mode)) {
    // Reading must not itself move the access time being compared.
    const int fd = open(path.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot read " + path);
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) facts.contents.append(buffer, n);
    close(fd);
  }
  return facts;
}

std::int64_t MTimeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw std::runtime_error("stat failed on " + path);
  return st.st_mtim.tv_sec;
}

void PinZoneToCet() {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  SystemZone().Refresh();
}

}  // namespace tempalor::testing
