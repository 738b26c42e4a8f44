/*
 * Moves single values between the program's byte strings and the current user's registry. The
 * reads and writes each put a KeyChain on the stack, work on the handle its Section() gives, and
 * leave the closing to its destructor, whichever return is taken. Names and texts go in through
 * Widen, and texts come out through Narrow. No handle or value is kept between calls, so the calls
 * need no set order.
 */
#include "registry_settings_store.h"

#include <cstring>
#include <vector>

#include "win32/wide.h"
#include "win32/windows_api.h"

namespace tempalor::win32 {
namespace {

// Closes what it opened, in reverse.
class KeyChain {
 public:
  KeyChain(const std::wstring& maker, const std::wstring& application, std::string_view group) {
    const std::wstring wide_group = Widen(group);
    HKEY software = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ | KEY_WRITE, &software) !=
        ERROR_SUCCESS) {
      return;
    }
    // Stored as soon as it is open, so that the destructor closes it even when a later key fails.
    keys_.push_back(software);
    for (const std::wstring* name : {&maker, &application, &wide_group}) {
      HKEY next = nullptr;
      // Each name is created or opened under the key before it, so the order of the list is the
      // path.
      if (RegCreateKeyExW(keys_.back(), name->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_READ | KEY_WRITE, nullptr, &next, nullptr) != ERROR_SUCCESS) {
        return;
      }
      keys_.push_back(next);
    }
    open_ = true;
  }
  ~KeyChain() {
    for (auto it = keys_.rbegin(); it != keys_.rend(); ++it) RegCloseKey(*it);
  }
  KeyChain(const KeyChain&) = delete;
  KeyChain& operator=(const KeyChain&) = delete;

  // Null unless the whole chain opened, so a value never lands in a parent key. The handle is
  // valid only while the chain lives.
  HKEY Section() const { return open_ ? keys_.back() : nullptr; }

 private:
  std::vector<HKEY> keys_;
  bool open_ = false;
};

}  // namespace

RegistrySettingsStore::RegistrySettingsStore(std::string maker, std::string application)
    : maker_(Widen(maker)), application_(Widen(application)) {}

std::string RegistrySettingsStore::ReadText(std::string_view group, std::string_view key) {
  const KeyChain chain(maker_, application_, group);
  if (chain.Section() == nullptr) return {};
  const std::wstring name = Widen(key);
  DWORD type = 0;
  DWORD size = 0;
  // With no buffer this call gives just the type and the size in bytes. An expandable text is
  // accepted too, and comes back with its %NAME% parts unexpanded.
  if (RegQueryValueExW(chain.Section(), name.c_str(), nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return {};
  }
  // Room for a NUL the stored data may lack.
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
  // Capacity going in, stored bytes coming out: 6 stored bytes give 4 units, so 8 bytes of room. A
  // value that has outgrown this since the first call fails and reads as empty.
  DWORD got = static_cast<DWORD>(data.size() * sizeof(wchar_t));
  if (RegQueryValueExW(chain.Section(), name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(data.data()), &got) != ERROR_SUCCESS) {
    return {};
  }
  // The text ends at its first NUL.
  return Narrow(std::wstring_view(data.data()).substr(0, got / sizeof(wchar_t)));
}

std::int32_t RegistrySettingsStore::ReadInt(std::string_view group, std::string_view key,
                                            std::int32_t fallback) {
  const KeyChain chain(maker_, application_, group);
  if (chain.Section() == nullptr) return fallback;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  // Data longer than four bytes does not fit and fails; a text is no number.
  if (RegQueryValueExW(chain.Section(), Widen(key).c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value) {
    return fallback;
  }
  std::int32_t out;
  // Keeps the bit pattern, so a stored 0xFFFFFFFF reads as -1; WriteInt does the reverse.
  std::memcpy(&out, &value, sizeof out);
  return out;
}

void RegistrySettingsStore::WriteText(std::string_view group, std::string_view key,
                                      std::string_view text) {
  const KeyChain chain(maker_, application_, group);
  if (chain.Section() == nullptr) return;
  const std::wstring data = Widen(text);
  // The size is in bytes and counts the closing NUL: "abc" is stored as 8 bytes. A failed write is
  // not reported to the caller.
  RegSetValueExW(chain.Section(), Widen(key).c_str(), 0, REG_SZ,
                 reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

void RegistrySettingsStore::WriteInt(std::string_view group, std::string_view key,
                                     std::int32_t value) {
  const KeyChain chain(maker_, application_, group);
  if (chain.Section() == nullptr) return;
  DWORD data;
  std::memcpy(&data, &value, sizeof data);
  RegSetValueExW(chain.Section(), Widen(key).c_str(), 0, REG_DWORD,
                 reinterpret_cast<const BYTE*>(&data), sizeof data);
}

}  // namespace tempalor::win32
