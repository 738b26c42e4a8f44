// The information options of the window programs, taken before either makes a window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tempalor::logic {

enum class InfoRequest { None, Help, Version };

// --help or --version anywhere among the arguments. A file of that name is reached as ./--help.
InfoRequest FindInfoRequest(const std::vector<std::string>& arguments);

// What only one platform's program says: lines after the rule for the arguments and at the end,
// and whether the text goes to a terminal (lines broken to fit) or a box (which breaks them).
struct PlatformNotes {
  std::string_view after_arguments;
  std::string_view at_end;
  bool for_box = false;
};

std::string InfoText(InfoRequest request, const PlatformNotes& notes);

}  // namespace tempalor::logic
