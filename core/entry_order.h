// The order of the file list: ASCII letters without regard to case, then the exact bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "entry_list.h"

namespace tempalor {

// True when a sorts before b. Bytes above 0x7F compare as themselves, so names that are not
// valid UTF-8 sort as reliably as any other.
bool EntryLess(std::string_view a, std::string_view b);

// Both put whole paths in EntryLess order.
void SortEntries(EntryList& entries);
void SortEntries(std::vector<std::string>& entries);

}  // namespace tempalor
