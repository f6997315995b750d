// The scene's controls: triggers, the main character, the scale and
// lightmap tables of the script globals, and the rain's life.
#include <gtest/gtest.h>

#include "app/application.h"
#include "core/camera_modes.h"
#include "objects/model.h"
#include "render/world_data_managers.h"
#include "script/script_variable.h"
#include "script/script_variables.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"
#include "world/scene_facade.h"
#include "world/scene_rain.h"
#include "world/scene_services.h"
#include "world/scene_sky.h"
#include "world/scene_triggers.h"
#include "tests/support/package_roots.h"

namespace {

using scene_world::at;

// Each test gets its own Application and a temporary package art.dat holding the scenes, so
// nothing is read from installed game data. The constructor builds the package first, then starts
// the file database, then loads the script globals. Tests make Scene objects on top of that and
// check three things: the return value, the captured log and the state left behind.
class SceneControlsTest : public ::testing::Test {
 protected:
  // The scenes "game" and "harbor" with their skies, and the model "crate".
  SceneControlsTest() {
    crate = scene_world::makeModel({"box", "lid"});
    setPackageRoots(*app.paths, root.engine());
    // The crate model goes in together with the scene "game"; the sections of "harbor" are
    // appended below, so one package serves the tests of both scenes.
    std::vector<FixtureSection> sections =
        scene_world::withGameScene(scene_world::modelSections({{"crate", crate.get()}}));
    for (FixtureSection& section : scene_world::sceneSections("harbor")) {
      sections.push_back(section);
    }
    root.writeFile("art.dat", makePackageFile("art.dat", sections));
    // The result is kept rather than asserted, since a fatal gtest assertion can't be used in a
    // constructor. Tests that need the package assert databaseReady first.
    databaseReady = app.fileDatabase->init(false);
    app.scriptVariables->loadDefaults();
  }
  ~SceneControlsTest() override {
    // A failed ASSERT returns from a test before its own reset, which would leave the current
    // scene pointing at a Scene that has gone out of scope.
    setCurrentScene(nullptr);
    crate->release();
  }

  // Sets the global at the path (made as needed) to the number.
  void setGlobal(const char* path, float value) {
    // Works in two steps: createPath makes the missing parts of the path, then findByPath fetches
    // the cell to write. The ASSERTs here leave only this helper, so a test goes on after a
    // failure and shows it in its later checks.
    ScriptVariable* root = app.scriptVariables->root(VAR_GLOBALS);
    ASSERT_TRUE(ScriptVariable::createPath(root, path));
    ScriptVariable* cell = ScriptVariable::findByPath(root, path);
    ASSERT_NE(nullptr, cell);
    cell->setNumber(value);
  }

  // Declared before app so that it is destroyed after it: the directory with art.dat outlives the
  // application that opened it.
  TempDir root;
  Application app;
  std::unique_ptr<ZelkModelDefault> crate;
  bool databaseReady = false;
};

TEST_F(SceneControlsTest, HidingTheRainDeletesItAndShowingMakesItAgain) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  LogCapture log;
  // Hiding when there is no rain yet still succeeds and is logged, but makes no rain.
  EXPECT_TRUE(scene.rain().show(false));
  EXPECT_TRUE(log.has("<<Hide Rain>>"));
  EXPECT_EQ(nullptr, scene.rain().current());

  // Showing needs no earlier createMap call: the rain is made on demand.
  EXPECT_TRUE(scene.rain().show(true));
  EXPECT_TRUE(log.has("<<Show Rain>>"));
  EXPECT_TRUE(scene.rain().shown());
  ASSERT_NE(nullptr, scene.rain().current());
  // The rain map item is named after the scene; its setup file is missing.
  EXPECT_EQ(scene.rain().current()->item(), sceneDataManagers().rain->request("game"));
  // The missing setup file is logged but does not undo the creation, so show above still returned
  // true and current() is set.
  EXPECT_TRUE(log.has("Fail while create rain data [game]: Resource file [game.rain] not found"));
  // A scene holds one rain at a time; a second creation is refused while the first exists.
  EXPECT_FALSE(scene.rain().createMap());
  EXPECT_TRUE(log.has("Can't create rain map: already exist for scene [game]"));

  EXPECT_TRUE(scene.rain().show(false));
  EXPECT_FALSE(scene.rain().shown());
  EXPECT_EQ(nullptr, scene.rain().current());
  EXPECT_TRUE(scene.rain().show(true));
  EXPECT_TRUE(scene.rain().shown());
  // Released while the rain is shown, to check that release deletes it without a hide before it.
  scene.release();
  EXPECT_EQ(nullptr, scene.rain().current());
}

TEST_F(SceneControlsTest, PoppingTheSceneDeletesItsRain) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  ASSERT_TRUE(scene.push());
  ASSERT_TRUE(scene.rain().show(true));
  ASSERT_NE(nullptr, scene.rain().current());
  // Popping goes further than hiding the rain from view: the object is deleted and the shown flag
  // is cleared, so neither outlasts the push.
  EXPECT_TRUE(scene.pop(false));
  EXPECT_EQ(nullptr, scene.rain().current());
  EXPECT_FALSE(scene.rain().shown());
  scene.release();
}

TEST_F(SceneControlsTest, WithoutRainMapsThereIsNoRainToShow) {
  // The managers are shared beyond this test, so the pointer is kept and put back on the last
  // line. The checks in between are EXPECTs, which do not return early and skip that step.
  RainMapDataManager* maps = sceneDataManagers().rain;
  sceneDataManagers().rain = nullptr;
  Scene scene("game");
  LogCapture log;
  EXPECT_FALSE(scene.rain().show(true));
  // One failed show leaves two messages, first from the attempt to create the rain, then from show
  // itself.
  EXPECT_TRUE(log.has("Required rain map for scene [game]"));
  EXPECT_TRUE(log.has("Can't show rain: Create rain for scene first"));
  EXPECT_FALSE(scene.rain().shown());
  EXPECT_FALSE(scene.rain().generateMap());
  sceneDataManagers().rain = maps;
}

TEST_F(SceneControlsTest, GeneratingNeedsTheRainSetupFile) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  LogCapture log;
  // generateMap makes the rain when there is none and only then looks for the setup file, so a
  // failed call still changes the scene.
  EXPECT_FALSE(scene.rain().generateMap());
  EXPECT_TRUE(log.has("Can't generate rain map [game]: Create rain map setup file first"));
  // The request made the rain, hidden.
  ASSERT_NE(nullptr, scene.rain().current());
  EXPECT_FALSE(scene.rain().shown());
  // Through the facade the failure is reported once more.
  setCurrentScene(&scene);
  SceneFacade facade;
  EXPECT_FALSE(facade.generateRainMap());
  EXPECT_TRUE(log.has("Fail to generate rain map"));
  // Reset before the scene is released, so that the current scene does not point at a released
  // one.
  setCurrentScene(nullptr);
  scene.release();
}

TEST_F(SceneControlsTest, ScalesHoldOnlyInThe3dCameraMode) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  // Two names that differ only in case, to tell an exact lookup from one that ignores case.
  Model* lower = scene.createModel("crate", "barrel", at(0, 0, 0), 0);
  Model* upper = scene.createModel("crate", "Barrel", at(2, 0, 0), 0);
  Model* other = scene.createModel("crate", "crate_2", at(4, 0, 0), 0);
  ASSERT_NE(nullptr, lower);
  ASSERT_NE(nullptr, upper);
  ASSERT_NE(nullptr, other);
  setGlobal("scale.game.Barrel", 2.5f);
  setGlobal("scale.game.crate_2", 0.5f);
  // The scales count only in the first row. The third has the 3D mode too, but the force flag
  // overrides it and gives 1, the same as the game and 2D modes.
  const struct {
    int mode;
    bool forcePlayer;
    float barrel;
    float crate2;
  } cases[] = {
      {CAMERA_MODE_3D, false, 2.5f, 0.5f},
      {CAMERA_MODE_GAME, false, 1.0f, 1.0f},
      {CAMERA_MODE_3D, true, 1.0f, 1.0f},
      {CAMERA_MODE_2D, false, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Starting from 3, a value found in no row, shows that applyScaleVariables writes the scale 1
    // itself and does not just leave the old one.
    lower->setScale(Vector3(3.0f, 3.0f, 3.0f));
    other->setScale(Vector3(3.0f, 3.0f, 3.0f));
    app.cameras.cameraMode = c.mode;
    if (c.forcePlayer) {
      app.flags |= APP_FLAG_FORCE_PLAYER_CAMERA;
    } else {
      app.flags &= ~uint32_t(APP_FLAG_FORCE_PLAYER_CAMERA);
    }
    scene.applyScaleVariables();
    EXPECT_FLOAT_EQ(c.barrel, lower->scale().x);
    EXPECT_FLOAT_EQ(c.barrel, lower->scale().z);
    EXPECT_FLOAT_EQ(c.crate2, other->scale().y);
    // "Barrel" is lower-cased before the exact lookup: only barrel scales.
    EXPECT_FLOAT_EQ(1.0f, upper->scale().x);
  }
  app.flags &= ~uint32_t(APP_FLAG_FORCE_PLAYER_CAMERA);
  scene.release();
}

TEST_F(SceneControlsTest, LightmapPathsNameTheLightModeAndWeather) {
  Scene scene("harbor");
  // The scene name follows "lm_", then come the light mode and the weather as words: mode 3 with
  // weather 2 gives "nighttime.rain". The four rows use each mode and each weather once.
  const struct {
    int32_t mode;
    int32_t weather;
    const char* path;
  } cases[] = {
      {3, 2, "lightmap.lm_harbor.nighttime.rain"}, {0, 0, "lightmap.lm_harbor.morning.clear"},
      {1, 1, "lightmap.lm_harbor.day.clouds"},     {2, 3, "lightmap.lm_harbor.evening.fog"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.path, scene.lightmapVariablePath(c.mode, c.weather));
  // The path keeps to 127 characters.
  Scene longName(std::string(120, 'h').c_str());
  // "lightmap.lm_" takes 12 characters and the name 120, which makes 132 before the mode and
  // weather are added, so the limit must cut the path.
  EXPECT_EQ(127u, longName.lightmapVariablePath(3, 2).size());
}

TEST_F(SceneControlsTest, LightmapsSelectTextureSetsOfTheSkysPair) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("harbor");
  ASSERT_NE(nullptr, scene);
  ASSERT_NE(nullptr, scene->sky());
  Model* crate1 = scene->createModel("crate", "crate_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, crate1);
  ASSERT_TRUE(scene->sky()->setLightMode(3));
  ASSERT_TRUE(scene->sky()->setWeather(2));
  // With no globals for harbor's pair of night and rain there is nothing to apply, and the update
  // says so by returning false.
  EXPECT_FALSE(scene->updateLightmaps());
  // The last part of the path is the object's name and the number its texture set: crate_1 gets
  // set 4. No object is called "ghost", which is logged without failing the update or holding back
  // crate_1.
  setGlobal("lightmap.lm_harbor.nighttime.rain.crate_1", 4.0f);
  setGlobal("lightmap.lm_harbor.nighttime.rain.ghost", 2.0f);
  LogCapture log;
  EXPECT_TRUE(scene->updateLightmaps());
  EXPECT_EQ(4u, crate1->property.textureSet);
  EXPECT_TRUE(log.has("Lightmap update: Can't find lightmap object [ghost]: object not exist "
                      "<<setup.lightmap.lm_harbor.nighttime.rain>>"));
}

// The sample's globals give the first crate of "game" its texture set 1 in
// daylight rain; the facade's weather setter applies it.
TEST_F(SceneControlsTest, TheWeatherSetterUpdatesTheLightmaps) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("game");
  ASSERT_NE(nullptr, scene);
  Model* crate1 = scene->createModel("crate", "crate_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, crate1);
  setCurrentScene(scene.get());
  SceneFacade facade;
  facade.setSkyLightMode(1);
  // Light mode 1 (day) alone leaves the texture set at 0; only with weather 2 (rain) is the pair
  // complete that the globals have an entry for.
  EXPECT_EQ(0u, crate1->property.textureSet);
  facade.setWeather(2);
  EXPECT_EQ(1u, crate1->property.textureSet);
  setCurrentScene(nullptr);
}

// Stands in for the input side and writes down the order of the calls; the two results let a test
// make either step fail.
class RecordingInput : public SceneMainCharacterInput {
 public:
  bool detach() override {
    steps.push_back("detach");
    return detachResult;
  }
  bool attach(const TimeFrame&) override {
    steps.push_back("attach");
    return attachResult;
  }
  bool detachResult = true;
  bool attachResult = true;
  std::vector<std::string> steps;
};

TEST_F(SceneControlsTest, TheMainCharacterIsTakenBetweenDetachAndAttach) {
  Scene scene("game");
  const ObjectHandle first(7u), second(9u);
  // With no input installed the handle is simply taken.
  EXPECT_TRUE(scene.setMainCharacter(first));
  EXPECT_EQ(first, scene.mainCharacterHandle());
  RecordingInput input;
  setSceneMainCharacterInput(&input);
  input.detachResult = false;
  // A failed detach stops the change before anything happens: attach is not called and the first
  // handle stays.
  EXPECT_FALSE(scene.setMainCharacter(second));
  EXPECT_EQ(first, scene.mainCharacterHandle());
  input.detachResult = true;
  input.attachResult = false;
  // A failed attach comes too late to stop the change: the call returns false, yet the second
  // handle is already in place. A caller can't read false as "nothing changed".
  EXPECT_FALSE(scene.setMainCharacter(second));
  EXPECT_EQ(second, scene.mainCharacterHandle());
  // The first "detach" is from the refused change, the pair after it from the change whose attach
  // failed.
  EXPECT_EQ((std::vector<std::string>{"detach", "detach", "attach"}), input.steps);
  // The installed pointer refers to a local object, so it is taken out before that object goes.
  setSceneMainCharacterInput(nullptr);
}

TEST_F(SceneControlsTest, RemovingATriggerTheSceneDoesNotHoldIsReported) {
  Scene scene("game");
  LogCapture log;
  // A null trigger is handled like one that is not in the list: false and a message.
  EXPECT_FALSE(scene.triggers().remove(nullptr));
  EXPECT_TRUE(log.has("Can't find trigger to delete"));
}

}  // namespace
