/*
 * Gives tests a scratch folder on the real disk and lets them write files, stamp their times and
 * read back what must not have changed. Paths travel as strings in the core's form and go through
 * NativePath where a Windows call, a stream or std::filesystem takes them. Times are Unix seconds
 * at the interface; on Windows they are converted to and from FILETIME ticks, elsewhere they stay
 * timespec values. Failures to create, stamp or inspect a file are thrown as std::runtime_error,
 * while clean-up in the destructor drops file system errors.
 */
#include "temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "core/path_syntax.h"
#include "core/wtf8.h"
#include "core/zone.h"

namespace tempalor::testing {
namespace {

// A path in the form the core holds names in.
std::string NameOf(const std::filesystem::path& path) {
#ifdef _WIN32
  // wchar_t is 16 bits on Windows, so copying unit by unit into a u16string loses nothing.
  const std::wstring wide = path.wstring();
  return Utf16ToWtf8(std::u16string(wide.begin(), wide.end()));
#else
  return path.string();
#endif
}

#ifdef _WIN32
// FILETIME counts 100-nanosecond ticks from 1601; this is the count at the start of 1970.
constexpr std::int64_t kEpochTicks = 116444736000000000;

// Ten million ticks make a second and 100 nanoseconds make a tick: 1 second and 500 nanoseconds
// give 116444736010000005. Anything finer than a tick is cut off.
FILETIME FileTimeOf(std::int64_t seconds, long nanoseconds) {
  const std::uint64_t ticks =
      static_cast<std::uint64_t>(kEpochTicks + seconds * 10000000 + nanoseconds / 100);
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The reverse of FileTimeOf, with tv_nsec kept from 0 to 999999999 even before 1970.
struct timespec TimespecOf(const FILETIME& t) {
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                t.dwLowDateTime) -
      kEpochTicks;
  std::int64_t seconds = ticks / 10000000, rest = ticks % 10000000;
  // Division rounds toward zero, so times before 1970 leave a negative rest. One tick before the
  // epoch gives seconds 0 and rest -1, which becomes -1 second and 9999999 ticks, or 999999900
  // nanoseconds.
  if (rest < 0) --seconds, rest += 10000000;
  struct timespec ts {};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}

// Backup semantics are what let CreateFileW open a folder, and the reparse point flag opens a link
// itself instead of its target. The caller checks for INVALID_HANDLE_VALUE and closes the handle.
HANDLE OpenForTimes(const std::string& path) {
  return CreateFileW(NativePath(path).c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}
#endif

}  // namespace

TempDir::TempDir() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    const std::filesystem::path candidate = base / ("tempalor-test-" + std::to_string(random()));
    std::error_code ec;
    // An existing folder makes this return false without setting ec, and the loop then draws
    // another number. A real error throws at once; collisions throw on the 102nd try.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = NameOf(candidate);
      return;
    }
    if (ec || attempt > 100) throw std::runtime_error("cannot make a temporary folder");
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only folders inside would stop the removal.
  for (auto it = std::filesystem::recursive_directory_iterator(NativePath(path_), ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // The rights are added before increment descends into the folder. Links are passed over
    // because permissions would follow them and change a target that may lie outside this tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  std::filesystem::remove_all(NativePath(path_), ec);
}

// Note the order of the times: modification comes first here, access comes first in SetTimes.
std::string TempDir::MakeFile(const std::string& name, const std::string& contents,
                              std::int64_t mtime, std::int64_t atime) const {
  const std::string file = *this / name;
  {
    // The inner scope closes the stream before the times are set; a later flush would move the
    // modification time again.
    std::ofstream out(NativePath(file), std::ios::binary);
    if (!out) throw std::runtime_error("cannot create " + file);
    out << contents;
  }
  SetTimes(file, atime, mtime);
  return file;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(NativePath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(NativePath(path), std::ios::binary) << bytes;
}

// Both systems get whole seconds, and the creation time on Windows is left alone.
void SetTimes(const std::string& path, std::int64_t atime, std::int64_t mtime) {
#ifdef _WIN32
  const HANDLE h = OpenForTimes(path);
  const FILETIME a = FileTimeOf(atime, 0), m = FileTimeOf(mtime, 0);
  const bool ok = h != INVALID_HANDLE_VALUE && SetFileTime(h, nullptr, &a, &m);
  // The handle is closed before the throw so that a failure does not leak it.
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) throw std::runtime_error("SetFileTime failed on " + path);
#else
  // utimensat expects the access time first and the modification time second.
  const struct timespec times[2] = {{static_cast<time_t>(atime), 0},
                                    {static_cast<time_t>(mtime), 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("utimensat failed on " + path);
  }
#endif
}

// Leaving out mtime lets facts taken before and after a batch compare equal when only that time
// moved. The access time must match to the nanosecond.
bool FileFacts::operator==(const FileFacts& o) const {
  return contents == o.contents && atime.tv_sec == o.atime.tv_sec &&
         atime.tv_nsec == o.atime.tv_nsec && mode == o.mode && size == o.size;
}

#ifdef _WIN32
// The attributes are fetched before the contents are opened, so atime is the value from before the
// read. Here mode carries the Windows attribute bits, not Unix permissions.
FileFacts ReadFacts(const std::string& path) {
  FileFacts facts;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(NativePath(path).c_str(), GetFileExInfoStandard, &data)) {
    throw std::runtime_error("GetFileAttributesExW failed on " + path);
  }
  facts.atime = TimespecOf(data.ftLastAccessTime);
  facts.mtime = TimespecOf(data.ftLastWriteTime);
  facts.mode = static_cast<mode_t>(data.dwFileAttributes);
  // The size comes in two halves: high 1 and low 0 mean 4294967296 bytes.
  facts.size = static_cast<off_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                  data.nFileSizeLow);
  if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    facts.contents.assign(std::istreambuf_iterator<char>(in), {});
    in.close();
    // Wine has no read that leaves the access time alone: put back what reading moved.
    const HANDLE h = OpenForTimes(path);
    if (h != INVALID_HANDLE_VALUE) {
      SetFileTime(h, nullptr, &data.ftLastAccessTime, nullptr);
      CloseHandle(h);
    }
  }
  return facts;
}

std::int64_t MTimeOf(const std::string& path) {
  return ReadFacts(path).mtime.tv_sec;
}

// The tests are started with the zone they need in the environment: Wine reads it from there.
void PinZoneToCet() {
  SystemZone().Refresh();
}
#else
// Follows a final link, unlike SetTimes. Contents are filled for regular files only and stay empty
// for folders.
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
    // O_NOATIME is granted only to the file's owner or a privileged process, so another user's
    // file ends up here even when it is readable.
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
  // POSIX counts offsets westward, so CET-1 is one hour ahead of UTC. Summer time runs from the
  // last Sunday of March at 02:00, the default hour, to the last Sunday of October at 03:00. The
  // variable has to be set before Refresh is called.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  SystemZone().Refresh();
}
#endif

}  // namespace tempalor::testing
