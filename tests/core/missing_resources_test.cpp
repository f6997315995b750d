// The resources a run did not find: counted once by name, the first kept,
// the names held only up to a bound, from several threads at once.
#include "core/missing_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class MissingResourcesTest : public ::testing::Test {
 protected:
  MissingResourcesTest() { clearMissingResources(); }
  ~MissingResourcesTest() override { clearMissingResources(); }
};

}  // namespace

TEST_F(MissingResourcesTest, EachNameCountsOnceAndTheFirstIsKept) {
  EXPECT_EQ(0u, missingResources().count);
  EXPECT_EQ("", missingResources().first);
  for (const char* name : {"crate.mh4", "sky_main", "crate.mh4", "sky_main", "pond.mh4"}) {
    noteMissingResource(name);
  }
  const MissingResources missing = missingResources();
  EXPECT_EQ(3u, missing.count);
  EXPECT_FALSE(missing.atLeast);
  EXPECT_EQ("crate.mh4", missing.first);
  clearMissingResources();
  EXPECT_EQ(0u, missingResources().count);
  noteMissingResource("screen.sprite");
  EXPECT_EQ("screen.sprite", missingResources().first);
}

TEST_F(MissingResourcesTest, PastTheBoundTheCountSaysAtLeast) {
  // A texture asked for every frame counts once however often it misses.
  for (int frame = 0; frame < 3; ++frame) {
    for (int i = 0; i < 5000; ++i) noteMissingResource("texture_" + std::to_string(i));
  }
  const MissingResources missing = missingResources();
  EXPECT_EQ(4096u, missing.count);
  EXPECT_TRUE(missing.atLeast);
  EXPECT_EQ("texture_0", missing.first);
}

TEST_F(MissingResourcesTest, ThreadsNoteTogether) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) noteMissingResource("n" + std::to_string((i + t * 50) % 300));
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(300u, missingResources().count);
}

TEST_F(MissingResourcesTest, ADamagedResourceIsCountedByItsFileAndNeverAsMissing) {
  noteMissingResource("crate.mh4");
  // Told "not found" before the damage was known, then noted as damaged.
  noteMissingResource("sample_card");
  EXPECT_TRUE(noteDamagedResource("sample_card", "sample_card.dds"));
  EXPECT_FALSE(noteDamagedResource("sample_card", "sample_card.dds"));
  // Asked for again after the damage was known.
  noteMissingResource("sample_card");
  noteMissingResource("sample_card.dds");
  EXPECT_TRUE(noteDamagedResource("menu", "menu.sf"));
  const MissingResources missing = missingResources();
  EXPECT_EQ(1u, missing.count);
  EXPECT_EQ("crate.mh4", missing.first);
  const MissingResources damaged = damagedResources();
  EXPECT_EQ(2u, damaged.count);
  EXPECT_FALSE(damaged.atLeast);
  EXPECT_EQ("sample_card.dds", damaged.first);
  EXPECT_TRUE(isDamagedResource("sample_card"));
  EXPECT_TRUE(isDamagedResource("menu.sf"));
  EXPECT_FALSE(isDamagedResource("crate.mh4"));
  clearMissingResources();
  EXPECT_EQ(0u, damagedResources().count);
  EXPECT_FALSE(isDamagedResource("sample_card"));
}
