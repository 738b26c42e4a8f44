/*
 * Creates, stamps, inspects and removes files through the Win32 API, and offers a network name for
 * a local folder. The file helpers put their paths through Verbatim, so long names work, and
 * report a failed open or query through Fail, which throws. Removal is different: RemoveTree
 * carries on past errors, because it runs in destructors. Win32TestShare builds on these helpers
 * under Wine and on its own Win32TempDir elsewhere.
 */
#include "win32_files.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

#include "core/wtf8.h"

namespace tempalor::testing {
namespace {

// Joins the two 32-bit halves: high 1 and low 5 give 4294967301. FileTime splits them again.
std::uint64_t Ticks(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME FileTime(std::uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The number in the message is the calling thread's last error at the moment Fail runs.
[[noreturn]] void Fail(const char* what, const std::wstring& path) {
  throw std::runtime_error(std::string(what) + " failed (" + std::to_string(GetLastError()) +
                           ") on " + Wtf8(path));
}

// Deletes depth first, since RemoveDirectoryW takes only empty folders. Callers pass the Verbatim
// form, which the names appended on the way down inherit.
void RemoveTree(const std::wstring& path) {
  // A read-only file cannot be deleted, so its attributes are reset first.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileW(path.c_str());
    return;
  }
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    std::vector<std::wstring> names;
    do {
      const std::wstring name = found.cFileName;
      // These two entries lead back to the folder itself and to its parent.
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    // The names are gathered and the search closed before anything is deleted, because an open
    // search handle can keep the folder from going away.
    FindClose(search);
    for (const auto& name : names) RemoveTree(path + L"\\" + name);
  }
  RemoveDirectoryW(path.c_str());
}

}  // namespace

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function; the one in Windows does not.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string Wtf8(const std::wstring& path) {
  return Utf16ToWtf8(std::u16string(path.begin(), path.end()));
}

std::wstring Verbatim(const std::wstring& path) {
  // A path that already has the prefix comes back unchanged, so applying this twice does no harm.
  // Windows does not normalise prefixed names, so the path must be a full drive path with
  // backslashes: C:\a becomes \\?\C:\a.
  return path.starts_with(L"\\\\?\\") ? path : L"\\\\?\\" + path;
}

Win32TempDir::Win32TempDir() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0) throw std::runtime_error("no temporary folder");
  std::wstring root(base, length);
  if (!root.ends_with(L"\\")) root += L"\\";
  // Process id and tick count spread the starting numbers of parallel test runs; a name already
  // taken just moves on to the next number.
  for (unsigned attempt = GetCurrentProcessId() * 7919u + GetTickCount();; ++attempt) {
    path_ = root + L"tempalor-test-" + std::to_wstring(attempt);
    if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) Fail("CreateDirectoryW", path_);
  }
}

Win32TempDir::~Win32TempDir() {
  RemoveTree(Verbatim(path_));
}

Win32TestShare::Win32TestShare() {
  wchar_t prefix[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
  // The call returns 0 for an unset variable and the needed size, at least MAX_PATH, for one that
  // does not fit.
  if (RunningUnderWine() && n > 0 && n < MAX_PATH) {
    // Wine reaches \\server\share\ as the folder dosdevices/unc/server/share of its prefix.
    std::wstring unix_path(prefix, n);
    for (auto& c : unix_path) c = c == L'/' ? L'\\' : c;
    const std::wstring server = L"tempalor-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring unc_root = L"Z:" + unix_path + L"\\dosdevices\\unc";
    // The result is not checked because the folder may exist already.
    CreateDirectoryW(unc_root.c_str(), nullptr);
    remove_ = unc_root + L"\\" + server;
    MakeWin32Folder(remove_);
    local_ = remove_ + L"\\share";
    MakeWin32Folder(local_);
    unc_ = L"\\\\" + server + L"\\share";
  } else {
    local_ = dir_.path();
    // C:\Temp\x becomes \\localhost\C$\Temp\x: the drive letter, a dollar sign, then everything
    // after the colon.
    unc_ = L"\\\\localhost\\" + local_.substr(0, 1) + L"$" + local_.substr(2);
  }
}

Win32TestShare::~Win32TestShare() {
  // Set only in the Wine branch; otherwise dir_ removes the shared folder itself.
  if (!remove_.empty()) RemoveTree(Verbatim(remove_));
}

void MakeWin32File(const std::wstring& path) {
  // CREATE_NEW fails when the file exists, so an earlier file is never overwritten.
  const HANDLE h = CreateFileW(Verbatim(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) Fail("CreateFileW", path);
  DWORD written = 0;
  WriteFile(h, "data", 4, &written, nullptr);
  CloseHandle(h);
}

void MakeWin32Folder(const std::wstring& path) {
  if (!CreateDirectoryW(Verbatim(path).c_str(), nullptr)) Fail("CreateDirectoryW", path);
}

void SetWin32Times(const std::wstring& path, std::uint64_t accessed, std::uint64_t written) {
  // Backup semantics allow folders too. Without the reparse point flag a link is followed, unlike
  // in SetTimes.
  const HANDLE h = CreateFileW(Verbatim(path).c_str(), FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) Fail("CreateFileW", path);
  const FILETIME a = FileTime(accessed), w = FileTime(written);
  // SetFileTime leaves a time alone when its pointer is null, which is how 0 comes to mean
  // unchanged.
  const bool ok = SetFileTime(h, nullptr, accessed ? &a : nullptr, written ? &w : nullptr);
  CloseHandle(h);
  if (!ok) Fail("SetFileTime", path);
}

Win32Times ReadWin32Times(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Verbatim(path).c_str(), GetFileExInfoStandard, &data)) {
    Fail("GetFileAttributesExW", path);
  }
  return {Ticks(data.ftCreationTime), Ticks(data.ftLastAccessTime), Ticks(data.ftLastWriteTime)};
}

std::uint32_t ReadWin32Attributes(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(Verbatim(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) Fail("GetFileAttributesW", path);
  return attributes;
}

// Replaces the whole set of settable bits, so include those that should stay.
void SetWin32Attributes(const std::wstring& path, std::uint32_t attributes) {
  if (!SetFileAttributesW(Verbatim(path).c_str(), attributes)) Fail("SetFileAttributesW", path);
}

}  // namespace tempalor::testing
