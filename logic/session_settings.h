// The values that pass between the settings store and the main window: read into the window
// once at start, copied back from it once when it is closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"

namespace tempalor::logic {

// The stored ones as the store holds them (flags 0 off and any other value on; the texts as
// typed or normalised), and the files named at start.
struct SessionSettings : WindowSettings {
  std::vector<std::string> CommandLineFiles;  // path bytes; never stored
};

// The three of them the options dialog shows and changes: 0 off, 1 on, 2 the partial state.
struct OptionValues {
  std::int32_t AlwaysTop = 0;
  std::int32_t DragSet = 0;
  std::int32_t DragWarn = 0;
};

}  // namespace tempalor::logic
