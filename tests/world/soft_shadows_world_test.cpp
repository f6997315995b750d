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
#include "world/shadow_caster.h"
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
    // The models built here are only the source of the package; the tests work with the instances
    // that a Scene creates from it by the names "crate" and "post".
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
    // The order matters: the roots must point at the temporary folder and the package must be
    // written there before the database is initialised, or "crate" and "post" can't be found.
    setPackageRoots(*app.paths, root.engine());
    root.writeFile("art.dat", makePackageFile("art.dat", scene_world::modelSections(
                                  {{"crate", crate.get()}, {"post", post.get()}})));
    // GoogleTest's ASSERT macros can't be used in a constructor, so the result is kept and each
    // test asserts it first.
    databaseReady = app.fileDatabase->init(false);
    // The copy must be taken before the next line overwrites the application pointer, because the
    // destructor restores from it.
    saved = renderCoreServices();
    renderCoreServices().application = &application;
  }
  ~SoftShadowsWorldTest() override {
    renderCoreServices() = saved;
    // This is the model's own release(), called through the pointer; the unique_ptr still owns the
    // object and deletes it afterwards.
    crate->release();
    post->release();
  }

  // Members are destroyed in reverse order, so the application goes before the folder that holds
  // its package.
  TempDir root;
  Application app;
  std::unique_ptr<ZelkModelDefault> crate;
  std::unique_ptr<ZelkModelDefault> post;
  bool databaseReady = false;
  ModeApplication application;
  RenderCoreServices saved;
};

// Checks the queries for one caster in turn: its lights, names, the receiver's anchor light,
// visibility and ranking. Both lights are put in the element's list by hand, so the result depends
// on the filtering and not on which lights reach the crate.
TEST_F(SoftShadowsWorldTest, ACasterIsTouchedByItsShownShadowLightsOnly) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* model = scene.createModel("crate", "crate_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, model);
  ASSERT_NE(nullptr, scene.createModel("post", "post_1", at(1, 0, 0), 0));
  // Lights are found by the instance name of their model, a dot and the light's own name.
  Light* lamp = dynamic_cast<Light*>(scene.findLight("crate_1.shadow_lamp"));
  Light* bulb = dynamic_cast<Light*>(scene.findLight("post_1.bulb"));
  ASSERT_TRUE(lamp && bulb);
  ASSERT_TRUE(scene.push());
  // The next step relights the lights from their records.
  lamp->refreshLighting();
  bulb->refreshLighting();
  TimeFrame frame;
  ASSERT_TRUE(scene.updateStep(frame, 0));
  // These flags are a precondition for the rest: if the bulb cast shadows too, the filter below
  // would have nothing to reject.
  ASSERT_TRUE(lamp->flags() & Light::kShadow);
  ASSERT_FALSE(bulb->flags() & Light::kShadow);
  ModelElement& box = *model->elements[0];
  // Three entries must give one light: the bulb drops out because it lacks kShadow, and the lamp
  // listed twice is reported once.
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
  // The vector is emptied by hand so that the check below can't be confused by the lamp from the
  // first call.
  lights.clear();
  // The return value tells whether the object may cast at all, the vector from which lights; a
  // caster without a usable light still gives true.
  EXPECT_TRUE(world.casterLights(caster, lights));
  EXPECT_TRUE(lights.empty());
  lamp->setActive(true);

  // The receiver pass finds the record's light; a model is none.
  ElementSceneService& service = sceneElementService();
  SceneShadowRecord shadow;
  shadow.light = ObjectHandle(lamp).value();
  ShadowAnchorLight anchor;
  // The value -1 marks the field as unwritten, so the comparison below shows that the call filled
  // it in.
  anchor.a = -1.0f;
  EXPECT_TRUE(service.shadowAnchorLight(shadow, anchor));
  const LightSet* set = lamp->lightSet();
  EXPECT_EQ(set ? set->shadowPower : ShadowAnchorLight().a, anchor.a);
  // The caster's handle refers to a living object of the wrong kind, so the service has to check
  // for a light and not just for a valid handle.
  shadow.light = caster.value();
  EXPECT_FALSE(service.shadowAnchorLight(shadow, anchor));
  EXPECT_EQ(nullptr, service.environmentTexture());

  // The view flag is set and cleared directly, so no camera or render pass is needed to decide
  // visibility.
  model->flags |= Model::kInView;
  EXPECT_TRUE(world.casterVisible(caster));
  model->flags &= ~Model::kInView;
  EXPECT_FALSE(world.casterVisible(caster));

  // A caster ranks only while in view, measured from the current camera.
  ASSERT_NE(nullptr, scene.cameras().add("default"));
  ASSERT_TRUE(scene.cameras().select("default"));
  // Ranking measures from the current scene's camera, so the scene must be made current after its
  // camera is selected. It is reset to null below, before this local scene is destroyed.
  setCurrentScene(&scene);
  // Both start negative, so the checks for zero or more fail if the call leaves them unwritten.
  float distance = -1.0f;
  float diagonal2 = -1.0f;
  model->flags |= Model::kInView;
  EXPECT_TRUE(world.casterRanking(caster, distance, diagonal2));
  EXPECT_GE(distance, 0.0f);
  EXPECT_GE(diagonal2, 0.0f);
  model->flags &= ~Model::kInView;
  EXPECT_FALSE(world.casterRanking(caster, distance, diagonal2));
  setCurrentScene(nullptr);
  // The handles put in by hand are taken out again before the scene is popped.
  box.lightHandles.clear();
  scene.pop(false);
}

// Runs one caster through three camera modes. Only CAMERA_MODE_GAME suppresses the main
// character's shadow, and hiding the model suppresses it whatever the mode.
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
    // The fixture's service reads this field on each call, so the new mode counts from the next
    // query on.
    application.mode = c.mode;
    std::vector<ObjectHandle> lights;
    EXPECT_EQ(c.casts, world.casterLights(ObjectHandle(model), lights)) << c.mode;
  }
  // Hidden, it casts in no mode.
  application.mode = CAMERA_MODE_OBSERVER;
  // Observer mode gave true in the loop above, so a false result here can only come from hiding
  // the model.
  model->setShown(false);
  std::vector<ObjectHandle> lights;
  EXPECT_FALSE(world.casterLights(ObjectHandle(model), lights));
  scene.pop(false);
}

// A record's projection looks at its caster where the caster stands: the
// middle of the caster's box maps to the middle of the record's cell, for a
// caster at the origin and for one placed away from it alike.
TEST_F(SoftShadowsWorldTest, ARecordsProjectionCentresItsCasterWhereverItStands) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  const struct {
    float x, z;
  } places[] = {{0.0f, 0.0f}, {5.0f, -3.0f}, {-7.0f, 9.0f}};
  std::vector<Model*> models;
  for (const auto& place : places) {
    // The names run crate_0, crate_1, crate_2, because the size is read before the new model is
    // pushed.
    const std::string name = "crate_" + std::to_string(models.size());
    Model* model = scene.createModel("crate", name.c_str(), at(place.x, 0, place.z), 0);
    ASSERT_NE(nullptr, model);
    models.push_back(model);
    ZelkModelDefault* data = model->data();
    ASSERT_NE(nullptr, data);
    // A unit box standing on its placement.
    for (ZelkMesh& mesh : data->elements[0]->meshes) {
      // A mesh that already has a part is left alone, so crates that reach the same model data
      // don't stack several boxes on it.
      if (!mesh.parts.empty()) continue;
      auto part = std::make_unique<MeshPart>();
      part->box.halfSize = Vector3(0.5f, 0.5f, 0.5f);
      part->box.transform = Matrix34(1.0f);
      // With half sizes of 0.5, raising the centre by 0.5 makes the box span 0 to 1 in height, its
      // base at the model's origin.
      part->box.transform.t = Vector3(0.0f, 0.5f, 0.0f);
      mesh.parts.push_back(std::move(part));
    }
  }
  Model* post = scene.createModel("post", "post_1", at(2, 6, 1), 0);
  ASSERT_NE(nullptr, post);
  ASSERT_TRUE(scene.push());
  Light* bulb = dynamic_cast<Light*>(scene.findLight("post_1.bulb"));
  ASSERT_NE(nullptr, bulb);
  SceneShadowWorld world(&scene);
  for (size_t n = 0; n < models.size(); ++n) {
    const auto& place = places[n];
    Model* model = models[n];
    const std::string name = model->instanceName();
    // The record names caster and light by raw handle value; drawCaster fills in the projection
    // and the depth range that are checked below.
    ShadowRecord record;
    record.caster = ObjectHandle(model).value();
    record.light = ObjectHandle(bulb).value();
    ShadowAtlasCell cell;
    cell.size = 64;
    cell.number = 0;
    cell.left = 0.0f;
    cell.top = 0.0f;
    cell.width = 1.0f;
    cell.height = 1.0f;
    record.takeCell(cell);
    ASSERT_TRUE(world.drawCaster(record)) << name;
    const platform::D3DMATRIX& m = record.projection;
    // This is the box's middle in world space: for the crate placed at (5, 0, -3) it is (5, 0.5,
    // -3).
    const float p[3] = {place.x, 0.5f, place.z};
    float clip[2];
    for (int c = 0; c < 2; ++c) {
      // The point is a row vector multiplied by the matrix, with the translation in row 3.
      // Dividing by w is not needed, since the expected value is zero and stays zero after the
      // division.
      clip[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
    }
    EXPECT_NEAR(0.0f, clip[0], 1e-3f) << name;
    EXPECT_NEAR(0.0f, clip[1], 1e-3f) << name;
    EXPECT_GT(record.depthRange, 0.0f) << name;
  }
  scene.pop(false);
}

// Receivers and casters are registered differently: the model is a receiver once the scene is
// pushed, because of its name, while it becomes a caster only through registerShadowCaster.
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
  // Popping the scene must also take the receiver off the list, so no handle of the popped scene
  // stays behind.
  EXPECT_TRUE(scene.softShadows().receivers().empty());
}

}  // namespace
