/*
 * Moves the settings between a StoredSettings and a store by walking the one table kSettings, so
 * that reading and writing cannot disagree on keys or order. A check at compile time keeps
 * clashing rows out of that table. RunWithSettings ties the steps together: read, hand over to the
 * window, advance the counter, write back.
 */
#include "settings.h"

#include <string_view>
#include <type_traits>

#include "core/stored_values.h"

namespace tempalor {
namespace {

template <typename Row>
constexpr bool SameMember(const Setting& a, const Setting& b) {
  // Without pointers: a sanitizer's checks on them are no constant expression.
  return std::holds_alternative<Row>(a) && std::holds_alternative<Row>(b) &&
         std::get<Row>(a).member == std::get<Row>(b).member;
}

constexpr std::string_view GroupOf(const Setting& s) {
  return std::visit([](const auto& row) { return std::string_view(row.group); }, s);
}
constexpr std::string_view KeyOf(const Setting& s) {
  return std::visit([](const auto& row) { return std::string_view(row.key); }, s);
}

// Two rows with one member, or with one key, would lose a value.
constexpr bool RowsAreDistinct() {
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    // Starting at i + 1 compares each pair once and never a row with itself, which would always
    // clash.
    for (std::size_t j = i + 1; j < kSettings.size(); ++j) {
      const Setting& a = kSettings[i];
      const Setting& b = kSettings[j];
      if (SameMember<TextSetting>(a, b) || SameMember<IntSetting>(a, b)) return false;
      if (GroupOf(a) == GroupOf(b) && KeyOf(a) == KeyOf(b)) return false;
    }
  }
  return true;
}
static_assert(RowsAreDistinct());

}  // namespace

StoredSettings DefaultSettings() {
  StoredSettings settings;
  for (const Setting& row : kSettings) {
    // Text rows carry no fallback and stay empty; RunCount becomes 1 here, although the struct's
    // own initialiser is 0.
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
          // The lambda is compiled once per row type, and if constexpr drops the branch that does
          // not fit: a TextSetting has no fallback to pass.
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
  // Taken before the window gets its mutable reference: with 5 stored, 6 is written even if the
  // window sets RunCount to 0.
  const std::int32_t run_count = settings.RunCount;
  // Calling an empty function would throw, so it is skipped, and the counter still advances.
  if (window) window(settings);
  // The counter is the start-up's own: the window cannot move it.
  settings.RunCount = NextRunCount(run_count);
  WriteSettings(store, settings);
}

}  // namespace tempalor
