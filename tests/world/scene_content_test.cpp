// Filling a scene: initialisation from its scene data (visibility areas,
// camera, models with their progress, sprites), the creation operations'
// refusals and messages, and a failed initialisation leaving a scene whose
// release takes everything it made out of the object repository.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "geometry/light_set.h"
#include "geometry/light_set_library.h"
#include "objects/light.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/object_repository.h"
#include "objects/sprite.h"
#include "render/render_core.h"
#include "render/render_resources.h"
#include "render/resource_services.h"
#include "tests/world/scene_data_fixture.h"
#include "tests/world/scene_grid_fixture.h"
#include "tests/world/scene_particles_fixture.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"
#include "world/scene_lightsets.h"
#include "world/scene_resource.h"
#include "world/scene_services.h"
#include "tests/support/package_roots.h"

namespace {

using scene_world::at;

// A scene data file of that name whose model records are the given
// (instance, model data) pairs, each with the texture set given; no
// sprites, lights or areas.
std::string sceneWithModels(const std::string& name,
                            const std::vector<std::pair<std::string, std::string>>& models,
                            uint32_t textureSet = 0) {
  LeBytes b;
  b.u32(0x9A70DE16u).text8(name);
  b.u32(uint32_t(models.size()));
  float x = 0.0f;
  for (const auto& record : models) {
    b.text8(record.first).text8(record.second).matrix(1, 1, 1, x, 0, 0);
    emptyProperty(b, textureSet);
    x += 1.0f;
  }
  b.u32(0).u32(0).u32(0);
  b.raw(emptyBlock());
  return b.str();
}

// The cameras the scene makes: named, without a view.
class TestCamera : public SceneCameraObject {
 public:
  explicit TestCamera(const char* name) : m_name(name ? name : "") {}
  const char* name() const override { return m_name.c_str(); }
  bool push() override { return true; }
  bool pop() override { return true; }
  void release() override {}
  SceneCameraView* camera() override { return nullptr; }

 private:
  std::string m_name;
};

std::unique_ptr<SceneCameraObject> makeTestCamera(Scene&, const char* name) {
  return std::make_unique<TestCamera>(name);
}

// Records the loading progress the scene reports.
class ProgressRecorder : public ResourceGameCoreService {
 public:
  platform::CriticalSection& loaderSection() override { return m_section; }
  void progressStep(int stage, float fraction) override {
    calls.push_back({stage, fraction});
    if (onStep) onStep(stage);
  }
  std::vector<std::pair<int, float>> calls;
  // Looks at the world as each step finds it.
  std::function<void(int stage)> onStep;

 private:
  platform::CriticalSection m_section;
};

// A package with the models "crate" and "lamp" (whose own day rule is the
// light set "day_set"), the sprite "screen", the light set "day_set" and
// five scenes with their skies: "yard" (crate_1, screen_1, one visibility
// area), "hundred" (100 crates), "lost" (a crate and a model of missing
// data), "empty" and "porch" (lamp_1 in texture set 1).
class SceneContentTest : public ::testing::Test {
 protected:
  SceneContentTest() {
    crate = scene_world::makeModel({"box"});
    lamp = scene_world::makeModel({"shade", "stand"});
    lamp->property.lightRules[1] = "day_set";
    setPackageRoots(*app.paths, root.engine());
    std::vector<FixtureSection> sections =
        scene_world::modelSections({{"crate", crate.get()}, {"lamp", lamp.get()}});
    LightSet daySet("day_set");
    MemoryStream daySetBytes;
    EXPECT_GT(daySet.write(daySetBytes), 0);
    sections.push_back(FixtureSection(
        ".ls", {FixtureFile("day_set", bytesOf(daySetBytes))}));
    sections.push_back(scene_world::spriteSection("screen", {"panel"}));
    std::vector<std::pair<std::string, std::string>> hundred;
    for (int i = 0; i < 100; ++i) hundred.push_back({"crate_" + std::to_string(i), "crate"});
    FixtureSection data(
        ".ms4",
        {FixtureFile("yard", yardSceneBytes()),
         FixtureFile("hundred", sceneWithModels("hundred", hundred)),
         FixtureFile("lost", sceneWithModels("lost", {{"crate_1", "crate"}, {"ghost_1", "ghost"}})),
         FixtureFile("empty", sceneWithModels("empty", {})),
         FixtureFile("porch", sceneWithModels("porch", {{"lamp_1", "lamp"}}, 1))});
    std::vector<FixtureFile> skies;
    for (const char* name : {"yard", "hundred", "lost", "empty", "porch"}) {
      skies.push_back(scene_world::sceneSections(name)[1].files[0]);
    }
    sections.push_back(data);
    sections.push_back(FixtureSection(".sky", skies));
    root.writeFile("art.dat", makePackageFile("art.dat", sections));
    databaseReady = app.fileDatabase->init(false);
    sceneDataManagers().sky = app.skyData;
    sceneDataManagers().actions = app.sceneActions;
    setSceneCameraFactory(&makeTestCamera);
    if (g_lightSets) g_lightSets->afterLoad();
    savedGameCore = resourceServices().gameCore;
    resourceServices().gameCore = &progress;
    setSceneLaunchMode(0);
  }
  ~SceneContentTest() override {
    resourceServices().gameCore = savedGameCore;
    setSceneLaunchMode(0);
    setSceneCameraFactory(nullptr);
    sceneDataManagers() = SceneDataManagers();
    crate->release();
    lamp->release();
  }

  std::vector<float> stageOne() const {
    std::vector<float> values;
    for (const auto& call : progress.calls) {
      if (call.first == 1) values.push_back(call.second);
    }
    return values;
  }

  TempDir root;
  Application app;
  std::unique_ptr<ZelkModelDefault> crate;
  std::unique_ptr<ZelkModelDefault> lamp;
  bool databaseReady = false;
  ProgressRecorder progress;
  ResourceGameCoreService* savedGameCore = nullptr;
};

TEST_F(SceneContentTest, InitializeFillsTheSceneFromItsData) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("yard");
  ASSERT_NE(nullptr, scene);
  LogCapture log;
  Matrix34 pose = at(1, 2, 3);
  ASSERT_TRUE(scene->initialize(pose)) << ::testing::PrintToString(log.texts());
  EXPECT_EQ(pose.t.y, scene->pose().t.y);
  EXPECT_TRUE(scene->flags & Scene::kJustInitialized);
  // Marked dirty and refreshed at once: only the unread bit 0x100000 stays.
  EXPECT_EQ(0x100000u, scene->flags & Scene::kDirtyBits);
  EXPECT_EQ(1, scene->pvs().areaCount());
  ASSERT_NE(nullptr, scene->cameras().at(0));
  EXPECT_STREQ("default", scene->cameras().at(0)->name());
  EXPECT_EQ(0, scene->cameras().currentIndex());

  ASSERT_EQ(1u, scene->models().size());
  Model* model = scene->findModel("crate_1");
  ASSERT_NE(nullptr, model);
  EXPECT_TRUE(model->flags & Model::kFromScene);
  EXPECT_FLOAT_EQ(2.0f, model->worldTransform().t.x);
  EXPECT_FLOAT_EQ(-4.0f, model->worldTransform().t.z);
  EXPECT_EQ("day_set", model->property.lightRules[1]);
  ASSERT_EQ(1u, scene->sprites().size());
  EXPECT_NE(nullptr, scene->findSprite("screen_1"));
  EXPECT_TRUE(log.has("Scene lights created"));
  EXPECT_TRUE(log.has("Scene objects created"));
  EXPECT_TRUE(log.has("Scene sprites created"));
  // A scene that is not pushed pushes nothing of what it made.
  EXPECT_FALSE(model->pushed());
}

TEST_F(SceneContentTest, HundredModelRecordsTakeStageOneToAQuarterLessOneStep) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("hundred");
  ASSERT_NE(nullptr, scene);
  progress.calls.clear();
  ASSERT_TRUE(scene->initialize());
  EXPECT_EQ(100u, scene->models().size());
  const std::vector<float> values = stageOne();
  ASSERT_EQ(100u, values.size());
  EXPECT_FLOAT_EQ(0.0f, values.front());
  EXPECT_FLOAT_EQ(0.2475f, values.back());
  for (size_t i = 1; i < values.size(); ++i) EXPECT_LT(values[i - 1], values[i]);
}

TEST_F(SceneContentTest, ASceneWithoutRecordsMakesOnlyItsCamera) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("empty");
  ASSERT_NE(nullptr, scene);
  progress.calls.clear();
  ASSERT_TRUE(scene->initialize());
  EXPECT_TRUE(scene->models().empty());
  EXPECT_TRUE(scene->sprites().empty());
  EXPECT_TRUE(stageOne().empty());
  EXPECT_EQ(1, scene->cameras().count());
}

TEST_F(SceneContentTest, WithoutACameraTheSceneCannotBeInitialized) {
  ASSERT_TRUE(databaseReady);
  setSceneCameraFactory(nullptr);
  scene_world::ScenePtr scene = scene_world::makeScene("yard");
  ASSERT_NE(nullptr, scene);
  LogCapture log;
  EXPECT_FALSE(scene->initialize());
  EXPECT_TRUE(log.has("Can't initialize default camera"));
  EXPECT_TRUE(scene->models().empty());
}

// A failed model fails the initialisation; what was made is in the lists,
// so the release takes it out of the object repository again.
TEST_F(SceneContentTest, AFailedInitializationLeavesAReleasableScene) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, g_objects);
  const int32_t before = g_objects->liveCount();
  Scene* scene = scene_world::makeScene("lost").release();
  ASSERT_NE(nullptr, scene);
  LogCapture log;
  EXPECT_FALSE(scene->initialize());
  EXPECT_TRUE(
      log.has(" Cannot create model instance 'ghost_1' ( model data [ghost]) in scene [lost]"));
  EXPECT_TRUE(
      log.has("Cannot create model instance [ghost_1] ( model data [ghost]) in scene [lost]"));
  EXPECT_TRUE(log.has("Scene objects failed"));
  ASSERT_EQ(1u, scene->models().size());
  const ObjectHandle made = scene->models()[0];
  EXPECT_NE(nullptr, made.get());
  scene->release();
  delete scene;
  EXPECT_EQ(nullptr, made.get());
  EXPECT_EQ(before, g_objects->liveCount());
  EXPECT_FALSE(log.contains("required call release() before destructor"));
}

TEST_F(SceneContentTest, AMissingRequiredDefaultLightsetFailsBeforeAnythingIsMade) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, g_objects);
  // The play-game launch mode requires "<scene>_default".
  setSceneLaunchMode(11);
  const int32_t before = g_objects->liveCount();
  Scene* scene = scene_world::makeScene("yard").release();
  ASSERT_NE(nullptr, scene);
  LogCapture log;
  EXPECT_FALSE(scene->initialize());
  EXPECT_TRUE(log.has("Can't initialize scene [yard]: light sets not initialized"));
  EXPECT_TRUE(scene->models().empty());
  EXPECT_TRUE(scene->sprites().empty());
  scene->release();
  delete scene;
  EXPECT_EQ(before, g_objects->liveCount());
}

// Each kind has its own list: the name of a model is refused for a second
// model only.
TEST_F(SceneContentTest, NameClashesAreRefusedWithinOneKindOnly) {
  ASSERT_TRUE(databaseReady);
  seam_particles::addEffect("sparks", 1, "");
  scene_world::ScenePtr scene = scene_world::makeScene("yard");
  ASSERT_NE(nullptr, scene);
  ASSERT_TRUE(scene->initialize());
  struct Case {
    const char* what;
    std::string name;
    bool made;
    const char* message;
  };
  const Case cases[] = {
      {"model", "crate_1", false, "Object with name [crate_1] already exist in scene [yard]"},
      {"model", "crate_2", true, nullptr},
      {"sprite", "crate_1", true, nullptr},
      {"sprite", "screen_1", false, "Sprite with name [screen_1] already exist in scene [yard]"},
      {"particle", "crate_1", true, nullptr},
      {"particle", "crate_1", false,
       "Particle with name [crate_1] already exist: Name can't be duplicated"},
      {"light", "crate_1", true, nullptr},
      {"light", "crate_1", false, "Can't add light [crate_1] to scene [yard]: Name already used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.name);
    LogCapture log;
    const size_t counts[] = {scene->models().size(), scene->sprites().size(),
                             scene->particles().list.size(), scene->lights().list.size()};
    const std::string what = c.what;
    const void* made = nullptr;
    if (what == "model") made = scene->createModel("crate", c.name.c_str(), at(0, 0, 0), 0);
    if (what == "sprite") made = scene->createSprite("screen", c.name.c_str(), at(0, 0, 0));
    if (what == "particle") {
      made = scene->createParticle("sparks", c.name.c_str(), Vector3(1, 1, 1), at(0, 0, 0), false);
    }
    if (what == "light") made = scene->lights().create("yard.lamp", c.name.c_str(), nullptr, false);
    EXPECT_EQ(c.made, made != nullptr);
    if (c.message) {
      EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
    }
    const size_t after[] = {scene->models().size(), scene->sprites().size(),
                            scene->particles().list.size(), scene->lights().list.size()};
    size_t grown = 0;
    for (int i = 0; i < 4; ++i) grown += after[i] - counts[i];
    EXPECT_EQ(c.made ? 1u : 0u, grown);
  }
}

TEST_F(SceneContentTest, MissingSpriteDataIsReportedOnceAndItsItemStays) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("yard");
  ASSERT_NE(nullptr, scene);
  ASSERT_TRUE(scene->initialize());
  LogCapture log;
  EXPECT_EQ(nullptr, scene->createSprite("crate", "box_1", at(0, 0, 0)));
  EXPECT_TRUE(
      log.has("Fail while create sprite data [crate]: Resource file [crate.sprite] not found"));
  EXPECT_TRUE(
      log.has("Cannot create sprite instance [box_1] ( model data [crate]) in scene [yard]"));
  EXPECT_NE(nullptr, g_renderCore->spriteData().find("crate"));
  EXPECT_EQ(nullptr, scene->createSprite("crate", "box_2", at(0, 0, 0)));
  EXPECT_EQ(
      1,
      log.count("Fail while create sprite data [crate]: Resource file [crate.sprite] not found"));
  EXPECT_EQ(1u, scene->sprites().size());
}

TEST_F(SceneContentTest, AModelOfMissingDataLeavesItsResourceItem) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("yard");
  ASSERT_NE(nullptr, scene);
  ASSERT_TRUE(scene->initialize());
  LogCapture log;
  EXPECT_EQ(nullptr, scene->createModel("ghost", "g_1", at(0, 0, 0), 0));
  EXPECT_TRUE(log.has("Fail while create model [ghost]: Resource file [ghost.mh4] not found"));
  EXPECT_TRUE(log.has("Cannot create model instance [g_1] ( model data [ghost]) in scene [yard]"));
  EXPECT_NE(nullptr, g_renderCore->modelData().find("ghost"));
  EXPECT_EQ(1u, scene->models().size());
}

TEST_F(SceneContentTest, APlacedLightKeepsItsTransformAndAnUnplacedOneIsLeftAsMade) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("yard");
  ASSERT_NE(nullptr, scene);
  ASSERT_TRUE(scene->initialize());
  progress.calls.clear();
  Matrix34 placement = at(4, 5, 6);
  auto* placed = dynamic_cast<Light*>(scene->lights().create("lamp", "lamp_1", &placement, false));
  ASSERT_NE(nullptr, placed);
  EXPECT_FLOAT_EQ(5.0f, placed->worldMatrix().t.y);
  ASSERT_EQ(1u, progress.calls.size());
  EXPECT_EQ(kProgressPumpOnly, progress.calls[0].first);
  EXPECT_NE(nullptr, scene->lights().create("lamp", "lamp_2", nullptr, true));
  EXPECT_EQ(2u, scene->lights().list.size());
}

TEST_F(SceneContentTest, GridsComeFromNavigationAndTheirNamesAreUnique) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("yard");
  ASSERT_NE(nullptr, scene);
  ASSERT_TRUE(scene->initialize());
  {
    // Until navigation is connected no grid is made.
    LogCapture log;
    EXPECT_EQ(nullptr, scene->grids().create("grid_yard"));
    EXPECT_TRUE(log.has("Cannot create grid instance [grid_yard] in scene [yard]"));
    EXPECT_TRUE(scene->grids().list.empty());
  }
  TestGridService service;
  setSceneGridService(&service);
  LogCapture log;
  GameObject* grid = scene->grids().create("grid_yard");
  ASSERT_NE(nullptr, grid);
  EXPECT_EQ(grid, scene->grids().find("grid_yard"));
  EXPECT_EQ(nullptr, scene->grids().create("grid_yard"));
  EXPECT_TRUE(log.has("Grid with name [grid_yard] already exist in scene [yard]"));
  EXPECT_EQ(1u, scene->grids().list.size());
  EXPECT_EQ(1u, service.made.size());
  setSceneGridService(nullptr);
  // The scene's release leaves its grids to their owner.
  scene->release();
  EXPECT_EQ(grid, ObjectHandle(grid).get());
  scene.reset();
}

TEST_F(SceneContentTest, ANewModelTakesTheDefaultLightsetOfTheCurrentMode) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("yard");
  ASSERT_NE(nullptr, scene);
  ASSERT_TRUE(scene->initialize());
  Model* lit = scene->createModel("crate", "lit_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, lit);
  EXPECT_STREQ("default", lit->currentLightSet());
  // An empty default for the current light mode: the model is told so.
  scene->lightsets().setDefault("", 5);
  LogCapture log;
  Model* dark = scene->createModel("crate", "dark_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, dark);
  EXPECT_EQ(1, log.count("Try to set model [dark_1] lightset to NULL"));
}

}  // namespace

// A model record's properties are applied before the scene's default light
// set, the push and the model's progress step: the loading frame drawn at
// that step already shows the model in its record's texture set. The
// record's texture set reselects the lighting, which takes the model data's
// own day rule, so the default light set comes after it.
TEST_F(SceneContentTest, AModelRecordIsAppliedBeforeTheDefaultLightsetAndThePush) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, g_lightSets);
  ASSERT_NE(nullptr, g_lightSets->request("day_set", true));
  scene_world::ScenePtr scene = scene_world::makeScene("porch");
  ASSERT_NE(nullptr, scene);
  // The texture sets of lamp_1's property and elements at its model step.
  std::vector<int32_t> seen;
  progress.onStep = [&](int stage) {
    Model* lamp = stage == 16 ? scene->findModel("lamp_1") : nullptr;
    if (!lamp || !seen.empty()) return;
    seen.push_back(int32_t(lamp->property.textureSet));
    for (const auto& element : lamp->elements) seen.push_back(element->textureSet());
  };
  ASSERT_TRUE(scene->initialize());
  progress.onStep = nullptr;
  EXPECT_EQ((std::vector<int32_t>{1, 1, 1}), seen);
  Model* fromData = scene->findModel("lamp_1");
  ASSERT_NE(nullptr, fromData);
  EXPECT_EQ(1u, fromData->property.textureSet);  // the record's
  for (const auto& element : fromData->elements) EXPECT_EQ(1, element->textureSet());

  // In a pushed scene the model goes in with the record's texture set on
  // every element and with the default light set.
  ASSERT_TRUE(scene->push());
  ModelProperty record;
  record.textureSet = 1;
  Model* placed = scene->createModel("lamp", "lamp_2", at(0, 0, 0), &record, 0);
  ASSERT_NE(nullptr, placed);
  EXPECT_TRUE(placed->pushed());
  EXPECT_STREQ("default", placed->currentLightSet());
  ASSERT_EQ(2u, placed->elements.size());
  for (const auto& element : placed->elements) {
    EXPECT_TRUE(element->pushed());
    EXPECT_EQ(1, element->textureSet());
  }
  // Without a record the model data's own texture set stays.
  Model* plain = scene->createModel("lamp", "lamp_3", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, plain);
  EXPECT_STREQ("default", plain->currentLightSet());
  for (const auto& element : plain->elements) EXPECT_EQ(0, element->textureSet());
  EXPECT_TRUE(scene->pop(false));
}
