// The nine stored settings: the values, where each lives, its default, and the order in which
// they are read and written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "core/settings_store.h"

namespace tempalor {

// The eight the window starts from and hands back. Texts are UTF-8. The program only ever
// produces 0 and 1 for the switches and options; any other stored number is carried through
// unchanged.
struct WindowSettings {
  std::string WindowPos;  // "left top right bottom" of the outer rectangle, or empty
  std::int32_t AlwaysTop = 0;
  std::int32_t DragSet = 0;
  std::int32_t DragWarn = 0;
  std::string LastDate;
  std::string LastTime;
  std::int32_t SetDate = 0;
  std::int32_t SetTime = 0;
};

// And the run counter, which is the start-up's own.
struct StoredSettings : WindowSettings {
  std::int32_t RunCount = 0;
};

// Each row names its member, so a row in the wrong place changes only the order of the store's
// lines, never which value goes where; a text key cannot be bound to a number.
struct TextSetting {
  const char* group;
  const char* key;
  std::string StoredSettings::*member;
};
struct IntSetting {
  const char* group;
  const char* key;
  std::int32_t StoredSettings::*member;
  std::int32_t fallback;
};
using Setting = std::variant<TextSetting, IntSetting>;

// In the order in which they are read and written. A missing text is empty.
inline constexpr std::array<Setting, 9> kSettings = {{
    TextSetting{"Common", "WindowPos", &StoredSettings::WindowPos},
    IntSetting{"Common", "Cool", &StoredSettings::RunCount, 1},
    IntSetting{"Common", "AlwaysTop", &StoredSettings::AlwaysTop, 0},
    IntSetting{"Common", "DragSet", &StoredSettings::DragSet, 0},
    IntSetting{"Common", "DragWarn", &StoredSettings::DragWarn, 1},
    TextSetting{"Settings", "LastDate", &StoredSettings::LastDate},
    TextSetting{"Settings", "LastTime", &StoredSettings::LastTime},
    IntSetting{"Settings", "SetDate", &StoredSettings::SetDate, 0},
    IntSetting{"Settings", "SetTime", &StoredSettings::SetTime, 0},
}};

// What a first run sees.
StoredSettings DefaultSettings();

StoredSettings ReadSettings(SettingsStore& store);
// All nine, also those that did not change, then one sync.
void WriteSettings(SettingsStore& store, const StoredSettings& settings);

// One run: reads the settings, lets the window work on them (it may also not be shown at all),
// then writes every one back with the run counter advanced.
void RunWithSettings(SettingsStore& store, const std::function<void(StoredSettings&)>& window);

}  // namespace tempalor
