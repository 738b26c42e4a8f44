// Every text entry point against a large, seeded set of random and mutated texts: the same
// properties the fuzz targets check, but the same texts on every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/entry_properties.h"

namespace tempalor {
namespace {

using namespace testing;

// splitmix64: the same sequence with every standard library, unlike the std distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : Next() % n; }
  std::int32_t Int32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(Next())); }

 private:
  std::uint64_t state_;
};

// Texts people type, texts the program stores, and the corners of both.
const std::vector<std::string> kSeeds = {
    "",
    "abc",
    "1.2.3",
    "31.02.2003",
    "1.1.-5",
    "-5",
    "1.1.2040",
    "2040",
    "7:5",
    "25:61:61",
    "12,30",
    "12,30,45",
    "12:30,45",
    "0.0.0",
    "32.13.99",
    "5,3,03",
    "1 .2.2003",
    "1. 2. 2003",
    "05.03.2003 abc",
    "1.1.39",
    "1.1.100",
    "05.03.2003",
    "07:05:00",
    "100 50 580 330",
    "-1200 40 -720 320",
    "100 50",
    "1-2-3-4",
    "0",
    "1",
    "-1",
    " 42 ",
    "+7",
    "2147483647",
    "-2147483648",
    "2147483648",
    "0x10",
    "1.5",
    "@Variant(\\0)",
    "true",
    "08.09.0008",
};

// Pieces that break scanners: signs, blanks, separators, huge numbers, bytes beyond ASCII, NUL.
const std::vector<std::string> kPieces = {
    "+",
    "-",
    "+-",
    " ",
    "\t",
    "\n",
    "\v",
    "\r",
    ".",
    ",",
    ":",
    "0",
    "00",
    "9",
    "99",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "4294967296",
    "99999999999999999999",
    "000000000000000000001",
    "\xC3\xA4",
    "\xFF",
    "\x80",
    "\xC3",
    std::string(1, '\0'),
    "%s",
    "%n",
    "1e5",
    "\xEF\xBB\xBF",
    "\xE2\x80\x89",
};

std::string RandomText(Random& random) {
  std::string text;
  const std::size_t length = random.Below(24);
  for (std::size_t i = 0; i < length; ++i) {
    if (random.Below(3) == 0) {
      text += kPieces[random.Below(kPieces.size())];
    } else {
      text += static_cast<char>(random.Below(256));
    }
  }
  return text;
}

std::string Mutate(std::string text, Random& random) {
  const std::size_t steps = 1 + random.Below(4);
  for (std::size_t s = 0; s < steps; ++s) {
    const std::size_t at = random.Below(text.size() + 1);
    switch (random.Below(7)) {
      case 0:  // insert a piece
        text.insert(at, kPieces[random.Below(kPieces.size())]);
        break;
      case 1:  // replace a byte with any byte
        if (!text.empty()) text[random.Below(text.size())] = static_cast<char>(random.Below(256));
        break;
      case 2:  // delete a stretch
        text.erase(at, random.Below(4));
        break;
      case 3:  // cut the text short
        text.resize(at);
        break;
      case 4:  // repeat a stretch, as a key held down does
        text.insert(at, text.substr(at, 1 + random.Below(3)));
        break;
      case 5:  // join another seed
        text += kSeeds[random.Below(kSeeds.size())];
        break;
      case 6:  // a digit grows into a huge number
        if (const auto digit = text.find_first_of("0123456789", at); digit != std::string::npos) {
          text.insert(digit, std::string(5 + random.Below(20), '9'));
        }
        break;
    }
  }
  return text;
}

// Seeds as they are, then random texts and mutated seeds in turn.
std::vector<std::string> Texts(std::uint64_t seed, std::size_t count) {
  Random random(seed);
  std::vector<std::string> texts = kSeeds;
  while (texts.size() < count) {
    texts.push_back(random.Below(3) == 0 ? RandomText(random)
                                         : Mutate(kSeeds[random.Below(kSeeds.size())], random));
  }
  return texts;
}

constexpr std::size_t kTextCount = 20000;

// Reports at most a few failures, so that one broken property does not drown the log.
class Failures {
 public:
  void Add(const std::string& failure) {
    if (failure.empty()) return;
    if (++count_ <= 5) ADD_FAILURE() << failure;
  }
  ~Failures() { EXPECT_EQ(count_, 0) << "texts that broke a property"; }

 private:
  int count_ = 0;
};

TEST(EntryProperties, DateTexts) {
  Failures failures;
  for (const std::string& text : Texts(1, kTextCount)) failures.Add(CheckDateText(text));
}

TEST(EntryProperties, TimeTexts) {
  Failures failures;
  for (const std::string& text : Texts(2, kTextCount)) failures.Add(CheckTimeText(text));
}

TEST(EntryProperties, StoredWindowPositions) {
  Failures failures;
  for (const std::string& text : Texts(3, kTextCount)) failures.Add(CheckWindowPosText(text));
}

TEST(EntryProperties, StoredIntegers) {
  Failures failures;
  Random random(4);
  for (const std::string& text : Texts(5, kTextCount)) {
    // A small fallback now and then, so that it can coincide with a value the text spells.
    failures.Add(CheckStoredIntText(text, random.Below(2) ? 1 : random.Int32()));
  }
}

TEST(EntryProperties, FormattedValuesReadBack) {
  Failures failures;
  Random random(6);
  const std::int32_t corners[] = {INT32_MIN, INT32_MIN + 1, -2000, -1,   0,    1,    39,       40,
                                  99,        100,           1979,  1980, 2037, 2038, INT32_MAX};
  const auto pick = [&] {
    return random.Below(4) == 0 ? corners[random.Below(std::size(corners))] : random.Int32();
  };
  for (std::size_t i = 0; i < kTextCount; ++i) {
    failures.Add(CheckDateRoundTrip({pick(), pick(), pick()}));
    failures.Add(CheckTimeRoundTrip({pick(), pick(), pick()}));
    failures.Add(CheckWindowPosRoundTrip({pick(), pick(), pick(), pick()}));
    failures.Add(CheckStoredIntRoundTrip(pick(), 1));
  }
  // Every triple inside the bounds comes back as itself.
  for (std::int32_t year = 1980; year <= 2037; ++year) {
    for (std::int32_t month = 1; month <= 12; ++month) {
      for (std::int32_t day = 1; day <= 31; ++day) {
        failures.Add(CheckDateRoundTrip({year, month, day}));
      }
    }
  }
  for (std::int32_t hour = 0; hour <= 23; ++hour) {
    for (std::int32_t minute = 0; minute <= 59; ++minute) {
      for (std::int32_t second = 0; second <= 59; ++second) {
        failures.Add(CheckTimeRoundTrip({hour, minute, second}));
      }
    }
  }
}

}  // namespace
}  // namespace tempalor
