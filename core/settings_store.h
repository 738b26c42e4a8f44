// Where the settings persist: groups of named integers and texts, per user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tempalor {

// A store that cannot be read gives the defaults; writes that cannot be made are dropped.
// Nothing is reported: the program runs the same either way.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // The stored text, or an empty one when there is none.
  virtual std::string ReadText(std::string_view group, std::string_view key) = 0;
  // The stored 32-bit value, or the fallback when there is none or it is not one.
  virtual std::int32_t ReadInt(std::string_view group, std::string_view key,
                               std::int32_t fallback) = 0;
  // An empty text is stored as an empty value, not removed.
  virtual void WriteText(std::string_view group, std::string_view key, std::string_view text) = 0;
  virtual void WriteInt(std::string_view group, std::string_view key, std::int32_t value) = 0;
  // Hands the writes to the store; the result is not looked at.
  virtual void Sync() = 0;
};

}  // namespace tempalor
