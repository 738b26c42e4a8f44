// The program's text resources: the string table. The file-error messages are in core/failure.h.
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

}  // namespace tempalor
