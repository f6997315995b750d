// The soft shadows' view of the scene's own objects: the shadow lights that
// touch a caster, the main character's shadow by camera mode, visibility,
// names, and the scene's registration of casters and receivers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/camera_modes.h"
#include "geometry/zelk_light.h"
#include "geometry/light_set.h"
#include "objects/light.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "render/element_scene_services.h"
#include "render/render_scene_services.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"
#include "world/soft_shadows.h"
#include "world/soft_shadows_world.h"

namespace {

using scene_world::at;

class ModeApplication : public RenderApplicationService {
 public:
  int32_t effectiveCameraMode() override { return mode; }
  bool activityAllowsPostEffects() override { return true; }
  int32_t mode = CAMERA_MODE_OBSERVER;
};

// A world whose "crate" carries a shadow lamp and whose "post" carries a
// plain bulb.
class SoftShadowsWorldTest : public ::testing::Test {
 protected:
  SoftShadowsWorldTest() {
    crate = scene_world::makeModel({"box"});
    crate->lights.emplace_back(createZelkLight(0));
    ZelkLight& lamp = *crate->lights.back();
    // A light named "shadow..." casts shadows.
    lamp.name = "shadow_lamp";
    lamp.setRadius(4.0f);
    post = scene_world::makeModel({"pole"});
    post->lights.emplace_back(createZelkLight(0));
    ZelkLight& bulb = *post->lights.back();
    bulb.name = "bulb";
    bulb.setRadius(4.0f);
    setPackageRoots(*app.paths, root.engine());
    root.writeFile("art.dat", makePackageFile("art.dat", scene_world::modelSections(
                                  {{"crate", crate.get()}, {"post", post.get()}})));
    databaseReady = app.fileDatabase->init(false);
    saved = renderCoreServices();
    renderCoreServices().application = &application;
  }
  ~SoftShadowsWorldTest() override {
    renderCoreServices() = saved;
    crate->release();
    post->release();
  }

  TempDir root;
  Application app;
  std::unique_ptr<ZelkModelDefault> crate;
  std::unique_ptr<ZelkModelDefault> post;
  bool databaseReady = false;
  ModeApplication application;
  RenderCoreServices saved;
};

TEST_F(SoftShadowsWorldTest, ACasterIsTouchedByItsShownShadowLightsOnly) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* model = scene.createModel("crate", "crate_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, model);
  ASSERT_NE(nullptr, scene.createModel("post", "post_1", at(1, 0, 0), 0));
  Light* lamp = dynamic_cast<Light*>(scene.findLight("crate_1.shadow_lamp"));
  Light* bulb = dynamic_cast<Light*>(scene.findLight("post_1.bulb"));
  ASSERT_TRUE(lamp && bulb);
  ASSERT_TRUE(scene.push());
  // The next step relights the lights from their records.
  lamp->refreshLighting();
  bulb->refreshLighting();
  TimeFrame frame;
  ASSERT_TRUE(scene.updateStep(frame, 0));
  ASSERT_TRUE(lamp->flags() & Light::kShadow);
  ASSERT_FALSE(bulb->flags() & Light::kShadow);
  ModelElement& box = *model->elements[0];
  box.lightHandles = {ObjectHandle(bulb), ObjectHandle(lamp), ObjectHandle(lamp)};

  SceneShadowWorld world(&scene);
  const ObjectHandle caster(model);
  std::vector<ObjectHandle> lights;
  EXPECT_TRUE(world.casterLights(caster, lights));
  EXPECT_EQ(std::vector<ObjectHandle>{ObjectHandle(lamp)}, lights);
  EXPECT_EQ("crate_1", world.objectName(caster));
  EXPECT_EQ("null", world.objectName(ObjectHandle()));

  // A light switched off touches nothing.
  lamp->setActive(false);
  lights.clear();
  EXPECT_TRUE(world.casterLights(caster, lights));
  EXPECT_TRUE(lights.empty());
  lamp->setActive(true);

  // The receiver pass finds the record's light; a model is none.
  ElementSceneService& service = sceneElementService();
  SceneShadowRecord shadow;
  shadow.light = ObjectHandle(lamp).value();
  ShadowAnchorLight anchor;
  anchor.a = -1.0f;
  EXPECT_TRUE(service.shadowAnchorLight(shadow, anchor));
  const LightSet* set = lamp->lightSet();
  EXPECT_EQ(set ? set->shadowPower : ShadowAnchorLight().a, anchor.a);
  shadow.light = caster.value();
  EXPECT_FALSE(service.shadowAnchorLight(shadow, anchor));
  EXPECT_EQ(nullptr, service.environmentTexture());

  model->flags |= Model::kInView;
  EXPECT_TRUE(world.casterVisible(caster));
  model->flags &= ~Model::kInView;
  EXPECT_FALSE(world.casterVisible(caster));

  // A caster ranks only while in view, measured from the current camera.
  ASSERT_NE(nullptr, scene.addCamera("default"));
  ASSERT_TRUE(scene.selectCamera("default"));
  setCurrentScene(&scene);
  float distance = -1.0f;
  float diagonal2 = -1.0f;
  model->flags |= Model::kInView;
  EXPECT_TRUE(world.casterRanking(caster, distance, diagonal2));
  EXPECT_GE(distance, 0.0f);
  EXPECT_GE(diagonal2, 0.0f);
  model->flags &= ~Model::kInView;
  EXPECT_FALSE(world.casterRanking(caster, distance, diagonal2));
  setCurrentScene(nullptr);
  box.lightHandles.clear();
  scene.pop(false);
}

TEST_F(SoftShadowsWorldTest, TheMainCharacterCastsNoShadowInGameModeUnlessThePlayerModeIsForced) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* model = scene.createModel("crate", "hero", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, model);
  ASSERT_TRUE(scene.setMainCharacter(ObjectHandle(model)));
  ASSERT_TRUE(scene.push());
  SceneShadowWorld world(&scene);
  EXPECT_EQ(ObjectHandle(model), world.mainCharacter());
  const struct {
    int32_t mode;
    bool casts;
  } cases[] = {{CAMERA_MODE_GAME, false},
               {CAMERA_MODE_OBSERVER, true},
               {CAMERA_MODE_PLAYER, true}};
  for (const auto& c : cases) {
    application.mode = c.mode;
    std::vector<ObjectHandle> lights;
    EXPECT_EQ(c.casts, world.casterLights(ObjectHandle(model), lights)) << c.mode;
  }
  // Hidden, it casts in no mode.
  application.mode = CAMERA_MODE_OBSERVER;
  model->setShown(false);
  std::vector<ObjectHandle> lights;
  EXPECT_FALSE(world.casterLights(ObjectHandle(model), lights));
  scene.pop(false);
}

TEST_F(SoftShadowsWorldTest, ModelsRegisterWithTheScenesSoftShadows) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* model = scene.createModel("crate", "shadow_floor", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, model);
  ASSERT_TRUE(scene.push());
  // A model named "shadow_..." receives on every element.
  EXPECT_EQ(std::vector<ObjectHandle>{ObjectHandle(model)}, scene.softShadows().receivers());
  model->registerShadowCaster(true);
  ASSERT_EQ(1u, scene.softShadows().casters().size());
  EXPECT_EQ(ObjectHandle(model), scene.softShadows().casters()[0].handle);
  model->registerShadowCaster(false);
  EXPECT_TRUE(scene.softShadows().casters().empty());
  scene.pop(false);
  EXPECT_TRUE(scene.softShadows().receivers().empty());
}

}  // namespace
