// The game-world facade of the application: every operation's answer and
// message without a current scene, the lookups and object lists of a
// loaded scene, the object commands and their refusals, the soft 3D
// attenuation of play3dSound and the main character's hand-over.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "core/game_time.h"
#include "geometry/zelk_pose.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/particle.h"
#include "objects/sprite.h"
#include "objects/world_effects.h"
#include "platform/clock.h"
#include "script/script_call.h"
#include "sound/sound.h"
#include "sound/sound_packages.h"
#include "sound/sound_script.h"
#include "sound/sound_system.h"
#include "tests/app/application_facade_fixture.h"
#include "tests/support/test_support.h"
#include "world/scene.h"

namespace {

using scene_world::at;

// Results of different types become text, so one table of string-returning calls can hold every
// kind of operation. A typed pointer reaches this overload by a standard conversion, which
// outranks the user-defined one to ObjectHandle; handles take the overload below.
std::string none(const void* pointer) { return pointer ? "some" : "none"; }
std::string none(ObjectHandle handle) { return handle.isNull() ? "none" : "some"; }
std::string flag(bool value) { return value ? "true" : "false"; }

// One operation without a scene: what it gives and the lines it logs.
struct NoSceneCase {
  // Shown through SCOPED_TRACE, so a failure in the shared loop names the operation it came from.
  const char* name;
  // Takes the application as a parameter, so most entries need no capture; the others capture only
  // the test's local inputs by reference.
  std::function<std::string(Application&)> call;
  std::string result;
  // Compared as a whole with the captured log: order and number count, and an empty list demands
  // that the call logs nothing.
  std::vector<std::string> lines;
};

// Calls the facade on an application that never loaded a scene. The cases run in table order on
// the same application, so an entry that left a scene or a sound behind would change the answers
// expected from later ones.
TEST_F(FacadeWorldTest, EveryOperationAnswersNeutrallyWithoutAScene) {
  ASSERT_TRUE(databaseReady);
  ASSERT_EQ(nullptr, currentScene());
  // These inputs stand before the table because its lambdas capture them by reference and run only
  // in the loop below; they have to outlive it.
  const Matrix34 place(1.0f);
  TimeFrame frame;
  ZelkPose_Model modelPose;
  ZelkPose_Trigger triggerPose;
  const NoSceneCase cases[] = {
      {"hasScene", [](Application& a) { return flag(a.world.hasScene()); }, "false", {}},
      {"findModelTrigger", [](Application& a) { return none(a.world.findModelTrigger("k")); }, "none",
       {}},
      {"triggerKey", [](Application& a) { return std::string(a.world.triggerKey("t")); }, "", {}},
      {"objectForModelPose",
       [&](Application& a) { return none(a.world.objectForModelPose(modelPose)); }, "none", {}},
      {"objectForTriggerPose",
       [&](Application& a) { return none(a.world.objectForTriggerPose(triggerPose)); }, "none", {}},
      // Only an empty line says that the particle lookup had no scene.
      {"findParticle", [](Application& a) { return none(a.world.findParticle("p", true)); }, "none",
       {""}},
      {"findLight", [](Application& a) { return none(a.world.findLight("l", true)); }, "none",
       {"Can't find game light with name [l]"}},
      {"findDialog", [](Application& a) { return none(a.world.findDialog("d", true)); }, "none",
       {"Can't find game dialog with name [d]"}},
      {"findSprite", [](Application& a) { return none(a.world.findSprite(nullptr, true)); }, "none",
       {}},
      {"findSpriteNamed", [](Application& a) { return none(a.world.findSprite("s", false)); }, "none",
       {}},
      {"findObject", [](Application& a) { return none(a.world.findObject("o", true)); }, "none",
       {"Can't find game object with name [o]"}},
      {"objectListOfType", [](Application& a) { return none(a.world.objectListOfType(1)); }, "none",
       {}},
      {"countObjectsOfType",
       [](Application& a) { return std::to_string(a.world.countObjectsOfType(1)); }, "0", {}},
      {"objectNameAt", [](Application& a) { return a.world.objectNameAt(1, 0); }, "INVALID",
       {"Can't enum  obj name for index [0]"}},
      {"findObjectIndex",
       [](Application& a) { return std::to_string(a.world.findObjectIndex(1, "Crate")); }, "-1",
       {"Can't enum  obj find [crate]: requested type is empty"}},
      {"findObjectIndexWaypoint",
       [](Application& a) { return std::to_string(a.world.findObjectIndex(15, "door")); }, "-1",
       {"Can't search waypoints: Create scene first"}},
      {"currentSceneName", [](Application& a) { return std::string(a.world.currentSceneName()); }, "",
       {}},
      {"currentScreenName", [](Application& a) { return std::string(a.world.currentScreenName()); },
       "", {}},
      {"collectModelsInView",
       [](Application& a) {
         Matrix34 out(1.0f);
         return flag(a.world.collectModelsInView(out, true));
       },
       "false", {}},
      {"isMainDialogActive", [](Application& a) { return flag(a.world.isMainDialogActive()); },
       "false", {}},
      // No collision world: nothing is hit within the ray's 2 units.
      {"castRay",
       [](Application& a) {
         // The 7s are a marker: if the call wrote to the normal, " normal" would be appended to
         // the text and the comparison would fail. The distance is compared as std::to_string
         // prints it, with six decimals, so the unhit ray of length 2 gives "2.000000".
         Vector3 normal(7.0f, 7.0f, 7.0f);
         const float d = a.world.castRay(Vector3(), Vector3(0, -1, 0), 2.0f, 0x81, &normal);
         return std::to_string(d) + (normal == Vector3(7.0f, 7.0f, 7.0f) ? "" : " normal");
       },
       "2.000000", {}},
      {"createModel",
       [&](Application& a) { return none(a.world.createModel("crate", "c", place, 0)); }, "none", {}},
      {"createLight", [&](Application& a) { return none(a.world.createLight("lamp", "l", place)); },
       "none", {}},
      {"createDialog", [](Application& a) { return none(a.world.createDialog("d.l", true)); }, "none",
       {}},
      {"createParticleAt",
       [&](Application& a) { return none(a.world.createParticleAt("sparks", "s", place)); }, "none",
       {}},
      {"play3dParticle", [&](Application& a) { return flag(a.world.play3dParticle("sparks", place)); },
       "false", {"Can't play 3d particle [sparks]: scene not loaded"}},
      {"markSceneModelsDirty",
       [](Application& a) {
         // An operation that returns nothing is given an empty text, so the case rests on the call
         // returning normally and on the captured log being empty.
         a.world.markSceneModelsDirty();
         return std::string();
       },
       "", {}},
      {"createSceneSound",
       [](Application& a) { return none(a.world.createSceneSound(0, "s", "alias", 0)); }, "none",
       {"Can't create sound [s]: Create scene first"}},
      {"deleteSceneSound",
       [](Application& a) {
         a.world.deleteSceneSound(0, "s");
         return std::string();
       },
       "", {"Can't delete sound [s]: Create scene first"}},
      // Without a sound device the play counts as done.
      {"playSceneSound", [](Application& a) { return flag(a.world.playSceneSound(0, "s", "a", 0)); },
       "true",
       {"Can't create sound [s]: Create scene first", "can't play sound [s]: Sound not created"}},
      {"findSceneSound", [](Application& a) { return none(a.world.findSceneSound(0, "s")); }, "none",
       {"Can't search scene sounds: Create scene first"}},
      {"play3dSound",
       [](Application& a) { return flag(a.world.play3dSound("boom", Vector3(), nullptr)); }, "false",
       {}},
      {"playGlobalSound", [](Application& a) { return flag(a.world.playGlobalSound("click", 0.5f)); },
       "false", {}},
      {"stopSoundEffects", [](Application& a) { return flag(a.world.stopSoundEffects(nullptr)); },
       "false", {"Can't stop sound effects: required unique group name"}},
      {"generateRainMap", [](Application& a) { return flag(a.world.generateRainMap()); }, "false",
       {"Can't generate rain map: load scene first"}},
      {"showRain", [](Application& a) { return flag(a.world.showRain(true)); }, "false",
       {"Can't change rain visibility: load scene first"}},
      {"findWaypoint", [](Application& a) { return none(a.world.findWaypoint(0, "w", true)); },
       "none", {"Can't search waypoints: Create scene first"}},
      {"findNearestWaypoint",
       [](Application& a) { return none(a.world.findNearestWaypoint("w", Vector3())); }, "none",
       {"Can't search nearest waypoints: Create scene first"}},
      {"findWaypointPose", [](Application& a) { return none(a.world.findWaypointPose("w", true)); },
       "none", {"Can't search waypoints: Create scene first"}},
      {"currentWaypoints", [](Application& a) { return none(a.world.currentWaypoints()); }, "none",
       {}},
      {"currentScreenActions", [](Application& a) { return none(a.world.currentScreenActions()); },
       "none", {}},
      {"selectActionsScreen", [](Application& a) { return flag(a.world.selectActionsScreen("s")); },
       "false", {"Can't select actions screen: load scene first"}},
      {"currentScreenActionsIndex",
       [](Application& a) { return std::to_string(a.world.currentScreenActionsIndex()); }, "-1", {}},
      {"actionAtCursor", [](Application& a) { return std::to_string(a.world.actionAtCursor()); },
       "-1", {}},
      {"sceneSkyWeather", [](Application& a) { return std::to_string(a.world.sceneSkyWeather()); },
       "0", {}},
      {"sceneSkyLightMode", [](Application& a) { return std::to_string(a.world.sceneSkyLightMode()); },
       "1", {}},
      {"setMainCharacter", [](Application& a) { return flag(a.world.setMainCharacter(ObjectHandle())); },
       "false", {"Can't set main character: load scene first"}},
      {"setMainCharacterByName",
       [](Application& a) { return flag(a.world.setMainCharacterByName("hero")); }, "false",
       {"Can't find game object with name [hero]",
        "Can't set main character to object [hero]: Object NOT found"}},
      {"mainCharacter", [](Application& a) { return none(a.world.mainCharacter()); }, "none",
       {"Can't get main character: load scene first"}},
      {"mainController", [](Application& a) { return none(a.world.mainController()); }, "none", {}},
      {"releaseMainControllerInput",
       [](Application& a) { return flag(a.world.releaseMainControllerInput()); }, "true", {}},
      {"attachMainCharacterInput",
       [&](Application& a) { return flag(a.world.attachMainCharacterInput(frame)); }, "true", {}},
      {"perFrame",
       [&](Application& a) {
         // The frame steps share one case: each must return without a scene and log nothing. A
         // stray line here is traced only to "perFrame", not to the single step.
         a.world.sceneUpdateMotion(frame);
         a.world.sceneUpdateAnimation(frame);
         a.world.sceneUpdateFinish(frame);
         a.world.sceneUpdateState(frame);
         a.world.sceneUpdateWaypointLinks(frame, 1, 1);
         a.world.sceneUpdateTimers(frame);
         return std::string();
       },
       "", {}},
      {"sceneTimers", [](Application& a) { return none(a.world.sceneTimers()); }, "none",
       {"Can't get timers interface: Create scene first"}},
  };
  for (const NoSceneCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case keeps the lines of one operation out of the next one's
    // comparison.
    LogCapture log;
    // The call has to come before the log is read on the next line, since it is what produces
    // those lines.
    EXPECT_EQ(c.result, c.call(app));
    EXPECT_EQ(c.lines, log.texts());
  }
}

// The screen sprite is the null name's; an empty name finds nothing and
// says nothing; reports name what was looked for.
TEST_F(FacadeWorldTest, LookupsFindTheLoadedScenesObjects) {
  // Builds its objects by hand in the loaded scene, whose data file places none. The counts and
  // indices further down therefore depend on exactly the three objects made here.
  ASSERT_TRUE(databaseReady);
  Scene* scene = loadGame();
  ASSERT_NE(nullptr, scene);
  EXPECT_TRUE(app.world.hasScene());
  EXPECT_STREQ("game", app.world.currentSceneName());
  Model* crate = app.world.createModel("crate", "crate_1", at(0, 0, -4), 0);
  // The capital is deliberate: the index search lower-cases only the name asked for, so this
  // object serves as the one it cannot find.
  Model* upper = app.world.createModel("crate", "Crate_2", at(3, 0, -4), 0);
  Sprite* screen = scene->createSprite("screen", "screen_1", Matrix34(1.0f));
  ASSERT_TRUE(crate && upper && screen);

  // Starts after the scene and its objects are made, so whatever loading logs does not reach the
  // checks below.
  LogCapture log;
  // The sprite "screen_1" already exists, but it is not the current screen until setCurrentScreen
  // runs, so the null name still gives a null handle and the screen name is empty.
  EXPECT_TRUE(app.world.findSprite(nullptr, true).isNull());
  EXPECT_STREQ("", app.world.currentScreenName());
  scene->setCurrentScreen(screen);
  EXPECT_EQ(ObjectHandle(screen), app.world.findSprite(nullptr, true));
  EXPECT_STREQ("screen_1", app.world.currentScreenName());
  EXPECT_EQ(ObjectHandle(screen), app.world.findSprite("screen_1", true));
  EXPECT_TRUE(app.world.findSprite("", true).isNull());
  // Covers all the lookups since the capture began, including two that found nothing although they
  // were asked to report: the null name without a current screen, and the empty name.
  EXPECT_TRUE(log.texts().empty()) << ::testing::PrintToString(log.texts());

  struct Lookup {
    const char* name;
    // The argument is the report flag passed on to the lookup: false has to miss silently, true
    // has to miss with the line below.
    std::function<ObjectHandle(bool)> find;
    const char* line;
  };
  const Lookup lookups[] = {
      {"object", [&](bool r) { return app.world.findObject("crate_9", r); },
       "Can't find game object with name [crate_9]"},
      {"sprite", [&](bool r) { return app.world.findSprite("sign", r); },
       "Can't find game sprite with name [sign]"},
      {"particle", [&](bool r) { return app.world.findParticle("smoke", r); },
       "Can't find particle with name [smoke]"},
      {"light", [&](bool r) { return app.world.findLight("lamp", r); },
       "Can't find game light with name [lamp]"},
      {"dialog", [&](bool r) { return app.world.findDialog("talk.hello", r); },
       "Can't find game dialog with name [talk.hello]"},
  };
  // Each missing name is looked up twice. The quiet call comes first and the log is checked in
  // between, so the single line at the end can only come from the reporting call.
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(l.name);
    log.clear();
    EXPECT_TRUE(l.find(false).isNull());
    EXPECT_TRUE(log.texts().empty()) << ::testing::PrintToString(log.texts());
    EXPECT_TRUE(l.find(true).isNull());
    EXPECT_EQ(std::vector<std::string>{l.line}, log.texts());
  }
  EXPECT_EQ(ObjectHandle(crate), app.world.findObject("crate_1", true));

  // Lists count from 0; the count itself is out of range.
  log.clear();
  // The two crates created above are the only models, in order of creation, so the valid indices
  // are 0 and 1. Index 2 equals the count and is refused just like -1.
  EXPECT_EQ(2, app.world.countObjectsOfType(GameObjectType_MODEL));
  EXPECT_EQ("crate_1", app.world.objectNameAt(GameObjectType_MODEL, 0));
  EXPECT_EQ("Crate_2", app.world.objectNameAt(GameObjectType_MODEL, 1));
  EXPECT_EQ("INVALID", app.world.objectNameAt(GameObjectType_MODEL, 2));
  EXPECT_EQ("INVALID", app.world.objectNameAt(GameObjectType_MODEL, -1));
  // No light list exists here, so this refusal has the short message without "INDEX IS INVALID";
  // that ending belongs to a list that exists but is asked for a bad index.
  EXPECT_EQ("INVALID", app.world.objectNameAt(GameObjectType_LIGHT, 0));
  EXPECT_EQ((std::vector<std::string>{"Can't enum  obj name for index [2]: INDEX IS INVALID",
                                      "Can't enum  obj name for index [-1]: INDEX IS INVALID",
                                      "Can't enum  obj name for index [0]"}),
            log.texts());
  // The asked name is lower-cased and then compared exactly: a name with
  // capitals is never found.
  EXPECT_EQ(0, app.world.findObjectIndex(GameObjectType_MODEL, "CRATE_1"));
  // The search text becomes "crate_2", which differs from the stored "Crate_2", so the answer is
  // -1 although the object is in the list at index 1. "CRATE_1" works above because its stored
  // name is already in lower case.
  EXPECT_EQ(-1, app.world.findObjectIndex(GameObjectType_MODEL, "Crate_2"));
  EXPECT_EQ(0, app.world.findObjectIndex(GameObjectType_SPRITE, "screen_1"));
  // Type 15 searches the waypoints. With a scene loaded a miss is still -1, the same value as
  // without a scene, so the number alone does not tell the two situations apart.
  EXPECT_EQ(-1, app.world.findObjectIndex(15, "nowhere"));
  // A fatal check, because the next line dereferences the list; a kind without a list gives a null
  // pointer, as the light does below.
  ASSERT_NE(nullptr, app.world.objectListOfType(GameObjectType_SPRITE));
  EXPECT_EQ(1u, app.world.objectListOfType(GameObjectType_SPRITE)->size());
  EXPECT_EQ(nullptr, app.world.objectListOfType(GameObjectType_LIGHT));

  // The screen sprite keeps the models and particles it lists off screen.
  EXPECT_TRUE(app.world.isObjectAllowedOnScreen(*crate));
  // Puts only the first crate on the current screen's hiddenObjects. The second crate is not
  // listed and stays allowed, and so does the screen sprite itself.
  ASSERT_TRUE(Sprite::setListed(screen->hiddenObjects, ObjectHandle(crate), false));
  EXPECT_FALSE(app.world.isObjectAllowedOnScreen(*crate));
  EXPECT_TRUE(app.world.isObjectAllowedOnScreen(*upper));
  EXPECT_TRUE(app.world.isObjectAllowedOnScreen(*screen));
  // The same pair, light mode 1 and weather 0, that the facade gives without a scene, so these two
  // answers cannot show whether a scene is loaded.
  EXPECT_EQ(1, app.world.sceneSkyLightMode());
  EXPECT_EQ(0, app.world.sceneSkyWeather());
  EXPECT_NE(nullptr, app.world.sceneTimers());
}

TEST_F(FacadeWorldTest, ObjectCommandsActOnTheirKindsAndReportTheOthers) {
  ASSERT_TRUE(databaseReady && sparks);
  Scene* scene = loadGame();
  ASSERT_NE(nullptr, scene);
  Model* crate = app.world.createModel("crate", "crate_1", at(0, 0, -4), 0);
  Model* other = app.world.createModel("crate", "crate_2", at(3, 0, -4), 0);
  Particle* fire = app.world.createParticleAt("sparks", "fire", at(0, 0, -2));
  Sprite* screen = scene->createSprite("screen", "screen_1", Matrix34(1.0f));
  ASSERT_TRUE(crate && other && fire && screen);
  // A handle to the scene itself supplies an object that exists but is of a kind customizeObject
  // does not handle.
  const ObjectHandle sceneHandle(scene);

  // One refused command: the call must return false and log exactly this one line. The calls
  // capture the objects above by reference.
  struct Refusal {
    const char* name;
    std::function<bool()> call;
    const char* line;
  };
  const Refusal refusals[] = {
      {"teleport zero", [&] { return app.world.teleportObject(ObjectHandle(), "door", 1.0f); },
       "Can't teleport zero object"},
      {"teleport sprite", [&] { return app.world.teleportObject(ObjectHandle(screen), "door", 1.0f); },
       "Object type [sprite] (screen_1) not support teleport command"},
      {"reset zero", [&] { return app.world.resetParticle(ObjectHandle()); }, "Can't reset zero object"},
      {"reset model", [&] { return app.world.resetParticle(ObjectHandle(crate)); },
       "Object type [model] (crate_1) not support reset command"},
      {"play zero", [&] { return app.world.setParticlePlaying(ObjectHandle(), true); },
       "Can't change play for zero object"},
      {"play model", [&] { return app.world.setParticlePlaying(ObjectHandle(crate), true); },
       "Object type [model] (crate_1) not support customize command"},
      {"customize zero", [&] { return app.world.customizeObject(ObjectHandle(), true, nullptr); },
       "Can't customize zero object"},
      {"customize scene", [&] { return app.world.customizeObject(sceneHandle, true, nullptr); },
       "Object type [scene] (game) not support customize command"},
      {"customize element", [&] { return app.world.customizeObject(ObjectHandle(crate), false, "Roof"); },
       "Can't find element with name [Roof] in model [crate] object [crate_1]"},
  };
  // The refusals run before any command that succeeds, so the objects are still as created. In the
  // last case the message repeats "Roof" as it was given, and names both the model resource and
  // the object.
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    LogCapture log;
    EXPECT_FALSE(r.call());
    EXPECT_EQ(std::vector<std::string>{r.line}, log.texts());
  }

  // The element is found by its lower-cased name.
  EXPECT_TRUE(app.world.customizeObject(ObjectHandle(crate), false, "LID"));
  // Elements keep the order given to makeModel in the fixture: index 0 is "box" and index 1 is
  // "lid". Hiding the lid must leave the box shown.
  EXPECT_FALSE(crate->elements[1]->shown());
  EXPECT_TRUE(crate->elements[0]->shown());
  // A null element name addresses the whole object rather than one part of it.
  EXPECT_TRUE(app.world.customizeObject(ObjectHandle(screen), false, nullptr));
  EXPECT_TRUE(screen->isHidden());
  EXPECT_TRUE(app.world.setParticlePlaying(ObjectHandle(fire), false));
  EXPECT_TRUE(fire->isPaused());
  EXPECT_TRUE(app.world.setParticlePlaying(ObjectHandle(fire), true));
  EXPECT_FALSE(fire->isPaused());
  EXPECT_TRUE(app.world.resetParticle(ObjectHandle(fire)));

  // Matching by a part of the name; an empty text matches nothing; a kind
  // without a list refuses.
  EXPECT_TRUE(app.world.customizeObjectsMatching(GameObjectType_MODEL, "", false, nullptr));
  // The empty text succeeded but hid nothing. The crate also still counts as shown although its
  // lid was hidden above: hiding an element does not hide the model.
  EXPECT_TRUE(crate->shownAndPresent());
  // "_2" occurs in "crate_2" but not in "crate_1", so only the second model is hidden.
  EXPECT_TRUE(app.world.customizeObjectsMatching(GameObjectType_MODEL, "_2", false, nullptr));
  EXPECT_TRUE(crate->shownAndPresent());
  EXPECT_FALSE(other->shownAndPresent());
  // False means that the kind has no list to search. It does not mean that nothing matched: the
  // empty text above matched nothing and still gave true.
  EXPECT_FALSE(app.world.customizeObjectsMatching(GameObjectType_LIGHT, "lamp", false, nullptr));

  // A one-shot particle releases itself when finished.
  const int32_t before = app.world.countObjectsOfType(GameObjectType_PARTICLE);
  // The count is compared with the one taken just before, because the particle "fire" is already
  // in the list.
  EXPECT_TRUE(app.world.play3dParticle("sparks", at(0, 0, -3)));
  ASSERT_EQ(before + 1, app.world.countObjectsOfType(GameObjectType_PARTICLE));
  // A new particle is appended, so the one just played is the last entry of the list.
  auto* shot = dynamic_cast<Particle*>(app.world.objectListOfType(GameObjectType_PARTICLE)->back().get());
  ASSERT_NE(nullptr, shot);
  EXPECT_NE(0u, shot->flags & 0x800000u);
  // An effect name without a resource is refused even though a scene is loaded.
  EXPECT_FALSE(app.world.play3dParticle("nothing", at(0, 0, 0)));
}

// v = -ln((d - min) / (max - min)) clamped to the two values; exactly 0
// plays nothing (and says it played), a value that is not a number plays.
TEST_F(FacadeWorldTest, Play3dSoundFollowsTheSoftAttenuation) {
  // No scene is loaded: given a sound device, play3dSound works without one. The worked values
  // follow the formula above with min -2 and max 100. At 50 it is -ln(52/102), about 0.67, which
  // plays. At 400 it is -ln(402/102), about -1.37, raised to the minimum 0, which plays nothing.
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(giveSoundDevice());
  // A reference to the sound system's live settings, so every case changes what the next play
  // reads; they are put back to their defaults after the loop.
  SoundSystem::Attenuation& a = app.sound->attenuation;
  // The listener stands away from the origin, so each source is placed at 10 plus the wanted
  // distance along x.
  app.sound->listenerPosition = Vector3(10.0f, 0.0f, 0.0f);
  struct Case {
    const char* name;
    bool soft;
    float minDistance, maxDistance, minValue;
    float distance;
    // Whether a sound object must appear. The return value cannot show this, as it is true in both
    // situations.
    bool played;
  };
  // With minimum 0.01 the value at distance 100 is -ln(1) = 0, raised to 0.01, so the sound is
  // still made. With min and max both 5 and distance 5 the quotient is 0/0, not a number; it does
  // not compare equal to 0, so that sound is made too.
  const Case cases[] = {
      {"off, far away", false, -2.0f, 100.0f, 0.0f, 5000.0f, true},
      {"defaults at the maximum", true, -2.0f, 100.0f, 0.01f, 100.0f, true},
      {"defaults far away", true, -2.0f, 100.0f, 0.01f, 5000.0f, true},
      {"minimum 0 at the maximum", true, -2.0f, 100.0f, 0.0f, 100.0f, false},
      {"minimum 0 beyond the maximum", true, -2.0f, 100.0f, 0.0f, 400.0f, false},
      {"minimum 0 nearer", true, -2.0f, 100.0f, 0.0f, 50.0f, true},
      {"not a number", true, 5.0f, 5.0f, 0.0f, 5.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a.soft = c.soft;
    a.minDistance = c.minDistance;
    a.maxDistance = c.maxDistance;
    a.minValue = c.minValue;
    // Sounds of earlier cases stay in the list, so each case checks the growth and not the total.
    const int32_t before = app.sound->globalSoundCount(SOUND_CHANNEL_Effect);
    // This local hides the matrix helper of the same name inside the loop.
    const Vector3 at(10.0f + c.distance, 0.0f, 0.0f);
    EXPECT_TRUE(app.world.play3dSound("boom", at, "group"));
    ASSERT_EQ(before + (c.played ? 1 : 0), app.sound->globalSoundCount(SOUND_CHANNEL_Effect));
    if (c.played) {
      // New sounds are appended, so the last index is the one just made.
      const int32_t last = app.sound->globalSoundCount(SOUND_CHANNEL_Effect) - 1;
      auto* made = dynamic_cast<Sound*>(app.sound->globalSoundAt(SOUND_CHANNEL_Effect, last));
      ASSERT_NE(nullptr, made);
      EXPECT_NE(0u, made->flags & Sound::kPlaying);
      EXPECT_NE(0u, made->flags & Sound::k3D);
      // The sound keeps the world position it was given, not an offset from the listener: for
      // distance 5000 that is x = 5010.
      EXPECT_FLOAT_EQ(at.x, made->params3d().vPosition.x);
    }
  }
  a = SoundSystem::Attenuation();
  // The group's sounds go together; other effects stay.
  EXPECT_TRUE(app.world.play3dSound("boom", Vector3(), nullptr));
  // The number of cases above whose played field is true; adding or changing a case means
  // adjusting it. The extra one in the count is the sound just played without a group.
  const int32_t grouped = 5;
  ASSERT_EQ(grouped + 1, app.sound->globalSoundCount(SOUND_CHANNEL_Effect));
  EXPECT_TRUE(app.world.stopSoundEffects("group"));
  // The group disappears from the list within the call itself, as no update runs in between. The
  // one left is the sound without a group.
  EXPECT_EQ(1, app.sound->globalSoundCount(SOUND_CHANNEL_Effect));
  EXPECT_TRUE(app.world.stopSoundEffects("group"));  // none left is no failure
  // A missing file plays nothing.
  EXPECT_FALSE(app.world.play3dSound("nothing", Vector3(), nullptr));
}

TEST_F(FacadeWorldTest, AGlobalSoundFadesInToItsVolumeAndGoesAfterItsEnd) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(giveSoundDevice());
  // The volume is below 1 so that the later check on blend.high can tell that the argument was
  // carried into the sound's script.
  EXPECT_TRUE(app.world.playGlobalSound("click", 0.3f));
  ASSERT_EQ(1, app.sound->globalSoundCount(SOUND_CHANNEL_Effect));
  auto* click = dynamic_cast<Sound*>(app.sound->globalSoundAt(SOUND_CHANNEL_Effect, 0));
  ASSERT_NE(nullptr, click);
  // Position 0 means that the instance name begins with this prefix: the caller gave no name, so
  // one was made.
  EXPECT_EQ(0u, std::string(click->instanceName()).find("AUTO-effect-"));
  EXPECT_NE(0u, click->flags & Sound::kAutoRelease);
  EXPECT_FLOAT_EQ(0.3f, click->script().blend.high);
  TimeFrame frame;
  frame.setDeltas(0.05);
  // The envelope starts it on the next update, at 30 percent.
  for (int i = 0; i < 3; ++i) {
    // Three steps move the frame time by 0.15 s, longer than the 0.1 s file, but this loop neither
    // advances the fake clock nor mixes. The sound therefore has not ended and must still be
    // listed afterwards.
    frame.real().total += 0.05;
    app.sound->update(frame, 1);
  }
  ASSERT_EQ(1, app.sound->globalSoundCount(SOUND_CHANNEL_Effect));
  // It ends (0.1 s) and is released and deleted by the updates after.
  for (int i = 0; i < 40 && app.sound->globalSoundCount(SOUND_CHANNEL_Effect) > 0; ++i) {
    // Each pass moves the clock, the mixer and the frame time on together by 0.05 s, so playback
    // really progresses. The limit of 40 passes, 2 s in all, keeps the test finite if the sound is
    // never removed.
    platform::test::advanceFakeClock(0.05);
    platform::test::mixDirectSound();
    frame.real().total += 0.05;
    // The package update runs with the sound lock held, and leave() gives the lock back before the
    // sound system's own update is called.
    app.sound->spinEnter();
    app.sound->packages().update(frame);
    app.sound->leave();
    app.sound->update(frame, 1);
  }
  EXPECT_EQ(0, app.sound->globalSoundCount(SOUND_CHANNEL_Effect));
}

// An animation's sounds play under its group's name, which stops them
// together; untagged sounds are named automatically.
TEST_F(FacadeWorldTest, TaggedWorldSoundsPlayUnderTheirGroupAndStopTogether) {
  // Goes through worldEffects(), the interface the world's objects use, and checks that its calls
  // end up in this application's sound system.
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(giveSoundDevice());
  EXPECT_TRUE(worldEffects().play3dSound("boom", Vector3(1.0f, 0.0f, 0.0f), 0x00ABCDEF));
  EXPECT_TRUE(worldEffects().play3dSound("boom", Vector3(2.0f, 0.0f, 0.0f), 0x00ABCDEF));
  EXPECT_TRUE(worldEffects().play3dSound("boom", Vector3(3.0f, 0.0f, 0.0f), 0));
  // Two sounds share one tag and both remain: a second play under the same group does not replace
  // the first.
  ASSERT_EQ(3, app.sound->globalSoundCount(SOUND_CHANNEL_Effect));
  // The numeric tag becomes a name of eight upper-case hexadecimal digits with leading zeros kept,
  // so 0x00ABCDEF is found as "00ABCDEF". The tag 0 counts as no tag.
  EXPECT_NE(nullptr, app.sound->findGlobalSound(SOUND_CHANNEL_Effect, "00ABCDEF"));
  EXPECT_TRUE(worldEffects().stopSoundEffects("00ABCDEF"));
  ASSERT_EQ(1, app.sound->globalSoundCount(SOUND_CHANNEL_Effect));
  EXPECT_EQ(0u, std::string(app.sound->globalSoundAt(SOUND_CHANNEL_Effect, 0)->instanceName())
                    .find("AUTO-effect-"));
}

// What the sound-lock test's sleep hook saw; the first sleep lets the
// holder go.
std::atomic<bool> g_letGo{false};
// Global because the hook is a plain function and can capture nothing. Only the sleep hook adds to
// it; the holder thread yields and never sleeps.
std::vector<uint32_t> g_sleeps;
// Records the sleep first and then releases the holder, so the lock cannot be let go on account of
// a sleep that is not yet on record.
void recordSleep(uint32_t milliseconds) {
  g_sleeps.push_back(milliseconds);
  g_letGo = true;
}

// While the sound thread holds the lock the facade waits in 1 ms sleeps,
// then makes its sound.
TEST_F(FacadeWorldTest, SoundsWaitForTheSoundLockInMillisecondSleeps) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(giveSoundDevice());
  Scene* scene = loadGame();
  ASSERT_NE(nullptr, scene);
  const bool ownClock = !platform::test::fakeClockInstalled();
  if (ownClock) platform::test::installFakeClock();
  // Both globals outlive a single run of the test, so they are reset before the hook and the
  // thread can use them.
  g_letGo = false;
  g_sleeps.clear();
  platform::test::setSleepHook(&recordSleep);
  // The main thread waits for this flag before it plays; without it the facade might take the lock
  // first and never need to sleep.
  std::atomic<bool> held{false};
  std::thread holder([&] {
    // Entered and left on the same thread, since a critical section belongs to the thread that
    // entered it.
    app.sound->soundSection().enter();
    held = true;
    // A facade that blocks instead of sleeping gets the lock only after
    // this bounded wait, and without any sleep on record.
    for (long i = 0; !g_letGo && i < 20000000; ++i) std::this_thread::yield();
    app.sound->soundSection().leave();
  });
  while (!held) std::this_thread::yield();
  // The lock is taken at this point, so the call sleeps, the hook sets g_letGo, the holder leaves,
  // and only then can the sound be made.
  EXPECT_TRUE(app.world.playGlobalSound("click", 0.3f));
  // Joined before the checks, because the thread refers to locals of this test and a std::thread
  // destroyed while still joinable ends the program.
  holder.join();
  platform::test::setSleepHook(nullptr);
  if (ownClock) platform::test::removeFakeClock();
  ASSERT_FALSE(g_sleeps.empty());
  // The number of sleeps depends on thread scheduling, so only their length is fixed; the check
  // before requires at least one.
  for (uint32_t ms : g_sleeps) EXPECT_EQ(1u, ms);
  EXPECT_EQ(1, app.sound->globalSoundCount(SOUND_CHANNEL_Effect));
}

// The scene hands the main character to the input through the facade:
// without a controller the attach says so; a new one releases the old.
TEST_F(FacadeWorldTest, TheMainCharacterTakesTheInputThroughTheFacade) {
  // The crate model has no controller, so each hand-over below returns false. The test shows what
  // still changes in that situation: the current character and its mark.
  ASSERT_TRUE(databaseReady);
  Scene* scene = loadGame();
  ASSERT_NE(nullptr, scene);
  Model* first = app.world.createModel("crate", "npc2_visitor", at(0, 0, -4), 0);
  Model* second = app.world.createModel("crate", "crate_2", at(3, 0, -4), 0);
  ASSERT_TRUE(first && second);
  LogCapture log;
  EXPECT_EQ(nullptr, app.world.mainController());
  EXPECT_TRUE(app.world.mainCharacter().isNull());
  // False reports only that the input was not attached. The model is nevertheless the main
  // character afterwards and carries the flag, as the next checks show.
  EXPECT_FALSE(app.world.setMainCharacterByName("npc2_visitor"));
  EXPECT_EQ(1, log.count("Main character without controller: Attach conroller first"));
  EXPECT_EQ(ObjectHandle(first), app.world.mainCharacter());
  EXPECT_TRUE(first->flags & Model::kMainCharacter);
  EXPECT_EQ(nullptr, app.world.mainController());

  log.clear();
  EXPECT_FALSE(app.world.setMainCharacterByName("nobody"));
  EXPECT_EQ((std::vector<std::string>{
                "Can't find game object with name [nobody]",
                "Can't set main character to object [nobody]: Object NOT found"}),
            log.texts());
  // A name that is not found leaves the previous main character in place.
  EXPECT_EQ(ObjectHandle(first), app.world.mainCharacter());

  // The mark moves from the first model to the second although this call fails too for want of a
  // controller, so at no point afterwards do both carry it.
  EXPECT_FALSE(app.world.setMainCharacter(ObjectHandle(second)));
  EXPECT_FALSE(first->flags & Model::kMainCharacter);
  EXPECT_TRUE(second->flags & Model::kMainCharacter);
  // Succeeds without a controller, and also takes the mark off the current character.
  EXPECT_TRUE(app.world.releaseMainControllerInput());
  EXPECT_FALSE(second->flags & Model::kMainCharacter);
}

TEST_F(FacadeWorldTest, ScriptEventsTakeTheirNameAsLabel) {
  // "told" stores its argument in a global, which lets the test see when a call really ran;
  // "ready" gives the answer that the existence test needs.
  ASSERT_TRUE(openScriptsForFacade(
      "function told(a) said = a end\n"
      "function ready() return true end\n"));
  // The test calls the function and takes its answer.
  EXPECT_TRUE(app.world.scriptFunctionExists("ready"));
  // The function is defined but returns nothing, so the answer is false, as for an undefined name.
  // A function tested this way has to return true.
  EXPECT_FALSE(app.world.scriptFunctionExists("told"));
  {
    LogCapture log;
    EXPECT_FALSE(app.world.scriptFunctionExists("untold"));
    EXPECT_TRUE(log.has("Can't call undefined script function [untold]"));
  }
  ScriptCall call;
  // "now" arrives as the parameter a. Lua drops the surplus arguments, since "told" takes only
  // one.
  call.initTwoArgs("told", "now", "x", 0.0f);
  EXPECT_TRUE(app.world.callScriptEventNow(call, "Facade test"));
  EXPECT_EQ("now", global("said"));
  call.initTwoArgs("told", "later", "x", 0.0f);
  // The label is a temporary that dies at the end of this statement, while the call itself runs
  // later in runDueCalls. Its 200 characters also test that a long label does no harm to the
  // queued call.
  EXPECT_TRUE(app.world.queueScriptEvent(call, std::string(200, 'q').c_str()));
  // Queueing alone must not run the script: the global keeps the value of the immediate call until
  // runDueCalls.
  EXPECT_EQ("now", global("said"));
  EXPECT_TRUE(app.scriptEngine->runDueCalls());
  EXPECT_EQ("later", global("said"));
  LogCapture log;
  EXPECT_TRUE(app.world.resetScriptGlobals());
  EXPECT_TRUE(log.has("Reset globals variables values"));
  EXPECT_EQ(app.timers, app.world.timersApi());
}

TEST_F(FacadeWorldTest, OnlyTheStillFrameModeStopsActivity) {
  // Runs through the modes 0 to 11 by number, so the one exception is checked against all the
  // others in the range.
  for (int mode = 0; mode <= 11; ++mode) {
    app.cameras.cameraMode = mode;
    EXPECT_EQ(mode != CAMERA_MODE_STILLFRAME, app.cameras.activityFlag()) << mode;
  }
  // Checked before the call as well, so the change to true can only come from markWindowInactive.
  EXPECT_FALSE(app.world.windowInactive);
  EXPECT_TRUE(app.world.markWindowInactive());
  EXPECT_TRUE(app.world.windowInactive);
}

}  // namespace
