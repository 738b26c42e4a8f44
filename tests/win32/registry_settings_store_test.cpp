// The registry store on its own, under a key of the test's own.
#include "win32/registry_settings_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "win32/windows_api.h"

namespace tempalor::win32 {
namespace {

// Spells out the path of the two names handed to `store` below. Put and Get go to the registry
// directly, so if the two differ they look beside the store's values.
constexpr wchar_t kApplicationKey[] = L"Software\\morvane\\tempalor-store-test";

class RegistrySettingsStoreTest : public ::testing::Test {
 protected:
  // Cleared before each test as well, since an aborted run skips TearDown. The result is ignored
  // because the key is normally missing.
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kApplicationKey); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kApplicationKey); }

  // Plants a value past the store, with any type and a size in bytes, so a test can set up data
  // that WriteInt and WriteText would not produce.
  static void Put(const wchar_t* key, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(
        RegSetKeyValueW(HKEY_CURRENT_USER, (std::wstring(kApplicationKey) + L"\\Common").c_str(),
                        key, type, data, size),
        ERROR_SUCCESS);
  }
  static bool Get(const wchar_t* key, DWORD& type, std::wstring& bytes) {
    BYTE data[256] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, (std::wstring(kApplicationKey) + L"\\Common").c_str(), key,
                     RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size) != ERROR_SUCCESS) {
      return false;
    }
    // The size is in bytes and counts a stored NUL: an empty text of 2 bytes becomes one L'\0',
    // not an empty string.
    bytes.assign(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
    return true;
  }

  // Built with the fixture, so before SetUp deletes the tree.
  RegistrySettingsStore store{"morvane", "tempalor-store-test"};
};

TEST_F(RegistrySettingsStoreTest, ValuesGoInAsDwordsAndTextsAndComeBackAsTheyWere) {
  const std::int32_t numbers[] = {0, 1, -1, INT32_MAX, INT32_MIN};
  for (const std::int32_t n : numbers) {
    // The fallback 99 is none of the numbers, so a failed read cannot pass for a stored value.
    store.WriteInt("Common", "Cool", n);
    EXPECT_EQ(store.ReadInt("Common", "Cool", 99), n);
  }
  DWORD type = 0;
  std::wstring bytes;
  ASSERT_TRUE(Get(L"Cool", type, bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));

  // The empty text must stay last: the raw check after the loop looks at what the final write
  // left.
  const std::string texts[] = {"100 50 580 330", "Grüße, 日本", ""};
  for (const std::string& text : texts) {
    store.WriteText("Common", "WindowPos", text);
    EXPECT_EQ(store.ReadText("Common", "WindowPos"), text);
  }
  // An empty text is an empty value, not a missing one: the text and its NUL.
  ASSERT_TRUE(Get(L"WindowPos", type, bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(bytes, std::wstring(1, L'\0'));
}

TEST_F(RegistrySettingsStoreTest, WhatIsNoFourByteNumberReadsAsTheFallback) {
  // 5 would fit in four bytes; the eight-byte type alone makes it the fallback.
  const std::uint64_t wide = 5;
  Put(L"Long", REG_QWORD, &wide, sizeof wide);
  const BYTE two[2] = {1, 0};
  Put(L"Short", REG_BINARY, two, sizeof two);
  const wchar_t text[] = L"5";
  Put(L"Text", REG_SZ, text, sizeof text);
  for (const char* key : {"Long", "Short", "Text", "Missing"}) {
    EXPECT_EQ(store.ReadInt("Common", key, -7), -7) << key;
  }
}

TEST_F(RegistrySettingsStoreTest, TextsEndAtTheirFirstNulAndNeedNoneAtTheEnd) {
  // sizeof covers both parts and the closing NUL, 13 characters, so "hinten" really is stored
  // behind the first NUL.
  const wchar_t two_parts[] = L"vorne\0hinten";
  Put(L"Parts", REG_SZ, two_parts, sizeof two_parts);
  const wchar_t unended[] = {L'o', L'f', L'f', L'e', L'n'};
  Put(L"Open", REG_SZ, unended, sizeof unended);
  const DWORD number = 3;
  Put(L"Number", REG_DWORD, &number, sizeof number);
  EXPECT_EQ(store.ReadText("Common", "Parts"), "vorne");
  EXPECT_EQ(store.ReadText("Common", "Open"), "offen");
  EXPECT_EQ(store.ReadText("Common", "Number"), "");
  EXPECT_EQ(store.ReadText("Common", "Missing"), "");
}

TEST_F(RegistrySettingsStoreTest, AReadMakesTheKeysButNoValue) {
  // SetUp removed the tree, so the Settings key opened below comes from this read.
  EXPECT_EQ(store.ReadInt("Settings", "SetDate", 0), 0);
  HKEY key = nullptr;
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kApplicationKey) + L"\\Settings").c_str(), 0,
                    KEY_READ, &key),
      ERROR_SUCCESS);
  // Starts off zero so that a failed query cannot look like an empty key.
  DWORD values = 99;
  EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 0u);
  RegCloseKey(key);
}

}  // namespace
}  // namespace tempalor::win32
