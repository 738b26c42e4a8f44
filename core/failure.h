// Why a file operation failed: the class that picks the message, the system's own code, the
// message texts and how a failure names its file.
#pragma once

#include <string>
#include <string_view>

namespace tempalor {

// The framework's classes of a failed file operation, in the order of its message table.
enum class FailureClass {
  FileNotFound,
  BadPath,
  TooManyOpenFiles,
  AccessDenied,
  InvalidFile,       // no errno maps here; kept for the message table and the Windows errors
  RemoveCurrentDir,  // likewise
  DirectoryFull,     // likewise
  BadSeek,           // likewise
  HardIO,
  SharingViolation,
  LockViolation,  // likewise
  DiskFull,
  EndOfFile,  // likewise
  Generic,
};

// A failure as a file-system call returns it: never left in errno for the caller to read.
struct FileSystemError {
  FailureClass failure = FailureClass::Generic;
  int system_code = 0;  // errno on POSIX, GetLastError() on Windows; 0 where there is none
  friend bool operator==(const FileSystemError&, const FileSystemError&) = default;
};

// Which class an errno is reported with.
FailureClass FailureClassFromErrno(int error);
FileSystemError ErrorFromErrno(int error);

// The class's message; "%1" stands for the file.
std::string_view FailureMessage(FailureClass failure);

// What the framework puts in place of "%1" when it has no file name to show.
inline constexpr std::string_view kUnnamedFile = "eine unbenannte Datei";

// The class's message with the file in place of "%1"; the file is data, never a pattern.
std::string ComposeNamedFailureText(FailureClass failure, std::string_view file);

// The window's box text for a failure: "%1" naming no file.
std::string ComposeFailureText(FailureClass failure);

}  // namespace tempalor
