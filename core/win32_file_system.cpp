/*
 * Reads and sets file times through Win32 handles opened for attributes only. GetStatus makes the
 * name a verbatim path, opens it and returns the status together with the handle, which SetTimes,
 * StatusOfHandle and PathOfHandle then work through instead of opening the name again. Given no
 * open handle, SetTimes opens the name itself and the other two leave the answer to the base
 * class. A FileSystemRun holds dropped handles until Release closes them, which GetStatus asks for
 * when the system has too many open.
 */
#include "win32_file_system.h"

#include <windows.h>

#include <algorithm>
#include <thread>

#include "wtf8.h"

namespace tempalor {
namespace {

// 100-nanosecond ticks from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochTicks = 116444736000000000;
constexpr std::int64_t kTicksPerSecond = 10000000;
// Not in every SDK's headers.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;

void CloseEntry(EntryHandle::Native handle) {
  CloseHandle(reinterpret_cast<HANDLE>(handle));
}

std::wstring Wide(std::string_view path) {
  const std::u16string units = Wtf8ToUtf16(path);
  return std::wstring(units.begin(), units.end());
}

bool StartsWith(const std::wstring& text, std::wstring_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// A file time with nanoseconds; a zero file time is the file system keeping none.
struct FileTimeParts {
  bool present = false;
  Timestamp seconds;
  std::int32_t nanoseconds = 0;
};

FileTimeParts FromFileTime(const FILETIME& time) {
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  if (ticks == 0) return {};
  const std::int64_t since_epoch = ticks - kEpochTicks;
  std::int64_t seconds = since_epoch / kTicksPerSecond;
  std::int64_t rest = since_epoch % kTicksPerSecond;
  // Division rounds toward zero, so times before 1970 need a borrow to keep the nanoseconds from 0
  // up: one tick before the epoch gives 0 and -1, then second -1 and 9999999 ticks, or 999999900
  // ns.
  if (rest < 0) --seconds, rest += kTicksPerSecond;
  return {true, Timestamp::FromSeconds(seconds), static_cast<std::int32_t>(rest * 100)};
}

// Sharing everything keeps this handle from blocking other programs, and backup semantics let
// CreateFileW open folders too. Links are followed, and a name that does not exist is not created.
HANDLE OpenEntry(const std::wstring& path, DWORD access) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

// A creation or access time the file system does not keep falls back to the modification time;
// m_btime_reported tells a real creation time from such a fallback.
FileStatus StatusFromInformation(const BY_HANDLE_FILE_INFORMATION& info) {
  FileStatus status;
  const FileTimeParts written = FromFileTime(info.ftLastWriteTime);
  status.m_mtime = written.seconds;
  status.m_mtime_ns = written.nanoseconds;
  const FileTimeParts created = FromFileTime(info.ftCreationTime);
  status.m_btime = created.present ? created.seconds : status.m_mtime;
  status.m_btime_ns = created.present ? created.nanoseconds : 0;
  status.m_btime_reported = created.present;
  const FileTimeParts accessed = FromFileTime(info.ftLastAccessTime);
  status.m_atime = accessed.present ? accessed.seconds : status.m_mtime;
  status.m_atime_ns = accessed.present ? accessed.nanoseconds : status.m_mtime_ns;
  status.m_size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                            info.nFileSizeLow);
  // The attribute byte as the system keeps it, without the "normal" bit.
  status.m_attribute = static_cast<std::uint8_t>(info.dwFileAttributes & 0x7F);
  // Which file it is, so that the parallel and read-ahead runs know two names of one file.
  status.m_device = info.dwVolumeSerialNumber;
  status.m_inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return status;
}

// An empty result means failure, and callers must check for it before opening. C:\a\b becomes
// \\?\C:\a\b, and \\server\share\f becomes \\?\UNC\server\share\f.
std::wstring SystemPath(std::string_view path) {
  // A NUL would end the name early: the system would be handed another name than the one given.
  if (path.empty() || path.find('\0') != std::string_view::npos) return {};
  const std::wstring wide = Wide(path);
  if (StartsWith(wide, L"\\\\?\\")) return wide;  // already verbatim: the system takes it as it is

  // The verbatim form turns off the system's own handling of relative parts and forward slashes,
  // so this call must settle them first. With no buffer it returns the size needed, NUL included.
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  // Success returns the length without the NUL, thus below size; a size or more means the path
  // grew between the calls, as when another thread changed the current directory.
  if (length == 0 || length >= size) return {};
  full.resize(length);

  // Must come before the test for two backslashes, which these prefixes also pass: the device
  // \\.\NUL would turn into \\?\UNC\.\NUL.
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) return full;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 2 && full[1] == L':') return L"\\\\?\\" + full;
  return full;
}

FileSystemRun::FileSystemRun(Thread thread, std::size_t close_together)
    : kind_(thread), thread_(std::this_thread::get_id()) {
  // Handles are no scarce numbers here (HandlesFree says plenty), and every thread shares them.
  HoldBack(close_together);
}

FileSystemRun::~FileSystemRun() {
  Release();
}

// Answers whether it closed anything, so that a caller short of handles retries only when that can
// help.
bool FileSystemRun::Release() {
  if (dropped_.empty()) return false;
  for (const auto& [native, close] : dropped_) close(native);
  dropped_.clear();
  return true;
}

std::size_t HandlesFree() {
  return std::size_t{1} << 20;
}

bool WorkersHaveOwnTables() {
  return false;
}

// Counts the processors this process may run on, one per set bit: a mask of 0x0F gives 4. Without
// a usable mask the hardware's count serves, raised to 1 because the library may answer 0.
unsigned CpusAvailable() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(__builtin_popcountll(process));
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// Asks for write access at once so that SetTimes can use the same handle; a refusal of that leads
// to a second open for reading alone.
StatusResult Win32FileSystem::GetStatus(const std::string& path, FileSystemRun& run) {
  const std::wstring system_path = SystemPath(path);
  if (system_path.empty()) return ErrorFromWin32Error(ERROR_INVALID_NAME);

  // Attribute access only: no sharing mode of another program refuses it, and nothing is read.
  HANDLE h = OpenEntry(system_path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  // The order counts: Release runs only on this error, and when it has nothing to close it leaves
  // the last error as it was for the lines below.
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_TOO_MANY_OPEN_FILES && run.Release()) {
    h = OpenEntry(system_path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  }
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // The status of what cannot be written is still shown; the write reports why it fails.
    if (error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT) {
      return ErrorFromWin32Error(error);
    }
    // SetTimes takes this handle as open and does not try the name again, so its SetFileTime is
    // what fails.
    h = OpenEntry(system_path, FILE_READ_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE) return ErrorFromWin32Error(GetLastError());
  }
  EntryHandle handle(reinterpret_cast<EntryHandle::Native>(h), CloseEntry, &run);

  // Pipes, consoles and other devices have no such information: they are no files to date.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return ErrorFromWin32Error(GetLastError());
  return StatusResult(StatusFromInformation(info), std::move(handle));
}

namespace {

// Before 1601 or beyond what a file time holds; a zero file time would mean "leave as it is".
bool ToFileTime(const NewTime& time, FILETIME& out) {
  if (!time.mtime.IsValid() || time.nanoseconds < 0 || time.nanoseconds > 999'999'999) {
    return false;
  }
  // The spare second leaves room for the nanoseconds, so the sum below cannot overflow.
  constexpr std::int64_t kLastSecond = (INT64_MAX - kEpochTicks) / kTicksPerSecond - 1;
  if (time.mtime.Seconds() < -kEpochTicks / kTicksPerSecond || time.mtime.Seconds() > kLastSecond) {
    return false;
  }
  const std::int64_t ticks =
      kEpochTicks + time.mtime.Seconds() * kTicksPerSecond + time.nanoseconds / 100;
  // Second -11644473600 with under 100 ns passes the range test yet makes 0 ticks, which
  // SetFileTime would take as no change.
  if (ticks <= 0) return false;
  out = FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  return true;
}

}  // namespace

std::optional<FileSystemError> Win32FileSystem::SetTimes(const std::string& path,
                                                         const EntryHandle& handle,
                                                         const TimesToSet& times, FileSystemRun&) {
  FILETIME modified{}, accessed{}, created{};
  // Converts every given time before opening or writing, so one that does not fit leaves the file
  // untouched.
  if ((times.modified && !ToFileTime(*times.modified, modified)) ||
      (times.accessed && !ToFileTime(*times.accessed, accessed)) ||
      (times.created && !ToFileTime(*times.created, created))) {
    return ErrorFromWin32Error(ERROR_INVALID_PARAMETER);
  }
  if (!times.modified && !times.accessed && !times.created) return std::nullopt;

  EntryHandle opened;
  HANDLE h = reinterpret_cast<HANDLE>(handle.native());
  if (!handle.IsOpen()) {
    const std::wstring system_path = SystemPath(path);
    if (system_path.empty()) return ErrorFromWin32Error(ERROR_INVALID_NAME);
    h = OpenEntry(system_path, FILE_WRITE_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE) return ErrorFromWin32Error(GetLastError());
    opened = EntryHandle(reinterpret_cast<EntryHandle::Native>(h), CloseEntry);
  }
  // A null time stays exactly as it is.
  if (!SetFileTime(h, times.created ? &created : nullptr, times.accessed ? &accessed : nullptr,
                   times.modified ? &modified : nullptr)) {
    return ErrorFromWin32Error(GetLastError());
  }
  return std::nullopt;
}

// Asks the handle afresh, so after SetTimes it shows what the file system really stored, even
// where the name has since come to mean another file. The result carries no handle.
StatusResult Win32FileSystem::StatusOfHandle(const EntryHandle& handle, const std::string& entry,
                                             FileSystemRun& run) {
  if (!handle.IsOpen()) return FileSystem::StatusOfHandle(handle, entry, run);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle.native()), &info)) {
    return ErrorFromWin32Error(GetLastError());
  }
  return StatusFromInformation(info);
}

HandlePath Win32FileSystem::PathOfHandle(const EntryHandle& handle, const std::string& entry) {
  if (!handle.IsOpen()) return FileSystem::PathOfHandle(handle, entry);
  const HANDLE h = reinterpret_cast<HANDLE>(handle.native());
  std::wstring name(MAX_PATH, L'\0');
  // The second round is for paths longer than the first buffer: 260 units do not fit with their
  // NUL, the call returns 261, and a buffer of 262 takes them. If the name has outgrown that too
  // by then, there is no answer.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.assign(length + 1, L'\0');  // the size needed, its NUL included
    if (attempt == 1) return std::nullopt;
  }
  // The longer prefix goes first, since the shorter one matches it too: \\?\UNC\server\share
  // becomes \\server\share, not UNC\server\share.
  if (StartsWith(name, L"\\\\?\\UNC\\")) {
    name = L"\\\\" + name.substr(8);
  } else if (StartsWith(name, L"\\\\?\\")) {
    name = name.substr(4);
  }
  return Utf16ToWtf8(std::u16string(name.begin(), name.end()));
}

FileSystem& RealFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

FailureClass FailureClassFromWin32Error(std::uint32_t error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_HANDLE:
      return FailureClass::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_CANT_RESOLVE_FILENAME:
      return FailureClass::BadPath;
    case ERROR_TOO_MANY_OPEN_FILES:
      return FailureClass::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return FailureClass::AccessDenied;
    case ERROR_BAD_FORMAT:
      return FailureClass::InvalidFile;
    case ERROR_CURRENT_DIRECTORY:
      return FailureClass::RemoveCurrentDir;
    case ERROR_NO_SPOOL_SPACE:
      return FailureClass::DirectoryFull;
    case ERROR_SEEK:
      return FailureClass::BadSeek;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
      return FailureClass::HardIO;
    case ERROR_SHARING_VIOLATION:
      return FailureClass::SharingViolation;
    case ERROR_LOCK_VIOLATION:
      return FailureClass::LockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kErrorDiskQuotaExceeded:
      return FailureClass::DiskFull;
    case ERROR_HANDLE_EOF:
      return FailureClass::EndOfFile;
    default:
      return FailureClass::Generic;
  }
}

// Keeps the system's number beside the class, so codes that share one, such as ERROR_ACCESS_DENIED
// and ERROR_WRITE_PROTECT, can still be told apart.
FileSystemError ErrorFromWin32Error(std::uint32_t error) {
  return FileSystemError{FailureClassFromWin32Error(error), static_cast<int>(error)};
}

}  // namespace tempalor
