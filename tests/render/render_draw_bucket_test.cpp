// Draw buckets: the sort-distance steps with their saturation, the filing
// rule on key and distance, and the helpers that empty, free and forget.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/render_draw_bucket.h"
#include "render/render_object_link.h"

namespace {

// Exactly representable offsets just under and just over one step.
constexpr float kUnderOneStep = 0.00006103515625f;  // 2^-14, 0.61 steps
constexpr float kOverOneStep = 0.0001220703125f;    // 2^-13, 1.22 steps

// One step is 0.0001, so 0.5 - 0.25 is 2500 steps and 0.61 of a step counts as 0 in both
// directions. 214748 gives 2147480000, just inside the int range, while 214749 would give
// 2147490000 and is held at INT32_MAX. 3e38 - -3e38 overflows to infinity and saturates too; a NaN
// difference, such as infinity minus infinity, gives 0.
TEST(SortDistanceSteps, TruncatesTowardsZeroAndSaturates) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float probed, wanted;
    int32_t steps;
  } cases[] = {
      {1.0f, 1.0f, 0},
      {0.25f + kUnderOneStep, 0.25f, 0},
      {0.25f, 0.25f + kUnderOneStep, 0},
      {0.25f + kOverOneStep, 0.25f, 1},
      {0.25f, 0.25f + kOverOneStep, -1},
      {0.5f, 0.25f, 2500},
      {214748.0f, 0.0f, 2147480000},
      {-214748.0f, 0.0f, -2147480000},
      // Past the int range: saturated, never wrapped to the other sign.
      {214749.0f, 0.0f, INT32_MAX},
      {0.0f, 214749.0f, INT32_MIN},
      {300000.0f, -300000.0f, INT32_MAX},
      {3e38f, -3e38f, INT32_MAX},
      {-inf, 0.0f, INT32_MIN},
      {std::nanf(""), 1.0f, 0},
      {inf, inf, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.probed) + " - " + std::to_string(c.wanted));
    EXPECT_EQ(sortDistanceSteps(c.probed, c.wanted), c.steps);
  }
}

// Reads only the first `count` entries, since the block can have spare slots behind them.
std::vector<int32_t> instancesOf(const RenderDrawBucket& bucket) {
  std::vector<int32_t> got;
  for (int32_t i = 0; i < bucket.count; ++i) got.push_back(bucket.entries[i].instance);
  return got;
}

// Entries are kept by rising distance. Filing 0 after 300000 is -3000000000 steps; wrapped to 32
// bits that would be 1294967296 and sort the near entry last, so the saturation is what keeps the
// order. In the last case entry 1 is 0.61 steps from entry 0, counts as equal and goes before it;
// entry 2 is 1.22 steps from entry 0 and stays behind it.
TEST(FileDrawEntry, FarApartDistancesKeepTheirOrder) {
  // Each entry's instance is its filing position; one bucket (key 3).
  struct Case {
    const char* name;
    std::vector<float> distances;
    std::vector<int32_t> order;
  } cases[] = {
      {"near after far", {300000.0f, 0.0f}, {1, 0}},
      {"far after near", {0.0f, 300000.0f}, {0, 1}},
      {"between two far ones", {-300000.0f, 300000.0f, 0.0f}, {0, 2, 1}},
      {"below two", {0.0f, 300000.0f, -300000.0f}, {2, 0, 1}},
      {"at the int edge", {214748.0f, -214748.0f, 0.0f, 214748.1f}, {1, 2, 0, 3}},
      {"within a step the later goes first",
       {0.25f, 0.25f + kUnderOneStep, 0.25f + kOverOneStep},
       {1, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderDrawRow row;
    for (size_t i = 0; i < c.distances.size(); ++i) {
      const RenderDrawEntry entry{nullptr, int32_t(i), {0, 0, 0}, c.distances[i], 0.0f};
      ASSERT_TRUE(fileDrawEntry(row, 3, entry));
    }
    ASSERT_EQ(row.count(), 1);
    EXPECT_EQ(instancesOf(row[0]), c.order);
    freeDrawBuckets(row);
  }
}

// The distances rise with i, so entry 4 sits in the last used slot, and its fields show that
// growing the block loses nothing.
TEST(FileDrawEntry, GrowsByDoublingAndKeepsEveryWord) {
  RenderDrawRow row;
  RenderObjectLink link;
  RenderObjectLink* const owner = &link;
  std::vector<int32_t> capacities;
  for (int32_t i = 0; i < 5; ++i) {
    const RenderDrawEntry entry{owner, -i, {i, i + 1, i + 2}, float(i), 0.5f * float(i)};
    ASSERT_TRUE(fileDrawEntry(row, 9, entry));
    capacities.push_back(row[0].capacity);
  }
  // Full blocks double: the second, third and fifth entries find 1, 2 and 4 slots taken.
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
  const RenderDrawEntry& last = row[0].entries[4];
  EXPECT_EQ(last.link, owner);
  EXPECT_EQ(last.instance, -4);
  EXPECT_EQ(last.values[0], 4);
  EXPECT_EQ(last.values[1], 5);
  EXPECT_EQ(last.values[2], 6);
  EXPECT_EQ(last.sortDistance, 4.0f);
  EXPECT_EQ(last.extra, 2.0f);
  // The slots past the count are zero-filled.
  for (int32_t i = row[0].count; i < row[0].capacity; ++i) {
    EXPECT_EQ(row[0].entries[i].link, nullptr);
    EXPECT_EQ(row[0].entries[i].instance, 0);
  }

  // Emptied, the bucket keeps its key and block, and refills without growing.
  const RenderDrawEntry* block = row[0].entries;
  emptyDrawBuckets(row);
  ASSERT_EQ(row.count(), 1);
  EXPECT_EQ(row[0].count, 0);
  EXPECT_EQ(row[0].key, 9);
  for (int32_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(fileDrawEntry(row, 9, RenderDrawEntry{owner, i, {0, 0, 0}, 1.0f, 0.0f}));
  }
  // The same address proves that the five new entries reused the old block of 8 slots.
  EXPECT_EQ(row[0].entries, block);
  EXPECT_EQ(row[0].capacity, 8);
  // Unlike emptying, which keeps the buckets for the next filing, freeing takes them out of the
  // row.
  freeDrawBuckets(row);
  EXPECT_EQ(row.count(), 0);
}

// Forgetting nulls the link and leaves the entry in its slot, so counts and order do not change
// and a reader of the bucket can meet null links. The distances put linkA first under key 1 and
// second under key 2, so a match in either position is covered.
TEST(FileDrawEntry, ForgettingALinkClearsOnlyItsEntries) {
  RenderDrawRow row;
  RenderObjectLink a, b;
  RenderObjectLink* const linkA = &a;
  RenderObjectLink* const linkB = &b;
  const struct {
    RenderObjectLink* link;
    int32_t key;
    float distance;
  } filings[] = {{linkA, 1, 1.0f}, {linkB, 1, 2.0f}, {linkA, 2, 1.0f}, {linkB, 2, 0.5f}};
  for (const auto& f : filings) {
    ASSERT_TRUE(fileDrawEntry(row, f.key, RenderDrawEntry{f.link, 0, {0, 0, 0}, f.distance, 0}));
  }
  forgetDrawEntriesOf(row, linkA);
  ASSERT_EQ(row.count(), 2);
  EXPECT_EQ(row[0].entries[0].link, nullptr);
  EXPECT_EQ(row[0].entries[1].link, linkB);
  EXPECT_EQ(row[1].entries[0].link, linkB);
  EXPECT_EQ(row[1].entries[1].link, nullptr);
  freeDrawBuckets(row);
}

}  // namespace
