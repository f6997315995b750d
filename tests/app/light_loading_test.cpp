// Saved games holding the scene's lights: the object section written by
// the application and read back re-creates each light unnamed in its scene
// under its old handle, its payload names and switches it, its link finds
// its model again, and the scene's push after the load pushes it.
#include <gtest/gtest.h>

#include <string>

#include "app/world_connections.h"
#include "core/memory_stream.h"
#include "geometry/zelk_light.h"
#include "objects/light.h"
#include "objects/model.h"
#include "script/script_variables.h"
#include "tests/app/lamp_crate_fixture.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

namespace {

using scene_world::at;

class LightLoadingTest : public LampCrateWorldTest {};

TEST_F(LightLoadingTest, SavedLightsComeBackNamedSwitchedAndPushed) {
  ASSERT_TRUE(databaseReady);
  scene_world::startOutsideScene();
  Scene* scene = currentScene();
  ASSERT_NE(nullptr, scene);
  Model* model = scene->createModel("crate", "crate_1", at(0, 0, -4), 0);
  ASSERT_NE(nullptr, model);
  auto* extra = dynamic_cast<Light*>(scene->createLight("crate.lamp", "extra", at(5, 0, 0)));
  ASSERT_NE(nullptr, extra);
  extra->setActive(false);
  const uint32_t lampHandle = scene->lights().findHandle("crate_1.lamp", false).value();
  const uint32_t extraHandle = ObjectHandle(extra).value();
  const uint32_t extraFlags = extra->flags();

  LogCapture log;
  ASSERT_TRUE(scene_world::saveAndReload(app, log));
  EXPECT_FALSE(log.contains("before destructor call")) << ::testing::PrintToString(log.texts());

  Scene* loaded = currentScene();
  ASSERT_NE(nullptr, loaded);
  ASSERT_EQ(2u, loaded->lights().list.size());
  auto* lamp = dynamic_cast<Light*>(loaded->findLight("crate_1.lamp"));
  auto* back = dynamic_cast<Light*>(loaded->findLight("extra"));
  ASSERT_TRUE(lamp && back);
  EXPECT_EQ(lampHandle, ObjectHandle(lamp).value());
  EXPECT_EQ(extraHandle, ObjectHandle(back).value());
  EXPECT_EQ(loaded->handle(), back->ownerHandle());
  EXPECT_FLOAT_EQ(5.0f, back->worldMatrix().t.x);
  EXPECT_FALSE(back->flags() & Light::kActive);
  // The flag word came back; the scene's push listed the light again.
  const uint32_t pushMarks = Light::kPushed | Light::kAllocated | Light::kRelightDue;
  EXPECT_EQ(extraFlags & ~pushMarks, back->flags() & ~pushMarks);
  EXPECT_TRUE(back->pushed());
  EXPECT_TRUE(lamp->pushed());
  Model* owner = loaded->findModel("crate_1");
  ASSERT_NE(nullptr, owner);
  EXPECT_EQ(ObjectHandle(owner), lamp->link().target());
  releaseScene();
}

TEST_F(LightLoadingTest, WithoutASceneTheLoaderGetsNoLight) {
  LogCapture log;
  EXPECT_EQ(nullptr, app.recreation.createLightForLoading("crate.lamp", ObjectHandle()));
  EXPECT_TRUE(log.has("Can't find parent scene for light [crate.lamp]"));
  EXPECT_TRUE(app.world.findLight("crate_1.lamp", true).isNull());
  EXPECT_TRUE(log.has("Can't find game light with name [crate_1.lamp]"));
}

}  // namespace
