// The settings in the registry: HKEY_CURRENT_USER\Software\<maker>\<application>\<group>, integers
// as REG_DWORD and texts as REG_SZ.
#pragma once

#include <string>

#include "core/settings_store.h"

namespace tempalor::win32 {

class RegistrySettingsStore final : public SettingsStore {
 public:
  RegistrySettingsStore(std::string maker, std::string application);

  // Each call opens (and so makes) the chain of keys afresh, does its one read or write and
  // closes them again; a key that cannot be reached gives the defaults and drops the writes.
  std::string ReadText(std::string_view group, std::string_view key) override;
  std::int32_t ReadInt(std::string_view group, std::string_view key,
                       std::int32_t fallback) override;
  void WriteText(std::string_view group, std::string_view key, std::string_view text) override;
  void WriteInt(std::string_view group, std::string_view key, std::int32_t value) override;
  void Sync() override {}

 private:
  std::wstring maker_;
  std::wstring application_;
};

}  // namespace tempalor::win32
