// The application's poses of named things (the camera in any case, an
// object, one of its bones with the axes turned, a waypoint) with the
// options that choose and refuse a bone; object links; script events; and
// the World's members that reach them, run by the script engine.
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "camera/scene_camera.h"
#include "core/debug_switches.h"
#include "geometry/zelk_pose.h"
#include "objects/model.h"
#include "script/script_call.h"
#include "script/script_engine.h"
#include "tests/script/script_host.h"
#include "tests/world/pose_world_fixture.h"
#include "world/scene_services.h"

namespace {

using scene_world::at;

// The nearness checks are non-fatal, so one call can report up to three differing components.
// `what` names the row, because the failure location is this helper and not the test that called
// it.
void expectRow(const Vector3& expected, const Vector3& actual, const char* what) {
  EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
  EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
  EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}

void expectSame(const Matrix34& expected, const Matrix34& actual) {
  expectRow(expected.axes.row[0], actual.axes.row[0], "first row");
  expectRow(expected.axes.row[1], actual.axes.row[1], "second row");
  expectRow(expected.axes.row[2], actual.axes.row[2], "third row");
  expectRow(expected.t, actual.t, "translation");
}

// A placement at `t` turned a quarter about the vertical axis.
Matrix34 turnedAt(float x, float y, float z) {
  // Starting from the plain placement keeps the middle row and the translation; the first and
  // third rows are replaced, so a lookup that returned the position with unturned axes would fail
  // the comparison.
  Matrix34 m = at(x, y, z);
  m.axes.row[0] = Vector3(0.0f, 0.0f, -1.0f);
  m.axes.row[2] = Vector3(1.0f, 0.0f, 0.0f);
  return m;
}

class ApplicationPoseTest : public PoseWorldTest {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use `crate1`
    // without checking it again.
    ASSERT_TRUE(databaseReady);
    crate1 = scene.createModel("crate", "crate_1", turnedAt(2, 0, -5), 0);
    ASSERT_NE(nullptr, crate1);
  }

  Model* crate1 = nullptr;
  // Lives as long as the fixture, so counts taken from it add up over all the calls a test makes.
  LogCapture log;
};

TEST_F(ApplicationPoseTest, TheCameraIsFoundWhateverTheCase) {
  LogCapture quiet;
  Matrix34 out(0.0f);
  // No camera has been added yet, so the name fails. The failure is silent too: `quiet` is already
  // capturing here and must still be empty at the end.
  EXPECT_FALSE(app.cameras.getPose(out, "%CAMERA%", nullptr, 0));
  scene.cameras().add("default");
  SceneCamera* camera = sceneCameraOf(scene.currentCamera());
  ASSERT_NE(nullptr, camera);
  camera->applyPose(turnedAt(1, 7, 3), TimeFrame());
  for (const char* name : {"%camera%", "%CAMERA%", "%Camera%"}) {
    // Cleared on each pass so that the pose left by the previous spelling can't satisfy the
    // comparison.
    out = Matrix34(0.0f);
    EXPECT_TRUE(app.cameras.getPose(out, name, nullptr, 0)) << name;
    expectSame(turnedAt(1, 7, 3), out);
  }
  EXPECT_TRUE(quiet.texts().empty()) << ::testing::PrintToString(quiet.texts());
}

TEST_F(ApplicationPoseTest, AnObjectGivesItsTransformAndABoneItsTurnedTransform) {
  // The bones come with the model's pushed meshes.
  crate1->push();
  LogCapture quiet;
  Matrix34 out(0.0f);
  EXPECT_TRUE(app.cameras.getPose(out, "Crate_1", nullptr, 0));
  expectSame(turnedAt(2, 0, -5), out);

  // The index is asserted to be non-negative before it is used to read the bone's transform.
  const int32_t hinge = crate1->findBone("hinge");
  ASSERT_GE(hinge, 0);
  Matrix34 bone(0.0f);
  crate1->getBoneWorldTransform(bone, hinge);
  Matrix34 turned = bone;
  // The expected pose is the bone's world transform turned a quarter about its first axis: the
  // second row becomes the negated third, and the third becomes the old second. With rows (0,1,0)
  // and (0,0,1) that gives (0,0,-1) and (0,1,0). Both are read from `bone`, not `turned`, so the
  // first assignment can't spoil the second. The first row and translation stay.
  turned.axes.row[1] = Vector3(-bone.axes.row[2].x, -bone.axes.row[2].y, -bone.axes.row[2].z);
  turned.axes.row[2] = bone.axes.row[1];

  const struct {
    const char* name;
    const char* bone;
    uint32_t options;
  } cases[] = {
      {"crate_1:hinge", nullptr, 0},
      {"CRATE_1:HINGE", "", 0},
      {"crate_1", "hinge", 0},
      // The bone argument wins over the name's bone unless option 8 says.
      {"crate_1:nothing", "hinge", 0},
      {"crate_1:hinge", "nothing", GameWorldCameras::kPosePreferNamedBone},
  };
  // A null and an empty bone argument both leave the choice to the part of the name after the
  // colon. In the last two cases the losing bone doesn't exist.
  for (const auto& c : cases) {
    out = Matrix34(0.0f);
    EXPECT_TRUE(app.cameras.getPose(out, c.name, c.bone, c.options)) << c.name;
    expectSame(turned, out);
  }
  // Also proves that the losing bone `nothing` is not reported as missing when the other one is
  // found.
  EXPECT_TRUE(quiet.texts().empty()) << ::testing::PrintToString(quiet.texts());
}

TEST_F(ApplicationPoseTest, AMissingBoneFallsBackRefusesOrIsReported) {
  const struct {
    uint32_t options;
    bool found;
    bool objectTransform;
    // Serves as the count of the missing-bone line and as the total of all lines, so a different
    // message fails the case as well.
    int messages;
  } cases[] = {
      {0, false, false, 1},
      {GameWorldCameras::kPoseBoneFallback, true, true, 0},
      {GameWorldCameras::kPoseBoneFallback | GameWorldCameras::kPoseRefuseFallback, false, false, 0},
      {GameWorldCameras::kPoseRefuseFallback, false, false, 1},
  };
  // The fallback option alone succeeds with the object's own transform and stays silent. Adding
  // the refusing option turns that into a failure, still without a line. The refusing option alone
  // behaves as no options do: failure and one line.
  for (const auto& c : cases) {
    LogCapture lines;
    Matrix34 out(0.0f);
    EXPECT_EQ(c.found, app.cameras.getPose(out, "crate_1:tail", nullptr, c.options)) << c.options;
    if (c.objectTransform) expectSame(turnedAt(2, 0, -5), out);
    EXPECT_EQ(c.messages, lines.count("get_pose: Can't find bone [tail] in model [crate_1]"))
        << c.options;
    EXPECT_EQ(c.messages, int(lines.texts().size())) << c.options;
  }
}

TEST_F(ApplicationPoseTest, OptionTwoKeepsTheModelEvaluatedOffScreen) {
  Matrix34 out(0.0f);
  EXPECT_TRUE(app.cameras.getPose(out, "crate_1", nullptr, 0));
  // The plain lookup must leave the flag clear; otherwise the check after the marked lookup would
  // prove nothing.
  EXPECT_EQ(0u, crate1->flags & Model::kAlwaysEvaluate);
  EXPECT_TRUE(app.cameras.getPose(out, "crate_1", nullptr, GameWorldCameras::kPoseMarkModel));
  EXPECT_NE(0u, crate1->flags & Model::kAlwaysEvaluate);
}

TEST_F(ApplicationPoseTest, AWaypointGivesItsPoseAndNothingElseIsFound) {
  ZelkPose_Point spot("spot_1", turnedAt(4, 0, 1));
  writePackage(pose_world::sourceText({&spot}));
  ASSERT_TRUE(databaseReady);
  // The waypoints are loaded after the package holding `spot_1` has been written; the lookup below
  // depends on that order.
  scene.waypointSet().load();
  Matrix34 out(0.0f);
  EXPECT_TRUE(app.cameras.getPose(out, "SPOT_1", nullptr, 0));
  expectSame(turnedAt(4, 0, 1), out);

  EXPECT_FALSE(app.cameras.getPose(out, "nothing", nullptr, 0));
  EXPECT_EQ(1, log.count("Can't find object or waypoint position with name [nothing]"));
  EXPECT_FALSE(app.cameras.getPose(out, "", nullptr, 0));
  EXPECT_FALSE(app.cameras.getPose(out, nullptr, nullptr, 0));
  // The empty and the null name produce the same line, hence two.
  EXPECT_EQ(2, log.count("Can't map entity pose []"));
}

TEST_F(ApplicationPoseTest, LinksTakeTheTransformOrTwelveZerosAndRefuseLoops) {
  Model* crate2 = scene.createModel("crate", "crate_2", at(0, 0, -2), 0);
  ASSERT_NE(nullptr, crate2);
  const ObjectHandle first = crate1->handle();
  const ObjectHandle second = crate2->handle();

  // The first handle is the object that follows, the second its parent. A null local transform is
  // stored as twelve zeros, axes included, and not as an identity.
  app.cameras.linkObjects(second, first, nullptr, "hinge");
  EXPECT_EQ(first, crate2->link().target());
  EXPECT_STREQ("hinge", crate2->link().boneName());
  expectSame(Matrix34(0.0f), crate2->link().local());

  // Three axis rows come first and the translation last, so this is an unturned offset of (0.5,
  // 1.5, -2.5).
  const float local[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 1.5f, -2.5f};
  // Linking again replaces the earlier link's data: the zeros give way to this offset, and a null
  // bone name clears `hinge` to an empty string.
  app.cameras.linkObjects(second, first, local, nullptr);
  Matrix34 expected = at(0.5f, 1.5f, -2.5f);
  expectSame(expected, crate2->link().local());
  EXPECT_STREQ("", crate2->link().boneName());

  // The other way round the two would follow each other.
  app.cameras.linkObjects(first, second, nullptr, nullptr);
  EXPECT_TRUE(crate1->link().target().isNull());
  EXPECT_EQ(1, log.count("Object [crate_1] link: Fail link to [crate_2] bone []"));
  // An object linked to itself is the shortest loop and is refused as well.
  app.cameras.linkObjects(first, first, nullptr, nullptr);
  EXPECT_TRUE(crate1->link().target().isNull());

  // A null parent handle removes the link, while a null follower, as in the next call, is an error
  // that is logged.
  app.cameras.linkObjects(second, ObjectHandle(), nullptr, nullptr);
  EXPECT_TRUE(crate2->link().target().isNull());
  app.cameras.linkObjects(ObjectHandle(), first, nullptr, nullptr);
  EXPECT_EQ(1, log.count("Can't link game objects: set slave model first"));
}

TEST_F(ApplicationPoseTest, AScriptEventIsLoggedAndQueued) {
  ScriptCall call;
  call.initTwoArgs("f", "a", "b", 0.0f);
  // The second argument is the source put in front of the logged line; the call is printed with
  // its arguments quoted.
  EXPECT_TRUE(app.cameras.addScriptEvent(call, "Input"));
  EXPECT_EQ(1, log.count("Input: Add script event f('a', 'b');"));
  ScriptCall empty;
  // An empty call is still accepted and returns true, but is logged as NULL.
  EXPECT_TRUE(app.cameras.addScriptEvent(empty, "Window"));
  EXPECT_EQ(1, log.count("Window: Add script event NULL"));
  EXPECT_TRUE(app.cameras.addScriptEvent("game_close_window", "Windows message close"));
  EXPECT_EQ(1, log.count("Windows message close: Add script event game_close_window();"));
}

// The World's members run by the engine on the scene.
class ApplicationPoseScriptTest : public ApplicationPoseTest {
 protected:
  // The base fixture creates the scene and crate first. The engine then gets a reader that holds
  // an empty `main` script, and the variables get their defaults, before it is opened.
  void SetUp() override {
    ApplicationPoseTest::SetUp();
    scripts.add("main", compileLua("", "main"));
    app.scriptEngine->setResourceReader(&scripts);
    app.scriptVariables->loadDefaults();
    ASSERT_TRUE(app.scriptEngine->open());
  }

  std::string run(const std::string& text) { return runLuaText(app.scriptEngine->state(), text); }
  std::string global(const char* name) { return luaGlobalText(app.scriptEngine->state(), name); }

  MemoryScripts scripts;
};

TEST_F(ApplicationPoseScriptTest, DistanceLinksEffectsAndCameraModesFromScripts) {
  setDebugSwitches(DEBUG_CAMERA_LOG);
  scene.cameras().add("default");
  SceneCamera* camera = sceneCameraOf(scene.currentCamera());
  ASSERT_NE(nullptr, camera);
  camera->applyPose(at(2, 0, -1), TimeFrame());
  ASSERT_NE(nullptr, scene.createModel("crate", "crate_2", at(0, 0, -2), 0));

  // The statements run in order in one chunk, and the results are kept in globals for the checks
  // below. An empty return means that the script ran without an error, so refused calls give false
  // instead of raising.
  EXPECT_EQ("", run("d = world:distance2object('crate_1', '%camera%')\n"
                    "linked = world:link_objects('crate_2', 'crate_1', 'hinge')\n"
                    "orphan = world:link_objects('crate_2', 'nobody', '')\n"
                    "unlinked = world:unlink_object('crate_2')\n"
                    "effect = world:camera_effect('blur')\n"
                    "fixed = world:setCameraPose('lookout', 3)\n"
                    "world.camera = 4\n"
                    "world.camera = 1\n"
                    "world.camera = 12\n"
                    "world.camera_mask = 'dialog'\n"
                    "world:setTriggerLightSet('nowhere', 'evening', 2)\n"
                    "mode = world.camera\n"));
  // The camera is at (2, 0, -1) and the crate at (2, 0, -5), so they are 4 apart along z.
  EXPECT_EQ("4", global("d"));
  EXPECT_EQ("true", global("linked"));
  EXPECT_EQ("false", global("orphan"));
  EXPECT_EQ("true", global("unlinked"));
  EXPECT_EQ("false", global("effect"));
  EXPECT_EQ("false", global("fixed"));
  // The last assignment, 12, is outside 0..11 and refused, so the mode keeps the 1 set before it.
  EXPECT_EQ("1", global("mode"));
  EXPECT_TRUE(scene.findModel("crate_2")->link().target().isNull());
  EXPECT_EQ(1, log.count("Object  [crate_2] link: Can't find parent object [nobody] to link"));
  EXPECT_EQ(1, log.count("Can't set effect: invalid name: possible names is [none, crazy, ]"));
  EXPECT_EQ(1, log.count(
                   "Can't setup fixed camera position to camera waypoint [lookout]: Waypoint not found"));
  EXPECT_EQ(1, log.count("Set camera mode to [Fixed]. Now camera in [Fixed]"));
  EXPECT_EQ(1, log.count("Set camera mode to [Game]. Now camera in [Game]"));
  EXPECT_EQ(1, log.count("Can't set game camera mode to invalid value [12]. Valid range is 0..11"));
  EXPECT_EQ(1, log.count("Set camera mask to [dialog]"));
  EXPECT_EQ(1, log.count("Can't find waypoint [nowhere] in scene [game]"));
  // Turns the camera logging off again so that it doesn't carry over into tests run later in the
  // same process.
  setDebugSwitches(0);
}

}  // namespace
