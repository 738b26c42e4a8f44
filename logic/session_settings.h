// The values that pass between the settings store and the main window: read into the window
// once at start, copied back from it once when it is closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tempalor::logic {

// Flags are 0 off and any other value on, as stored.
struct SessionSettings {
  std::vector<std::string> CommandLineFiles;  // path bytes; never stored
  std::string LastTime;         // UTF-8, as typed or normalised
  std::string LastDate;
  std::int32_t SetDate = 0;
  std::int32_t SetTime = 0;
  std::int32_t DragSet = 0;
  std::int32_t DragWarn = 0;
  std::int32_t AlwaysTop = 0;
  std::string WindowPos;  // "left top right bottom"
};

// The three of them the options dialog shows and changes: 0 off, 1 on, 2 the partial state.
struct OptionValues {
  std::int32_t AlwaysTop = 0;
  std::int32_t DragSet = 0;
  std::int32_t DragWarn = 0;
};

}  // namespace tempalor::logic
