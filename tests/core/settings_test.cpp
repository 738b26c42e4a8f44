// The nine settings against a store that records every call.
#include "core/settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <variant>
#include <vector>

namespace tempalor {
namespace {

using Value = std::variant<std::string, std::int32_t>;

// Stands in for the real store: reads are answered from an in-memory map, writes go back into it,
// and each call is logged in sequence. A test seeds values, passes the store to RunWithSettings,
// then compares the map for what was stored and the log for the order in which it happened.
class RecordingStore final : public SettingsStore {
 public:
  std::map<std::string, Value> values;  // "Group/Key"
  // Order matters here, because the first test compares the log element by element.
  std::vector<std::string> calls;       // "read Group/Key", "write Group/Key", "sync"

  // A missing key and a key that holds a number both give empty text. The read is logged in either
  // case, since Name runs before the lookup result is known.
  std::string ReadText(std::string_view group, std::string_view key) override {
    const auto it = values.find(Name(group, key, "read "));
    if (it == values.end()) return {};
    const auto* text = std::get_if<std::string>(&it->second);
    return text ? *text : std::string();
  }
  // The caller's fallback comes back both for a missing key and for one that holds text, so a test
  // can tell which default was asked for.
  std::int32_t ReadInt(std::string_view group, std::string_view key,
                       std::int32_t fallback) override {
    const auto it = values.find(Name(group, key, "read "));
    if (it == values.end()) return fallback;
    const auto* number = std::get_if<std::int32_t>(&it->second);
    return number ? *number : fallback;
  }
  void WriteText(std::string_view group, std::string_view key, std::string_view text) override {
    // The view is copied into an owned string, because the map outlives the caller's buffer. An
    // existing entry is replaced together with its type.
    values[Name(group, key, "write ")] = std::string(text);
  }
  void WriteInt(std::string_view group, std::string_view key, std::int32_t value) override {
    values[Name(group, key, "write ")] = value;
  }
  void Sync() override { calls.push_back("sync"); }

 private:
  // Builds the map key and logs the access in one step, so each read or write must call it exactly
  // once or the log gains or loses an entry. The verb carries its own trailing space: "read " and
  // "Common/Cool" give "read Common/Cool".
  std::string Name(std::string_view group, std::string_view key, const char* verb) {
    std::string name = std::string(group) + "/" + std::string(key);
    calls.push_back(verb + name);
    return name;
  }
};

// One sequence serves for the reads and for the writes, so moving an entry changes what the first
// test expects of both.
const char* const kOrder[] = {
    "Common/WindowPos",  "Common/Cool",      "Common/AlwaysTop",
    "Common/DragSet",    "Common/DragWarn",  "Settings/LastDate",
    "Settings/LastTime", "Settings/SetDate", "Settings/SetTime",
};

std::vector<std::string> Calls(const char* verb) {
  std::vector<std::string> calls;
  for (const char* key : kOrder) calls.push_back(std::string(verb) + key);
  return calls;
}

TEST(Settings, FirstRunReadsInOrderAndWritesAllNineWithTheirDefaults) {
  RecordingStore store;
  bool shown = false;
  RunWithSettings(store, [&](StoredSettings& s) {
    shown = true;
    EXPECT_EQ(s.WindowPos, "");
    EXPECT_EQ(s.LastDate, "");
    EXPECT_EQ(s.LastTime, "");
    EXPECT_EQ(s.AlwaysTop, 0);
    EXPECT_EQ(s.DragSet, 0);
    EXPECT_EQ(s.DragWarn, 1);
    EXPECT_EQ(s.SetDate, 0);
    EXPECT_EQ(s.SetTime, 0);
    // The window sees the count as it was read, 1 when the key is missing. The 2 expected in the
    // store below is that value advanced once.
    EXPECT_EQ(s.RunCount, 1);
  });
  EXPECT_TRUE(shown);
  std::vector<std::string> expected = Calls("read ");
  const auto writes = Calls("write ");
  // All nine reads come before the first write and the sync comes last, which makes 19 entries in
  // the log.
  expected.insert(expected.end(), writes.begin(), writes.end());
  expected.push_back("sync");
  EXPECT_EQ(store.calls, expected);
  // Comparing the whole map also catches extra keys and wrong types: an empty text and the number
  // 0 are different alternatives of Value.
  const std::map<std::string, Value> stored = {
      {"Common/WindowPos", std::string()},
      {"Common/Cool", 2},
      {"Common/AlwaysTop", 0},
      {"Common/DragSet", 0},
      {"Common/DragWarn", 1},
      {"Settings/LastDate", std::string()},
      {"Settings/LastTime", std::string()},
      {"Settings/SetDate", 0},
      {"Settings/SetTime", 0},
  };
  EXPECT_EQ(store.values, stored);
}

TEST(Settings, EachKeyReachesItsOwnValueAndComesBackFromIt) {
  // Every value differs from every other, so a key bound to the wrong member shows.
  RecordingStore store;
  store.values = {
      {"Common/WindowPos", std::string("10 20 30 40")},
      {"Common/Cool", 7},
      {"Common/AlwaysTop", 3},
      {"Common/DragSet", 4},
      {"Common/DragWarn", 5},
      {"Settings/LastDate", std::string("5,3,2003")},
      {"Settings/LastTime", std::string("7:05")},
      {"Settings/SetDate", 8},
      {"Settings/SetTime", 9},
  };
  RunWithSettings(store, [](StoredSettings& s) {
    EXPECT_EQ(s.WindowPos, "10 20 30 40");
    EXPECT_EQ(s.RunCount, 7);
    EXPECT_EQ(s.AlwaysTop, 3);
    EXPECT_EQ(s.DragSet, 4);
    EXPECT_EQ(s.DragWarn, 5);
    EXPECT_EQ(s.LastDate, "5,3,2003");
    EXPECT_EQ(s.LastTime, "7:05");
    EXPECT_EQ(s.SetDate, 8);
    EXPECT_EQ(s.SetTime, 9);
    s.WindowPos = "1 2 3 4";
    s.AlwaysTop = 13;
    s.DragSet = 14;
    s.DragWarn = 15;
    s.LastDate = "1.1.2001";
    // Clearing a text has to replace the stored "7:05" with an empty entry, not leave the old one
    // in place.
    s.LastTime = "";
    s.SetDate = 18;
    s.SetTime = 19;
    s.RunCount = 100;  // not the window's to change
  });
  // Cool is 7 + 1 = 8, from the count that was read. The callback's 100 would have given 101 or
  // 100 if it had counted.
  const std::map<std::string, Value> stored = {
      {"Common/WindowPos", std::string("1 2 3 4")},
      {"Common/Cool", 8},
      {"Common/AlwaysTop", 13},
      {"Common/DragSet", 14},
      {"Common/DragWarn", 15},
      {"Settings/LastDate", std::string("1.1.2001")},
      {"Settings/LastTime", std::string()},
      {"Settings/SetDate", 18},
      {"Settings/SetTime", 19},
  };
  EXPECT_EQ(store.values, stored);
}

TEST(Settings, RunCounterAdvancesAlsoWithoutAWindow) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // Each pair is the count read and the count written. The largest value wraps to the smallest, so
  // the counter has no value at which it stops.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {1, 2}, {-5, -4}, {kMax, kMin}, {kMin, kMin + 1}, {0, 1}};
  for (const auto& [read, written] : cases) {
    RecordingStore store;
    store.values = {{"Common/Cool", read}, {"Settings/LastDate", std::string("2.2.2002")}};
    // A window that cannot be shown: nothing runs between the read and the write.
    RunWithSettings(store, nullptr);
    EXPECT_EQ(store.values["Common/Cool"], Value(written)) << read;
    EXPECT_EQ(store.values["Settings/LastDate"], Value(std::string("2.2.2002"))) << read;
    // Only two keys were seeded, so the other seven must have been written with their defaults.
    EXPECT_EQ(store.values.size(), 9u) << read;
    EXPECT_EQ(store.calls.back(), "sync");
  }
}

}  // namespace
}  // namespace tempalor
