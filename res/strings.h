// The program's text resources: the string table and the framework's file-error messages.
#pragma once

#include <string_view>

namespace tempalor {

enum StringId : int {
  IDS_INFO_MENU = 101,
  IDS_CREATED = 102,
  IDS_MODIFIED = 103,
  IDS_ACCESSED = 104,
  IDS_DIRECTORY = 105,
  IDS_DRAG_WARNING = 106,
  IDS_DATE_FORMAT = 107,
  IDS_TIME_FORMAT = 108,
  IDS_DATE_ENTRY = 109,
  IDS_TIME_ENTRY = 110,
  IDS_TITLE = 111,
  IDS_TITLE_DRAGDROP = 112,
  IDS_NETWORK = 113,
  IDS_FILTER = 114,
  IDS_READ_ONLY = 115,
  IDS_SUMMARY = 116,
  IDS_SELECT_TITLE = 117,
};

// The text of a string id; empty for an id the table does not hold.
std::string_view LoadString(int id);

// Replaces one entry of the table until the next call for that id; lets tests run the window
// with, say, an empty menu text. An empty replacement is a real, empty text.
void OverrideStringForTesting(int id, std::string_view text);
void ResetStringOverrides();

// The framework's messages for a failed file operation; "%1" stands for the file.
enum class FailureClass {
  FileNotFound,
  BadPath,
  TooManyOpenFiles,
  AccessDenied,
  InvalidFile,
  RemoveCurrentDir,
  DirectoryFull,
  BadSeek,
  HardIO,
  SharingViolation,
  LockViolation,
  DiskFull,
  EndOfFile,
  Generic,
};

std::string_view FailureMessage(FailureClass failure);

// What the framework puts in place of "%1" when it has no file name to show.
inline constexpr std::string_view kUnnamedFile = "eine unbenannte Datei";

}  // namespace tempalor
