// The application connects the animation core to the game core's loading
// road (allocation after a scene load, release of the unused animations)
// and to the render core's device loss, which unloads the animations but
// keeps them in memory.
#include <gtest/gtest.h>

#include <memory>

#include "animation/animation_data_managers.h"
#include "app/application.h"
#include "core/field_io.h"
#include "core/memory_stream.h"
#include "platform/clock.h"
#include "render/device_loss_services.h"
#include "render/render_core.h"
#include "render/resource_referrers.h"
#include "tests/render/resource_fixture.h"
#include "tests/support/test_support.h"
#include "world/game_core_services.h"

namespace {

// An animation of `frames` frames without tracks, ready to be read.
void writeAnimation(MemoryStream& s, int32_t frames) {
  FieldWriter w(s);
  w.i32(frames).i32(0);
  for (int list = 0; list < 6; ++list) w.i32(0);
  s.seekTo(0);
}

class AnimationConnectionsTest : public ::testing::Test {
 protected:
  AnimationConnectionsTest() { platform::test::installFakeClock(50.0); }
  ~AnimationConnectionsTest() override { platform::test::removeFakeClock(); }

  // An item of the application's animation core read from memory (no file
  // behind it) and allocated.
  AnimationResource& allocatedItem(const char* name) {
    AnimationResource* item = app->animation->animations->findOrCreate(name);
    EXPECT_NE(nullptr, item);
    item->holder.flags = 0;  // no file database: the lookup marked it missing
    MemoryStream bytes;
    writeAnimation(bytes, 12);
    EXPECT_TRUE(item->holder.loadHeader(&bytes));
    EXPECT_TRUE(item->holder.allocate());
    return *item;
  }

  LogCapture log;
  std::unique_ptr<Application> app = std::make_unique<Application>();
};

TEST_F(AnimationConnectionsTest, TheApplicationsAnimationCoreIsTheGlobalOne) {
  EXPECT_EQ(app->animation, g_animation);
  EXPECT_TRUE(app->animation->init());
}

TEST_F(AnimationConnectionsTest, TheGameCoreAllocatesAndReleasesTheAnimations) {
  AnimationResource& idle = allocatedItem("npc.idle");
  AnimationResource& walk = allocatedItem("npc.walk");
  NamedReferrer instance("npc.walk");
  uint32_t flags = 0;
  ASSERT_TRUE(walk.pushInstance(instance, flags));
  gameCoreSubsystems().releaseUnusedAnimationData();
  EXPECT_FALSE(idle.holder.headerLoaded());
  EXPECT_TRUE(walk.holder.isAllocated());
  EXPECT_TRUE(gameCoreSubsystems().allocateAnimationData());

  // A referenced animation that cannot be loaded fails the allocation.
  AnimationResource* missing = app->animation->animations->findOrCreate("npc.gone");
  ASSERT_NE(nullptr, missing);
  missing->holder.flags |= kHolderValidDespiteInvalid;
  NamedReferrer other("npc.gone");
  uint32_t otherFlags = 0;
  ASSERT_TRUE(missing->pushInstance(other, otherFlags));
  EXPECT_FALSE(gameCoreSubsystems().allocateAnimationData());
  EXPECT_EQ(1, log.count("Can't allocate animation data resource [npc.gone]"));
  walk.referrers.release();
  missing->referrers.release();
}

TEST_F(AnimationConnectionsTest, TheRenderCoresDeviceLossUnloadsTheAnimations) {
  AnimationResource& walk = allocatedItem("npc.walk");
  ZelkAnimData* data = walk.data();
  app->renderCore->releaseResources();
  EXPECT_FALSE(walk.holder.isAllocated());
  EXPECT_FALSE(walk.holder.dataInMemory());
  EXPECT_EQ(data, walk.data());
  EXPECT_EQ(12, data->frameCount);
}

TEST_F(AnimationConnectionsTest, WithTheApplicationGoneNothingIsConnected) {
  app.reset();
  EXPECT_EQ(nullptr, g_animation);
  EXPECT_EQ(nullptr, renderDeviceLossService());
  EXPECT_TRUE(gameCoreSubsystems().allocateAnimationData());
}

}  // namespace
