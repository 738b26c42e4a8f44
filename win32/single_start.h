// Explorer starts its verb once per selected file: the window program's starts within a short
// time end in one window. The first start gathers the entries of the others before its window
// opens; each of the others hands its entries over and ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win32/windows_api.h"

namespace tempalor::win32 {

// How long the first start waits for more after the last one arrived, and at most in all.
struct GatherTimes {
  DWORD quiet_ms = 600;
  DWORD longest_ms = 10000;
};

// The entries the window of this start lists: its own and those handed to it. nullopt when
// this start handed its entries to a window already starting and has nothing more to do.
// A start without entries, or one whose names the first start cannot take (see
// logic::EntriesForReceiver), opens a window of its own.
std::optional<std::vector<std::string>> GatherStartEntries(HINSTANCE instance,
                                                           const std::string& application,
                                                           std::vector<std::string> entries,
                                                           GatherTimes times = {});

}  // namespace tempalor::win32
