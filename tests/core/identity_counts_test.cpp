// The parallel run's count of files in flight, against a plain map: every file counted is found
// with its count through any mix of additions and releases, a table grown many times over, and
// files whose homes collide.
#include "core/identity_counts.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace tempalor {
namespace {

TEST(IdentityCounts, AgreesWithAMapThroughAddsAndReleases) {
  // Few devices and inodes close together, as one folder's files are; a small range of them so
  // that the same files come back while others are counted. The numbers one after another, or
  // every 16th, 17th or 2^20th, as file systems that number in blocks may give them.
  std::mt19937_64 random(20030305);
  for (const std::uint64_t stride : {1ull, 16ull, 17ull, 1ull << 20}) {
    for (const std::uint64_t files : {7ull, 300ull, 5000ull}) {
      SCOPED_TRACE(std::to_string(files) + " files, every " + std::to_string(stride) + "th number");
      IdentityCounts counts;
      std::map<IdentityCounts::Identity, int> model;
      for (int step = 0; step < 200000; ++step) {
        const IdentityCounts::Identity id{random() % 3, 1000 + random() % files * stride};
        // More adds than releases at first, so that the table grows; then as many of each.
        if (random() % 100 < (step < 50000 ? 70u : 50u)) {
          ASSERT_EQ(counts.Add(id), model[id]++);
        } else {
          counts.Release(id);
          const auto it = model.find(id);
          if (it != model.end() && --it->second == 0) model.erase(it);
        }
        if (step % 997 == 0) {
          ASSERT_EQ(counts.size(), model.size());
          for (const auto& [known, count] : model) ASSERT_EQ(counts.Count(known), count);
        }
      }
      // Released down to nothing, nothing is left.
      for (const auto& [id, count] : model) {
        for (int i = 0; i < count; ++i) counts.Release(id);
      }
      EXPECT_EQ(counts.size(), 0u);
      EXPECT_EQ(counts.Count({0, 1000}), 0);
    }
  }
}

TEST(IdentityCounts, ReleasingAFileNotCountedChangesNothing) {
  IdentityCounts counts;
  counts.Release({1, 2});
  EXPECT_EQ(counts.Add({1, 2}), 0);
  counts.Release({1, 3});
  EXPECT_EQ(counts.Count({1, 2}), 1);
  EXPECT_EQ(counts.Add({1, 2}), 1);
  EXPECT_EQ(counts.size(), 1u);
}

}  // namespace
}  // namespace tempalor
