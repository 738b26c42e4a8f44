// The walk's folders on Windows: each name opened by NtCreateFile relative to the handle of the
// folder it was listed in, with the reparse point itself opened rather than followed, and a
// folder's names read through its handle.

#include <windows.h>
#include <winternl.h>

#include <cstring>

#include "tree_walk.h"
#include "win32_file_system.h"
#include "wtf8.h"

namespace tempalor {
namespace {

void CloseEntry(EntryHandle::Native handle) {
  CloseHandle(reinterpret_cast<HANDLE>(handle));
}

FileSystemError ErrorFromStatus(NTSTATUS status) {
  return ErrorFromWin32Error(RtlNtStatusToDosError(status));
}

constexpr ACCESS_MASK kAttributes = FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// root null: `name` is a whole NT name. Write access to the attributes is asked for first, and
// left out where it is refused, so that what cannot be written is still walked.
NTSTATUS Open(HANDLE root, const std::wstring& name, bool folder, HANDLE& out) {
  UNICODE_STRING text;
  text.Buffer = const_cast<PWSTR>(name.c_str());
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, root, nullptr);
  const ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT |
                        (root != nullptr ? FILE_OPEN_REPARSE_POINT : 0) |
                        (folder ? FILE_DIRECTORY_FILE : 0);
  ACCESS_MASK access = kAttributes | (folder ? FILE_LIST_DIRECTORY : 0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = NtCreateFile(&out, access, &attributes, &io, nullptr, 0, kShareAll,
                                         FILE_OPEN, options, nullptr, 0);
    if (status >= 0 || RtlNtStatusToDosError(status) != ERROR_ACCESS_DENIED) return status;
    access &= ~static_cast<ACCESS_MASK>(FILE_WRITE_ATTRIBUTES);
  }
  return static_cast<NTSTATUS>(0xC0000022);  // access denied
}

// A reparse point that names another file (a symbolic link, a junction, a mount point) is a
// link; others (a cloud file's placeholder, a deduplicated file) are the file itself, opened as
// it is. One whose tag cannot be read counts as a link: the walk never risks leaving its tree.
bool IsLink(HANDLE h, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return IsReparseTagNameSurrogate(tag.ReparseTag);
}

FoundEntry Examine(HANDLE h) {
  EntryHandle handle(reinterpret_cast<EntryHandle::Native>(h), CloseEntry);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    return {FoundKind::File, ErrorFromWin32Error(GetLastError())};
  }
  const FoundKind kind = IsLink(h, info.dwFileAttributes) ? FoundKind::Link
                         : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                             ? FoundKind::Folder
                             : FoundKind::File;
  return {kind, StatusResult(StatusFromInformation(info), std::move(handle))};
}

bool NotAFolder(NTSTATUS status) {
  return RtlNtStatusToDosError(status) == ERROR_DIRECTORY;
}

class Win32FolderReader final : public FolderReader {
 public:
  FoundEntry OpenNamed(const std::string& path) override {
    std::wstring name = SystemPath(path);
    if (name.empty()) return {FoundKind::File, ErrorFromWin32Error(ERROR_INVALID_NAME)};
    // \\?\C:\... in the system's own spelling: \??\C:\...
    if (name.compare(0, 4, L"\\\\?\\") == 0 || name.compare(0, 4, L"\\\\.\\") == 0) {
      name[1] = L'?';
      name[2] = L'?';
    }
    HANDLE h = nullptr;
    const NTSTATUS status = Open(nullptr, name, true, h);
    if (NotAFolder(status)) return {FoundKind::File, ErrorFromStatus(status)};
    if (status < 0) return {FoundKind::Folder, ErrorFromStatus(status)};
    FoundEntry found = Examine(h);
    // A link the user named is followed: only what the walk finds is not.
    if (found.opened) found.kind = FoundKind::Folder;
    return found;
  }

  FoundEntry OpenIn(const EntryHandle& folder, const FolderName& name) override {
    const HANDLE root = reinterpret_cast<HANDLE>(folder.native());
    const std::u16string units = Wtf8ToUtf16(name.name);
    const std::wstring component(units.begin(), units.end());
    if (component.empty() || component == L"." || component == L".." ||
        component.find_first_of(L"\\/") != std::wstring::npos ||
        component.find(L'\0') != std::wstring::npos) {
      return {FoundKind::File, ErrorFromWin32Error(ERROR_INVALID_NAME)};
    }
    HANDLE h = nullptr;
    if (name.hint != NameHint::NotFolder) {
      const NTSTATUS status = Open(root, component, true, h);
      if (status >= 0) return Examine(h);
      if (!NotAFolder(status)) return {FoundKind::File, ErrorFromStatus(status)};
    }
    const NTSTATUS status = Open(root, component, false, h);
    if (status < 0) return {FoundKind::File, ErrorFromStatus(status)};
    FoundEntry found = Examine(h);
    if (!found.opened || found.kind != FoundKind::Folder) return found;
    // A folder in its place since the listing: opened once more, to be read.
    const NTSTATUS again = Open(root, component, true, h);
    if (again < 0) return {FoundKind::File, ErrorFromStatus(again)};
    return Examine(h);
  }

  std::optional<FileSystemError> ReadNames(const EntryHandle& folder,
                                           std::vector<FolderName>& names) override {
    const HANDLE h = reinterpret_cast<HANDLE>(folder.native());
    alignas(8) unsigned char buffer[32 * 1024];
    for (;;) {
      if (!GetFileInformationByHandleEx(h, FileIdBothDirectoryInfo, buffer, sizeof buffer)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NO_MORE_FILES) return std::nullopt;
        return ErrorFromWin32Error(error);
      }
      for (std::size_t at = 0;;) {
        const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
        const std::u16string_view text(reinterpret_cast<const char16_t*>(info->FileName),
                                       info->FileNameLength / sizeof(wchar_t));
        if (text != u"." && text != u"..") {
          const DWORD attributes = info->FileAttributes;
          const NameHint hint = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? NameHint::Link
                                : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                    ? NameHint::Folder
                                    : NameHint::NotFolder;
          names.push_back({Utf16ToWtf8(text), hint});
        }
        if (info->NextEntryOffset == 0) break;
        at += info->NextEntryOffset;
      }
    }
  }
};

}  // namespace

FolderReader& RealFolderReader() {
  static Win32FolderReader reader;
  return reader;
}

}  // namespace tempalor
