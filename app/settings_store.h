// The nine stored settings: where they live, their order, kinds and defaults.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class QSettings;

namespace tempalor::app {

enum class SettingKind { Text, Integer };

struct Setting {
  const char* section;
  const char* key;
  SettingKind kind;
  std::int32_t fallback;  // for integers; a missing text is always empty
};

// In the order in which they are read and written.
inline constexpr std::array<Setting, 9> kSettings = {{
    {"Common", "WindowPos", SettingKind::Text, 0},
    {"Common", "Cool", SettingKind::Integer, 1},
    {"Common", "AlwaysTop", SettingKind::Integer, 0},
    {"Common", "DragSet", SettingKind::Integer, 0},
    {"Common", "DragWarn", SettingKind::Integer, 1},
    {"Settings", "LastDate", SettingKind::Text, 0},
    {"Settings", "LastTime", SettingKind::Text, 0},
    {"Settings", "SetDate", SettingKind::Integer, 0},
    {"Settings", "SetTime", SettingKind::Integer, 0},
}};

// The per-user store of one application name, maker "morvane". A store that cannot be read
// gives the defaults; writes that cannot be made are dropped. Nothing is reported.
class SettingsStore {
 public:
  explicit SettingsStore(const QString& application_name);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  QString ReadText(const Setting& setting) const;
  std::int32_t ReadInt(const Setting& setting) const;
  void WriteText(const Setting& setting, const QString& text);
  void WriteInt(const Setting& setting, std::int32_t value);

  // Hands the writes to the store; the result is not looked at.
  void Sync();

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace tempalor::app
