// The application's camera operations on a scene with the cameras "default"
// and "second": the camera lookup by name and during a load, the camera
// mode with its game-view and view-test flags, the camera log, the mask,
// the fixed camera rig, effects, shots and the answers without a scene.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "camera/game_camera.h"
#include "camera/scene_camera.h"
#include "characters/model_controller_factory.h"
#include "core/camera_modes.h"
#include "core/debug_switches.h"
#include "geometry/zelk_model_sprite.h"
#include "geometry/zelk_pose.h"
#include "input/input_system.h"
#include "objects/intersection_obbox.h"
#include "objects/model.h"
#include "objects/sprite.h"
#include "objects/sprite_resource.h"
#include "render/render_core.h"
#include "script/script_variable.h"
#include "script/script_variables.h"
#include "tests/objects/model_motion_fixture.h"
#include "tests/render/fake_texture_slot_services.h"
#include "tests/world/pose_world_fixture.h"
#include "tests/world/scene_sprites_fixture.h"
#include "world/save_game.h"
#include "world/scene_services.h"

namespace {

using scene_world::at;

// Tests share one scene with two cameras, "default" at index 0 (current at the start) and "second"
// at index 1. Many of them assign app.cameras.cameraMode directly to choose a starting mode
// without running a transition, then call setCameraMode() for the transition under test and read
// the result from app.flags, the camera and the log.
class ApplicationCameraTest : public PoseWorldTest {
 protected:
  // The camera log switch is on for the whole fixture because many tests count the lines it lets
  // through; a test that needs silence turns it off itself.
  ApplicationCameraTest() {
    setDebugSwitches(DEBUG_CAMERA_LOG);
    scene.cameras().add("default");
    scene.cameras().add("second");
  }
  // Runs after a failed ASSERT too, so neither the debug switches nor the loading flag, which the
  // lookup test leaves set, reaches the base fixture's teardown or a later test.
  ~ApplicationCameraTest() override {
    setDebugSwitches(0);
    if (g_saveGame) g_saveGame->sceneLoading = false;
  }

  // Looks a camera up by index without making it current, unlike sceneCamera() with a name. Gives
  // null for an index without a camera object, so tests assert on it before using the pointer.
  SceneCamera* cameraAt(int32_t index) {
    SceneCameraObject* object = scene.cameras().at(index);
    return object ? sceneCameraOf(object->camera()) : nullptr;
  }
  // Whether the camera took a mode since its game camera's flags were
  // cleared: taking one starts the game camera afresh.
  static bool tookMode(SceneCamera& camera) {
    return camera.gameCamera().hasFlag(GameCamera::kFlagChanged);
  }
  // This bit and the game-view bit share app.flags, so a test that assigns the whole word presets
  // both at once.
  bool viewTest() const { return (app.flags & APP_FLAG_2D_CAMERA) != 0; }
  bool gameView() const { return (app.flags & GameWorldCameras::kGameViewFlag) != 0; }

  // A default frame for the calls whose outcome here does not depend on time; the eye height test
  // builds its own frames.
  TimeFrame frame;
  LogCapture log;
};

// A box one unit wide around the centre: with the centre at z = -10 it reaches from -10.5 to -9.5.
IntersectionOBBox boxAt(const Vector3& centre) {
  IntersectionOBBox box;
  box.setupHalfSizes(at(centre.x, centre.y, centre.z), Vector3(0.5f, 0.5f, 0.5f));
  return box;
}

// A lookup by name has a side effect: the camera found becomes the current one, which a later
// lookup with null returns. An unknown name logs a line and leaves the current camera as it was.
TEST_F(ApplicationCameraTest, ANamedCameraBecomesCurrentAndNoneIsFoundDuringALoad) {
  ASSERT_NE(nullptr, cameraAt(1));
  EXPECT_EQ(cameraAt(0), app.cameras.sceneCamera(nullptr));
  EXPECT_EQ(cameraAt(1), app.cameras.sceneCamera("second"));
  EXPECT_EQ(1, scene.cameras().currentIndex());
  EXPECT_EQ(cameraAt(1), app.cameras.sceneCamera(nullptr));
  EXPECT_EQ(nullptr, app.cameras.sceneCamera("nowhere"));
  EXPECT_EQ(1, log.count("Can't find camera with name [nowhere] (scene [game])"));
  EXPECT_EQ(1, scene.cameras().currentIndex());

  ASSERT_NE(nullptr, g_saveGame);
  // While a scene loads, even names that exist give null, and the refused lookup of "default" must
  // not move the current index away from 1.
  g_saveGame->sceneLoading = true;
  EXPECT_EQ(nullptr, app.cameras.sceneCamera(nullptr));
  EXPECT_EQ(nullptr, app.cameras.sceneCamera("default"));
  EXPECT_EQ(1, scene.cameras().currentIndex());
}

// Each mode entered from the Editor mode (the Editor mode from Observer):
// the game-view bit from either state, and the view-test flag with a camera
// whose kind the mode decides and with one that draws on the screen.
TEST_F(ApplicationCameraTest, TheGameViewAndViewTestFlagsFollowTheTablesForEveryMode) {
  // The two game-view columns give the bit expected after the change when it was clear and when it
  // was set before. Game and Fixed set it (true, true), the dialog modes and the still frame leave
  // it alone (false, true), the others clear it (false, false). Only 2D turns the view test on by
  // its own source, and only the still frame keeps it off for a camera that draws on the screen.
  const struct {
    int mode;
    bool gameViewFromClear;
    bool gameViewFromSet;
    bool viewTestByMode;
    bool viewTestOnScreen;
  } cases[] = {
      {CAMERA_MODE_OBSERVER, false, false, false, true},
      {CAMERA_MODE_GAME, true, true, false, true},
      {CAMERA_MODE_DIALOG, false, true, false, true},
      {CAMERA_MODE_DIALOG_CURSOR, false, true, false, true},
      {CAMERA_MODE_FIXED, true, true, false, true},
      {CAMERA_MODE_MOVIE, false, false, false, true},
      {CAMERA_MODE_STILLFRAME, false, true, false, false},
      {CAMERA_MODE_EDITOR, false, false, false, true},
      {CAMERA_MODE_EDITOR_FLY, false, false, false, true},
      {CAMERA_MODE_2D, false, false, true, true},
      {CAMERA_MODE_3D, false, false, false, true},
      {CAMERA_MODE_PLAYER, false, false, false, true},
  };
  SceneCamera* camera = cameraAt(0);
  ASSERT_NE(nullptr, camera);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The start must differ from the mode under test, since setting the mode already held returns
    // at once and would leave the flags untouched.
    const int start = c.mode == CAMERA_MODE_EDITOR ? CAMERA_MODE_OBSERVER : CAMERA_MODE_EDITOR;
    for (bool screen : {false, true}) {
      for (bool gameViewBefore : {false, true}) {
        // Assigning the whole word also clears the view-test bit left by the previous round, so
        // what is read afterwards comes from this change.
        app.flags = gameViewBefore ? GameWorldCameras::kGameViewFlag : 0;
        // The camera already follows the source of the mode, so taking the
        // mode keeps the source it is set to (a new source would drop it).
        app.cameras.cameraMode = c.mode;
        camera->syncMode();
        camera->setSourceOverride(screen ? kCameraSourceScreen : kCameraSourceByMode);
        // Only the stored mode goes back. The camera still follows the source of c.mode, so the
        // next call sees a new mode but no new source.
        app.cameras.cameraMode = start;
        ASSERT_TRUE(app.cameras.setCameraMode(c.mode, frame));
        EXPECT_EQ(c.mode, app.cameras.cameraMode);
        EXPECT_EQ(gameViewBefore ? c.gameViewFromSet : c.gameViewFromClear, gameView());
        EXPECT_EQ(screen ? c.viewTestOnScreen : c.viewTestByMode, viewTest()) << screen;
      }
    }
  }
}

// Taking a mode whose source differs drops the camera's own source; the
// modes that keep the source that drove before keep the screen of the 2d
// view (not the shot blender's) and with it the view test.
TEST_F(ApplicationCameraTest, ANewSourceDropsTheCamerasOwnSourceAndTheKeepModesHoldTheLast) {
  SceneCamera* camera = cameraAt(0);
  ASSERT_NE(nullptr, camera);
  // sourceBefore is the camera's own source set between the two changes, sourceAfter what is left
  // of it. Entering Editor with a source by mode turns it into an explicit one after 2D (the
  // screen) and after Fixed (the fixed rig), but after Player it stays by mode.
  const struct {
    int from;
    int to;
    int32_t sourceBefore;
    int32_t sourceAfter;
    bool viewTest;
  } cases[] = {
      {CAMERA_MODE_GAME, CAMERA_MODE_FIXED, kCameraSourceScreen, kCameraSourceByMode, false},
      {CAMERA_MODE_GAME, CAMERA_MODE_DIALOG, kCameraSourceScreen, kCameraSourceScreen, true},
      {CAMERA_MODE_2D, CAMERA_MODE_EDITOR, kCameraSourceByMode, kCameraSourceScreen, true},
      {CAMERA_MODE_FIXED, CAMERA_MODE_EDITOR, kCameraSourceByMode, kCameraSourceFixedRig, false},
      {CAMERA_MODE_PLAYER, CAMERA_MODE_EDITOR, kCameraSourceByMode, kCameraSourceByMode, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    // No row starts from Observer, so the step into c.from is a real change whatever the previous
    // row left behind.
    app.cameras.cameraMode = CAMERA_MODE_OBSERVER;
    ASSERT_TRUE(app.cameras.setCameraMode(c.from, frame));
    // Set only after c.from has been entered, because entering a mode with a new source would drop
    // it again.
    camera->setSourceOverride(c.sourceBefore);
    ASSERT_TRUE(app.cameras.setCameraMode(c.to, frame));
    EXPECT_EQ(c.sourceAfter, camera->sourceOverride());
    // The camera records the kind that belongs to the new mode even when its own source overrides
    // it, as in the row from Game to Dialog, where the screen still drives.
    EXPECT_EQ(cameraSourceKindOfMode(c.to), camera->lastSourceKind());
    EXPECT_EQ(c.viewTest, viewTest());
  }
}

// Forcing keeps the requested mode apart from the effective one: the log line names 2d as the mode
// set and Player as the mode the camera is in, and the view test follows the effective one.
TEST_F(ApplicationCameraTest, TheForcedPlayerViewCountsAsPlayerAndWithoutACameraNoViewTest) {
  SceneCamera* camera = cameraAt(0);
  ASSERT_NE(nullptr, camera);
  app.cameras.cameraMode = CAMERA_MODE_GAME;
  ASSERT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_2D, frame));
  EXPECT_TRUE(viewTest());
  EXPECT_TRUE(app.cameras.forceCameraMode(frame));
  EXPECT_EQ(CAMERA_MODE_PLAYER, app.effectiveCameraMode());
  EXPECT_FALSE(viewTest());
  EXPECT_EQ(1, log.count("Set camera mode to [2d]. Now camera in [Player]"));
  // Forced, the 2d mode no longer places the camera on a screen.
  EXPECT_EQ(1, log.count("Fail assign camera position to NULL screen"));

  // With the flags cleared first, a view-test bit could only come from the change below. The bare
  // scene has no camera, so the change succeeds but leaves the bit clear.
  app.flags = 0;
  Scene bare("bare");
  setCurrentScene(&bare);
  app.cameras.cameraMode = CAMERA_MODE_GAME;
  EXPECT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_2D, frame));
  EXPECT_FALSE(viewTest());
  // The fixture's scene becomes current again before the local one is released, so the current
  // scene never points at an object that is gone.
  setCurrentScene(&scene);
  bare.release();
}

TEST_F(ApplicationCameraTest, TheSameModeDoesNothingAndModesOutsideTheRangeAreRefused) {
  SceneCamera* camera = cameraAt(0);
  ASSERT_NE(nullptr, camera);
  ASSERT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_FIXED, frame));
  EXPECT_TRUE(tookMode(*camera));
  // Clearing the flags lets tookMode() tell whether the calls that follow reach the camera; the
  // number of log lines is kept for the same purpose.
  camera->gameCamera().setFlags(0);
  const size_t lines = log.texts().size();
  app.flags = 0;
  EXPECT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_FIXED, frame));
  EXPECT_FALSE(tookMode(*camera));
  EXPECT_EQ(lines, log.texts().size());
  EXPECT_EQ(0u, app.flags);

  // The values just outside both ends of the range: the twelve modes are numbered 0 to 11. A
  // refused value logs its own line and leaves the stored mode at Fixed.
  for (int mode : {12, -1}) {
    EXPECT_FALSE(app.cameras.setCameraMode(mode, frame));
    EXPECT_EQ(1, log.count("Can't set game camera mode to invalid value [" + std::to_string(mode) +
                           "]. Valid range is 0..11"));
    EXPECT_EQ(CAMERA_MODE_FIXED, app.cameras.cameraMode);
  }
  // The changed flag was last cleared before the repeated Fixed call, so this covers the two
  // refused values as well.
  EXPECT_FALSE(tookMode(*camera));
  EXPECT_EQ(kCameraSourceFixedRig, camera->lastSourceKind());
}

// The camera takes each mode (its game camera starts afresh, it follows the
// mode's source) and with the reset the first pointer rig moves on: an eye
// height blend started at 1 s has ended by 2 s.
TEST_F(ApplicationCameraTest, TheCameraTakesTheModeWithTheResetOfTheOldMode) {
  SceneCamera* camera = cameraAt(0);
  ASSERT_NE(nullptr, camera);
  ASSERT_NE(nullptr, g_input);
  PointerCameraRig& rig = g_input->cameraRig();
  TimeFrame started, later;
  started.game().total = 1.0;
  later.game().total = 2.0;
  // The reset column tells whether leaving that mode moves the pointer rig on. Fixed is missing as
  // a start because it is the target, and setting it again would do nothing.
  const struct {
    int from;
    bool reset;
  } cases[] = {
      {CAMERA_MODE_OBSERVER, true}, {CAMERA_MODE_GAME, false},       {CAMERA_MODE_DIALOG, false},
      {CAMERA_MODE_DIALOG_CURSOR, false}, {CAMERA_MODE_MOVIE, true}, {CAMERA_MODE_STILLFRAME, false},
      {CAMERA_MODE_2D, true},
  };
  for (const auto& c : cases) {
    app.cameras.cameraMode = c.from;
    camera->gameCamera().setFlags(0);
    // Each row starts a fresh blend from height 0 to 2; otherwise the height reached in an earlier
    // row would hide a missing reset.
    rig.setEyeHeightNow(0.0f);
    rig.setEyeHeightTarget(2.0f, started);
    ASSERT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_FIXED, later));
    EXPECT_TRUE(tookMode(*camera)) << c.from;
    EXPECT_EQ(kCameraSourceFixedRig, camera->lastSourceKind()) << c.from;
    // With the reset the rig is updated at 2 s, when the blend is over, and stands at 2. Without
    // it nobody updates the rig, so the height is still 0 although the same time has passed.
    EXPECT_FLOAT_EQ(c.reset ? 2.0f : 0.0f, rig.eyeHeight()) << c.from;
  }
  // One line for each row, seven here; the count is taken from the table so that adding a row
  // needs no change.
  EXPECT_EQ(int(sizeof cases / sizeof cases[0]),
            log.count("Set camera mode to [Fixed]. Now camera in [Fixed]"));
}

// The switch silences only the messages, not the work: with it off the mode and the mask still
// change. The same operations log again once it is back on.
TEST_F(ApplicationCameraTest, TheCameraLogLinesNeedTheCameraLogSwitch) {
  app.cameras.cameraMode = CAMERA_MODE_GAME;
  setDebugSwitches(0);
  EXPECT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_FIXED, frame));
  EXPECT_TRUE(app.cameras.setCameraMask("dialog"));
  EXPECT_TRUE(app.cameras.switchScreen());
  EXPECT_EQ(0, log.count("Set camera mode to [Fixed]. Now camera in [Fixed]"));
  EXPECT_EQ(0, log.count("Set camera mask to [dialog]"));
  EXPECT_EQ("dialog", app.cameras.cameraMask);
  setDebugSwitches(DEBUG_CAMERA_LOG);
  EXPECT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_GAME, frame));
  EXPECT_TRUE(app.cameras.switchScreen());
  EXPECT_EQ(1, log.count("Set camera mode to [Game]. Now camera in [Game]"));
  // No sprite has been made the current screen, so the switch succeeds and the log names it NULL.
  EXPECT_EQ(1, log.count("Switch current screen to [NULL]"));
}

TEST_F(ApplicationCameraTest, TheMaskIsCutAndOnlyAChangeIsLogged) {
  EXPECT_TRUE(app.cameras.setCameraMask("dialog"));
  EXPECT_TRUE(app.cameras.setCameraMask("dialog"));
  EXPECT_EQ(1, log.count("Set camera mask to [dialog]"));
  // Of 200 characters 127 are kept, and the call still answers true, so a caller is not told of
  // the cut.
  const std::string longMask(200, 'm');
  EXPECT_TRUE(app.cameras.setCameraMask(longMask.c_str()));
  EXPECT_EQ(std::string(127, 'm'), app.cameras.cameraMask);
  // Null counts as an empty mask. It differs from the mask held before, so this change is logged
  // too.
  EXPECT_TRUE(app.cameras.setCameraMask(nullptr));
  EXPECT_EQ("", app.cameras.cameraMask);
  EXPECT_EQ(1, log.count("Set camera mask to []"));
}

TEST_F(ApplicationCameraTest, TheScaleTableIsTakenAgainWithEveryMode) {
  ASSERT_TRUE(databaseReady);
  Model* barrel = scene.createModel("crate", "barrel", at(0, 0, -3), 0);
  ASSERT_NE(nullptr, barrel);
  app.scriptVariables->loadDefaults();
  ScriptVariable* root = app.scriptVariables->root(VAR_GLOBALS);
  // The path has to exist before findByPath() is dereferenced on the next line, which is why its
  // creation is asserted.
  ASSERT_TRUE(ScriptVariable::createPath(root, "scale.game.barrel"));
  ScriptVariable::findByPath(root, "scale.game.barrel")->setNumber(2.5f);
  app.cameras.cameraMode = CAMERA_MODE_GAME;
  // The table's 2.5 applies in the 3D mode; going back to Game, the barrel returns to 1. Each
  // change works the scale out anew, so the earlier factor does not linger.
  ASSERT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_3D, frame));
  EXPECT_FLOAT_EQ(2.5f, barrel->scale().x);
  ASSERT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_GAME, frame));
  EXPECT_FLOAT_EQ(1.0f, barrel->scale().x);
}

TEST_F(ApplicationCameraTest, TheFixedRigTakesTheCameraWaypoint) {
  ZelkPose_Camera lookout;
  lookout.setName("lookout");
  lookout.transform = at(1.0f, 2.0f, 3.0f);
  ZelkPose_Point spot("spot", at(4.0f, 0.0f, 0.0f));
  // The package must be written before the waypoint set loads, since load() reads both waypoints
  // from it. The position of "lookout" becomes the pivot of the fixed rig and the second argument
  // its distance.
  writePackage(pose_world::sourceText({&lookout, &spot}));
  ASSERT_TRUE(databaseReady);
  scene.waypointSet().load();
  ASSERT_NE(nullptr, g_input);

  EXPECT_TRUE(app.cameras.setFixedCameraWaypoint("lookout", 6.5f));
  const Vector3& pivot = g_input->fixedCameraRig().pivot();
  EXPECT_FLOAT_EQ(1.0f, pivot.x);
  EXPECT_FLOAT_EQ(2.0f, pivot.y);
  EXPECT_FLOAT_EQ(3.0f, pivot.z);
  EXPECT_FLOAT_EQ(6.5f, g_input->fixedCameraRig().distance());

  // A point waypoint is no camera waypoint.
  EXPECT_FALSE(app.cameras.setFixedCameraWaypoint("spot", 1.0f));
  EXPECT_EQ(1, log.count(
                   "Can't setup fixed camera position to camera waypoint [spot]: Waypoint not found"));
  // The refused call asked for a distance of 1; the rig still has 6.5, so a failure changes
  // nothing.
  EXPECT_FLOAT_EQ(6.5f, g_input->fixedCameraRig().distance());
}

TEST_F(ApplicationCameraTest, ShotsEffectsTargetsAndTheViewVolumeOfANamedCamera) {
  // The camera names the effects it has; the known ones are taken.
  EXPECT_FALSE(app.cameras.setCameraEffect("blur", "second"));
  EXPECT_EQ(1, log.count("Can't set effect: invalid name: possible names is [none, crazy, ]"));
  // The name is matched without regard to case: "Crazy" selects the effect listed as "crazy".
  EXPECT_TRUE(app.cameras.setCameraEffect("Crazy", "second"));
  EXPECT_EQ(SceneCamera::kEffectCrazy, cameraAt(1)->effect());
  // Null means the current camera, which is "second" since the calls above named it; the effect is
  // therefore cleared on camera 1.
  EXPECT_TRUE(app.cameras.setCameraEffect("none", nullptr));
  EXPECT_EQ(SceneCamera::kEffectNone, cameraAt(1)->effect());
  EXPECT_FALSE(app.cameras.runCameraCommand("shot default 1", frame, nullptr));
  EXPECT_TRUE(app.cameras.clearCameraStack(frame, nullptr));
  EXPECT_FALSE(app.cameras.clearCameraStack(frame, "nowhere"));
  EXPECT_TRUE(app.cameras.cameraTarget(nullptr).isNull());
  // Without a target or a hovered screen action the World's lookups answer
  // as without them.
  EXPECT_EQ("none", app.cameras.cameraActionModel());
  EXPECT_EQ("", app.cameras.cameraActionName());
  EXPECT_EQ("none", app.cameras.cameraActionLayer());

  // The current camera ("second", since it was named) at the origin looks
  // down -z.
  cameraAt(1)->applyPose(Matrix34(1.0f), frame);
  const IntersectionOBBox ahead = boxAt(Vector3(0, 0, -10));
  const IntersectionOBBox behind = boxAt(Vector3(0, 0, 10));
  EXPECT_TRUE(app.cameras.cameraSeesVolume(ahead, nullptr));
  EXPECT_FALSE(app.cameras.cameraSeesVolume(behind, nullptr));
  // From z = 20, still looking down -z, the box at z = 10 is 10 units in front, although it lay
  // behind the camera at the origin.
  cameraAt(1)->applyPose(at(0, 0, 20), frame);
  EXPECT_TRUE(app.cameras.cameraSeesVolume(behind, "second"));
  // An unknown name does not fall back on the current camera, which has this box 30 units ahead of
  // it; without a camera the answer is false.
  EXPECT_FALSE(app.cameras.cameraSeesVolume(ahead, "nowhere"));
}

TEST_F(ApplicationCameraTest, TheLightSetTargetIsATriggerAreaOrACamera) {
  // Without a trigger of that name the light set goes to the camera's area.
  EXPECT_FALSE(app.cameras.setSceneLightset("evening_set", 2, "second"));
  EXPECT_EQ(1, log.count("Can't find waypoint [second] in scene [game]"));
  // While the view is tested directly the trigger is not asked for aloud.
  app.flags |= APP_FLAG_2D_CAMERA;
  // The first capture already holds this line once from the call above, so a fresh one is needed
  // to show that the second call adds none.
  LogCapture quiet;
  app.cameras.setSceneLightset("evening_set", 2, "second");
  EXPECT_EQ(0, quiet.count("Can't find waypoint [second] in scene [game]"));
}

// A controller that counts how often a camera mode let go of its flags.
class FlagController : public RecordingController {
 public:
  FlagController() : RecordingController(ModelControllerType_CHARACTER) {}
  void resetFlags() override { ++resets; }
  int resets = 0;
};

// Stands in for the controller factory while the hero gets its controller; it ignores the id and
// the model and hands ownership to the caller.
std::unique_ptr<ModelControllerService> makeFlagController(int32_t, Model&) {
  return std::make_unique<FlagController>();
}

TEST_F(ApplicationCameraTest, EveryModeButGameLetsTheMainControllerGoOfItsFlags) {
  ASSERT_TRUE(databaseReady);
  Model* hero = scene.createModel("hero", "hero", at(0, 0, -3), 0);
  ASSERT_NE(nullptr, hero);
  setModelControllerFactory(&makeFlagController);
  const bool made = hero->createController(1);
  // The factory is shared by all models, so the usual one is put back before the result is
  // asserted; a failed ASSERT leaves the test at once and would otherwise leave the counting
  // factory installed.
  setModelControllerFactory(&createControllerForModel);
  ASSERT_TRUE(made);
  // The cast holds because the counting factory was installed when this controller was made. The
  // pointer does not own it and is valid only as long as the hero keeps the controller.
  auto* controller = static_cast<FlagController*>(hero->controller());
  app.cameras.cameraMode = CAMERA_MODE_OBSERVER;
  // Not the main character yet: nobody is asked.
  ASSERT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_FIXED, frame));
  EXPECT_EQ(0, controller->resets);
  hero->flags |= Model::kMainCharacter;
  ASSERT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_GAME, frame));
  EXPECT_EQ(0, controller->resets);
  ASSERT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_DIALOG, frame));
  EXPECT_EQ(1, controller->resets);
  ASSERT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_GAME, frame));
  // The stored mode is Game, which by itself lets the flags be, but forced the camera counts as
  // Player, so the controller is asked a second time.
  EXPECT_TRUE(app.cameras.forceCameraMode(frame));
  EXPECT_EQ(2, controller->resets);
  hero->flags &= ~Model::kMainCharacter;
}

// The sprite data "panel" of one element, as if its header was read.
class ApplicationCameraSpritesTest : public ApplicationCameraTest {
 protected:
  ApplicationCameraSpritesTest() {
    addSpriteData("panel", {"background"}, textures);
  }
  // The scene belongs to the base fixture and would outlive the member textures. Releasing it
  // here, before the members are destroyed, lets the sprites go while the slot services still
  // exist.
  ~ApplicationCameraSpritesTest() override { scene.release(); }

  FakeSlotServices textures;
};

TEST_F(ApplicationCameraSpritesTest, TheStillFrameTakesTheSpritesOfThe2dViewAwayUntilItEnds) {
  Sprite* sprite = scene.createSprite("panel", "menu", at(0, 0, 0));
  ASSERT_NE(nullptr, sprite);
  sprite->setShown(true);
  // Showing the sprite may already have pushed it, so it is pushed only if needed; the steps must
  // begin with a pushed sprite.
  if (!sprite->pushed()) {
    ASSERT_TRUE(sprite->push());
  }
  // The steps run in order, each starting from the mode of the one before. Entering the still
  // frame from 2D pops the sprite and leaving it pushes it again, while from Game the still frame
  // leaves it pushed.
  const struct {
    int mode;
    bool pushed;
  } steps[] = {
      {CAMERA_MODE_2D, true},
      {CAMERA_MODE_STILLFRAME, false},  // leaving 2d for the still frame
      {CAMERA_MODE_GAME, true},         // leaving the still frame
      {CAMERA_MODE_STILLFRAME, true},   // from another mode nothing is popped
      {CAMERA_MODE_2D, true},
  };
  for (const auto& step : steps) {
    ASSERT_TRUE(app.cameras.setCameraMode(step.mode, frame));
    EXPECT_EQ(step.pushed, sprite->pushed()) << step.mode;
  }
}

TEST_F(ApplicationCameraSpritesTest, The2dViewNamesTheScreenItTakesItsPlaceFrom) {
  Sprite* sprite = scene.createSprite("panel", "menu", at(0, 0, 0));
  ASSERT_NE(nullptr, sprite);
  app.cameras.cameraMode = CAMERA_MODE_GAME;
  ASSERT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_2D, frame));
  EXPECT_EQ(1, log.count("Fail assign camera position to NULL screen"));
  scene.setCurrentScreen(sprite);
  // The 2D mode has to be left and entered again, because setting the mode already held would not
  // look at the new current screen.
  ASSERT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_GAME, frame));
  ASSERT_TRUE(app.cameras.setCameraMode(CAMERA_MODE_2D, frame));
  EXPECT_EQ(1, log.count("Assign camera position to screen [menu]"));
  EXPECT_TRUE(app.cameras.switchScreen());
  EXPECT_EQ(1, log.count("Switch current screen to [menu]"));
  // Still the single line from the first entry into 2D, when no screen was set; with "menu"
  // current the second entry does not add another.
  EXPECT_EQ(1, log.count("Fail assign camera position to NULL screen"));
}

// Every operation without a scene: its neutral answer and its message.
TEST(ApplicationCameraWithoutSceneTest, EachOperationAnswersAsWithoutAScene) {
  Application app;
  setCurrentScene(nullptr);
  TimeFrame frame;
  const IntersectionOBBox box = boxAt(Vector3(0, 0, -10));
  Matrix34 pose(1.0f);
  // Each lambda returns true when the answer is not the neutral one, so every row can be checked
  // with the same EXPECT_FALSE: a lookup that should be null is compared with != nullptr, a name
  // with "none" or empty text.
  const struct {
    const char* name;
    std::function<bool()> run;  // the answer
    const char* message;        // null: none
  } cases[] = {
      {"sceneCamera", [&] { return app.cameras.sceneCamera(nullptr) != nullptr; }, nullptr},
      {"cameraSeesVolume", [&] { return app.cameras.cameraSeesVolume(box, nullptr); }, nullptr},
      {"clearCameraStack", [&] { return app.cameras.clearCameraStack(frame, nullptr); }, nullptr},
      {"runCameraCommand", [&] { return app.cameras.runCameraCommand("[cam1]", frame, nullptr); }, nullptr},
      {"setCameraEffect", [&] { return app.cameras.setCameraEffect("blur", nullptr); },
       "Can't set effect [blur] to camera [NULL]: Effect NOT found"},
      {"cameraTarget", [&] { return !app.cameras.cameraTarget(nullptr).isNull(); }, nullptr},
      {"cameraActionModel", [&] { return app.cameras.cameraActionModel() != "none"; }, nullptr},
      {"cameraActionName", [&] { return !app.cameras.cameraActionName().empty(); }, nullptr},
      {"cameraActionLayer", [&] { return app.cameras.cameraActionLayer() != "none"; }, nullptr},
      {"setFixedCameraWaypoint", [&] { return app.cameras.setFixedCameraWaypoint("lookout", 2.0f); },
       "Can't setup fixed camera position to camera waypoint [lookout]: Waypoint not found"},
      {"switchScreen", [&] { return app.cameras.switchScreen(); }, "Invalid screen switch signal"},
      {"setSceneLightset", [&] { return app.cameras.setSceneLightset("day", 1, nullptr); },
       "Can't set scene lightset: Create scene first"},
      {"getPose", [&] { return app.cameras.getPose(pose, "crate_1", nullptr, 0); },
       "Can't find object or waypoint position with name [crate_1]"},
      {"getPose camera", [&] { return app.cameras.getPose(pose, "%camera%", nullptr, 0); }, nullptr},
      {"resolveDialogAlias", [&] { return !app.cameras.resolveDialogAlias("hero", 0).isNull(); },
       nullptr},
  };
  for (const auto& c : cases) {
    // A capture for each row keeps one operation's message from being counted for another and lets
    // a row with a null message require a log with no lines at all. Asking for the pose of
    // "%camera%", for example, fails silently, while an ordinary name is reported.
    LogCapture log;
    EXPECT_FALSE(c.run()) << c.name;
    if (c.message) {
      EXPECT_EQ(1, log.count(c.message)) << c.name << ": " << ::testing::PrintToString(log.texts());
    } else {
      EXPECT_TRUE(log.texts().empty()) << c.name << ": " << ::testing::PrintToString(log.texts());
    }
  }
}

}  // namespace
