// The interface registry stand-in: items by name without regard to case,
// their image sources, the device bookkeeping and what each pass draws.
#include "ui/still_frame_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_time.h"
#include "tests/support/test_support.h"

namespace {

using Names = std::vector<std::string>;

// Lookup compares whole names and ignores case, while the item keeps the spelling it was created
// with.
TEST(StillFrameRegistryTest, ItemsAreFoundAndDeletedWithoutRegardToCase) {
  StillFrameRegistry registry;
  StillFrameScriptDataItem* splash = registry.create("Sys_Splash", 1000000);
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->name, "Sys_Splash");
  EXPECT_EQ(splash->order, 1000000);
  EXPECT_EQ(registry.findByName("SYS_SPLASH"), splash);
  EXPECT_EQ(registry.findByName("sys_splas"), nullptr);

  // Creating an existing name replaces the item.
  StillFrameScriptDataItem* again = registry.create("sys_splash", 5);
  // The count stays at 1 because the second create took over the name; the test does not use the
  // pointer from the first create after this.
  EXPECT_EQ(registry.itemCount(), 1u);
  EXPECT_EQ(registry.findByName("Sys_Splash")->order, 5);

  registry.create("other", 1);
  registry.deleteByName("SYS_SPLASH");
  EXPECT_EQ(registry.findByName("sys_splash"), nullptr);
  // An unknown name and a null item are both accepted and change nothing, so callers need not look
  // an item up before deleting it.
  registry.deleteByName("not there");
  registry.deleteItem(registry.findByName("other"));
  registry.deleteItem(nullptr);
  EXPECT_EQ(registry.itemCount(), 0u);
  (void)again;
}

TEST(StillFrameRegistryTest, ASourceIsSetOnlyWhenItsImageCanBeShown) {
  StillFrameRegistry registry;
  StillFrameScriptDataItem& item = *registry.create("item", 0);
  EXPECT_FALSE(registry.setSource(item, ""));
  // With no check installed, a non-empty name is taken as it is. Once one is installed below, it
  // decides, and a refused name leaves the previous source in place.
  EXPECT_TRUE(registry.setSource(item, "splash_1"));
  EXPECT_EQ(item.source, "splash_1");

  registry.setSourceCheck([](const std::string& name) { return name == "known"; });
  EXPECT_FALSE(registry.setSource(item, "unknown"));
  EXPECT_EQ(item.source, "splash_1");
  EXPECT_TRUE(registry.setSource(item, "known"));
  EXPECT_EQ(item.source, "known");
}

TEST(StillFrameRegistryTest, AllocatingTwiceIsRefusedUntilTheDeviceResourcesGo) {
  LogCapture log;
  StillFrameRegistry registry;
  registry.create("a", 1);
  EXPECT_TRUE(registry.allocate());
  EXPECT_FALSE(registry.allocate());
  EXPECT_EQ(log.count("Can't allocate stillframe twice"), 1);
  EXPECT_TRUE(registry.allocateItems());
  // Releasing clears the allocated state, which is what lets the next allocate succeed.
  registry.releaseDeviceResources();
  EXPECT_FALSE(registry.allocated());
  EXPECT_TRUE(registry.allocate());
}

// The sign of the order picks the pass: -2 and -1 go to pass 1, 0 and above to pass 0. Within a
// pass the order ascends whatever the order of creation, so 0, 10, 1000000 gives panel, button,
// top.
TEST(StillFrameRegistryTest, PassOneDrawsTheLayersUnderThePassZeroItemsInOrder) {
  StillFrameRegistry registry;
  registry.create("top", 1000000);
  registry.create("bloom", -1);
  registry.create("button", 10);
  registry.create("depth", -2);
  registry.create("panel", 0);
  registry.render(1);
  registry.render(0);
  EXPECT_EQ(registry.lastDrawn(1), (Names{"depth", "bloom"}));
  EXPECT_EQ(registry.lastDrawn(0), (Names{"panel", "button", "top"}));
  EXPECT_EQ(registry.passesDrawn(), 2);

  registry.clearAll();
  registry.render(0);
  EXPECT_TRUE(registry.lastDrawn(0).empty());
  TimeFrame frame;
  EXPECT_TRUE(registry.update(frame));
  EXPECT_EQ(registry.updates(), 1);
}

}  // namespace
