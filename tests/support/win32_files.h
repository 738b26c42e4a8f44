// Files on Windows for tests that need what std::filesystem does not say: all three times to the
// 100 nanoseconds, and the attribute bits. Names are UTF-16, as the system takes them.
#pragma once

#include <cstdint>
#include <string>

namespace tempalor::testing {

// A folder of its own below the system's temporary folder, removed with everything in it.
class Win32TempDir {
 public:
  Win32TempDir();
  ~Win32TempDir();
  Win32TempDir(const Win32TempDir&) = delete;
  Win32TempDir& operator=(const Win32TempDir&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

// 100-nanosecond ticks since 1601, as a FILETIME holds them.
struct Win32Times {
  std::uint64_t created = 0;
  std::uint64_t accessed = 0;
  std::uint64_t written = 0;
  friend bool operator==(const Win32Times&, const Win32Times&) = default;
};

inline constexpr std::uint64_t kTicksPerSecond = 10000000;
inline constexpr std::uint64_t kUnixEpochTicks = 116444736000000000;
inline constexpr std::uint64_t TicksOfUnixSeconds(std::int64_t seconds) {
  return kUnixEpochTicks + static_cast<std::uint64_t>(seconds) * kTicksPerSecond;
}

// Creates a file with some contents; names may be longer than 260 characters.
void MakeWin32File(const std::wstring& path);
void MakeWin32Folder(const std::wstring& path);
// Sets the access and write times; 0 leaves a time as it is.
void SetWin32Times(const std::wstring& path, std::uint64_t accessed, std::uint64_t written);
Win32Times ReadWin32Times(const std::wstring& path);
std::uint32_t ReadWin32Attributes(const std::wstring& path);
void SetWin32Attributes(const std::wstring& path, std::uint32_t attributes);

// The \\?\ form of an absolute path, for names beyond 260 characters.
std::wstring Verbatim(const std::wstring& path);

// Wine keeps no creation time of its own: it shows one derived from the other times.
bool RunningUnderWine();

// A share of its own, \\server\share, that reaches a local folder: under Wine through the
// prefix's own map of shares, on Windows through the administrative share of the drive.
class Win32TestShare {
 public:
  Win32TestShare();
  ~Win32TestShare();
  Win32TestShare(const Win32TestShare&) = delete;
  Win32TestShare& operator=(const Win32TestShare&) = delete;

  // The local folder, and the share's name for the same folder (\\server\share\...).
  const std::wstring& local() const { return local_; }
  const std::wstring& unc() const { return unc_; }

 private:
  std::wstring local_;
  std::wstring unc_;
  std::wstring remove_;
  Win32TempDir dir_;
};

// The WTF-8 form, as the program's core holds names.
std::string Wtf8(const std::wstring& path);

}  // namespace tempalor::testing
