#include "settings.h"

#include <type_traits>

#include "core/stored_values.h"

namespace tempalor {

StoredSettings DefaultSettings() {
  StoredSettings settings;
  for (const Setting& row : kSettings) {
    if (const auto* integer = std::get_if<IntSetting>(&row)) {
      settings.*integer->member = integer->fallback;
    }
  }
  return settings;
}

StoredSettings ReadSettings(SettingsStore& store) {
  StoredSettings settings;
  for (const Setting& row : kSettings) {
    std::visit(
        [&](const auto& s) {
          if constexpr (std::is_same_v<std::decay_t<decltype(s)>, TextSetting>) {
            settings.*s.member = store.ReadText(s.group, s.key);
          } else {
            settings.*s.member = store.ReadInt(s.group, s.key, s.fallback);
          }
        },
        row);
  }
  return settings;
}

void WriteSettings(SettingsStore& store, const StoredSettings& settings) {
  for (const Setting& row : kSettings) {
    std::visit(
        [&](const auto& s) {
          if constexpr (std::is_same_v<std::decay_t<decltype(s)>, TextSetting>) {
            store.WriteText(s.group, s.key, settings.*s.member);
          } else {
            store.WriteInt(s.group, s.key, settings.*s.member);
          }
        },
        row);
  }
  store.Sync();
}

void RunWithSettings(SettingsStore& store, const std::function<void(StoredSettings&)>& window) {
  StoredSettings settings = ReadSettings(store);
  const std::int32_t run_count = settings.RunCount;
  if (window) window(settings);
  // The counter is the start-up's own: the window cannot move it.
  settings.RunCount = NextRunCount(run_count);
  WriteSettings(store, settings);
}

}  // namespace tempalor
