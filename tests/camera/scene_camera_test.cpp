// The scene camera on its own: its first pose and lens, the field of view
// and zoom, the screen mapping both ways, the viewport fit, the camera modes
// and the sources they select, the effects, picking under the pointer, the
// World's events, the depth-of-field focus and the mirror view.
#include "camera/scene_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "input/input_system.h"
#include "objects/model.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/render_settings.h"
#include "render/sky_data.h"
#include "tests/camera/scene_camera_fixture.h"
#include "tests/objects/model_fixture.h"
#include "render/render_state_cache.h"
#include "tests/render/render_core_fixture.h"
#include "tests/render/render_lists_fixture.h"
#include "tests/render/video_fixture.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"

namespace {

constexpr float kPi = 3.14159265f;

float degreesOf(float radians) { return radians * 180.0f / kPi; }

class SceneCameraTest : public ::testing::Test {
 protected:
  SceneCameraTest() : savedRender(renderSettings()), savedInput(g_input) {
    renderSettings() = RenderSettings();
    g_input = &input;
  }
  ~SceneCameraTest() override {
    g_input = savedInput;
    renderSettings() = savedRender;
  }

  Matrix34 step(SceneCamera& camera, double total, double delta = 0.04) {
    camera.update(cameraTestFrame(total, delta));
    return camera.pose();
  }

  SceneCameraHostScope scope;
  TestSceneCameraHost& host = scope.host;
  RenderSettings savedRender;
  InputSystem* savedInput;
  InputSystem input;
  LogCapture log;
};

TEST_F(SceneCameraTest, ANewCameraLooksFromBehindTheOriginAlongXWithTheModeLens) {
  SceneCamera camera(nullptr, "default");
  EXPECT_STREQ("default", camera.cameraName());
  const Matrix34& pose = camera.pose();
  EXPECT_FLOAT_EQ(-20.0f, pose.t.x);
  EXPECT_FLOAT_EQ(0.0f, pose.t.y);
  EXPECT_FLOAT_EQ(-1.0f, pose.axes.row[2].x);  // looks along minus z: +x
  EXPECT_FLOAT_EQ(73.0f, camera.fov());
  EXPECT_NEAR(1.0f / std::tan(36.5f * kPi / 180.0f), camera.xScale(), 1e-5f);
  EXPECT_NEAR(camera.xScale() * 1024.0f / 768.0f, camera.yScale(), 1e-5f);
  // The origin lies ahead, in the middle of the still-frame screen.
  float x = 0.0f, y = 0.0f;
  EXPECT_TRUE(camera.worldToScreen(Vector3(0.0f, 0.0f, 0.0f), x, y));
  EXPECT_FLOAT_EQ(512.0f, x);
  EXPECT_FLOAT_EQ(384.0f, y);
  EXPECT_EQ(-1, camera.hoverAction());
  EXPECT_EQ(kCameraSourceByMode, camera.sourceOverride());
  // A name beyond its field is cut to 127 characters.
  const std::string longName(200, 'n');
  SceneCamera cut(nullptr, longName.c_str());
  EXPECT_EQ(std::string(127, 'n'), cut.cameraName());
}

TEST_F(SceneCameraTest, TheSameFieldOfViewTwiceRecomputesNothing) {
  SceneCamera camera(nullptr, "lens");
  const TimeFrame frame = cameraTestFrame(1.0, 0.0);
  camera.setFov(frame, 60.0f);
  const float far = camera.projection().m[2][2];
  sceneCameraSettings().clipFar = 10.0f;
  camera.setFov(frame, 60.0f);
  EXPECT_FLOAT_EQ(far, camera.projection().m[2][2]);
  camera.setFov(frame, 61.0f);
  EXPECT_NE(far, camera.projection().m[2][2]);
  EXPECT_FLOAT_EQ(10.0f / (0.15f - 10.0f), camera.projection().m[2][2]);
  // A negative request is the mode's default.
  camera.setFov(frame, -1.0f);
  EXPECT_FLOAT_EQ(73.0f, camera.fov());
}

TEST_F(SceneCameraTest, PointsBehindOrBesideTheCameraLandFarOffTheScreen) {
  SceneCamera camera(nullptr, "behind");
  const struct {
    Vector3 point;
    bool behind;
  } cases[] = {
      {Vector3(-30.0f, 0.0f, 0.0f), true},   // behind
      {Vector3(-20.0f, 1.0f, 3.0f), true},   // in the camera's own plane
      {Vector3(10.0f, 2.0f, -3.0f), false},  // ahead
  };
  for (const auto& c : cases) {
    float x = 0.0f, y = 0.0f;
    camera.worldToScreen(c.point, x, y);
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
    EXPECT_EQ(c.behind, x >= 20000.0f && y >= 20000.0f) << c.point.x << " " << c.point.z;
  }
}

TEST_F(SceneCameraTest, AScreenRayProjectsBackOntoItsPixel) {
  SceneCamera camera(nullptr, "ray");
  camera.applyPose(cameraLookingAlong(Vector3(1.0f, 2.0f, 3.0f), Vector3(0.3f, -0.2f, -1.0f)),
                   cameraTestFrame(0.0, 0.0));
  const float pixels[][2] = {{512.0f, 384.0f}, {10.0f, 20.0f}, {1000.0f, 700.0f}};
  for (const auto& p : pixels) {
    Vector3 origin, direction;
    ASSERT_TRUE(camera.screenToRay(p[0], p[1], origin, direction));
    EXPECT_NEAR(1.0f, direction.length(), 1e-5f);
    const Vector3 far(origin.x + 7.0f * direction.x, origin.y + 7.0f * direction.y,
                      origin.z + 7.0f * direction.z);
    float x = 0.0f, y = 0.0f;
    camera.worldToScreen(far, x, y);
    EXPECT_NEAR(p[0], x, 0.05f);
    EXPECT_NEAR(p[1], y, 0.05f);
  }
}

TEST_F(SceneCameraTest, AZoomOfTwoNarrowsTheModeLensToAboutFortyDegrees) {
  // The shot blender gives the zoom: "f100" doubles the magnification.
  Matrix34 waypoint(1.0f);
  waypoint.t = Vector3(0.0f, 1.0f, 0.0f);
  host.world.waypoints["cam1"] = waypoint;
  SceneCamera camera(nullptr, "zoom");
  CameraShotList shots;
  ASSERT_TRUE(shots.parse("[5 cam1 f100]"));
  ASSERT_TRUE(camera.blender().pushShots(shots, cameraTestFrame(1.0, 0.0)));
  EXPECT_TRUE(host.forced);
  step(camera, 1.04);
  EXPECT_FLOAT_EQ(2.0f, camera.zoom());
  const float expected = degreesOf(2.0f * std::atan(std::tan(36.5f * kPi / 180.0f) / 2.0f));
  EXPECT_NEAR(40.6f, camera.fov(), 0.05f);
  EXPECT_NEAR(expected, camera.fov(), 1e-3f);
}

TEST_F(SceneCameraTest, TheModeTableChoosesTheSourceAndStillframeKeepsWhatDroveBefore) {
  SceneCamera camera(nullptr, "modes");
  const struct {
    int32_t from;
    bool fromForced;
    int32_t to;
    int32_t resolved;  // the kind that drives in the second mode
  } cases[] = {
      {CAMERA_MODE_GAME, false, CAMERA_MODE_STILLFRAME, kCameraSourceGameRig},
      {CAMERA_MODE_FIXED, false, CAMERA_MODE_EDITOR, kCameraSourceFixedRig},
      {CAMERA_MODE_GAME, true, CAMERA_MODE_STILLFRAME, kCameraSourceKeep},  // Player: hold
      {CAMERA_MODE_STILLFRAME, false, CAMERA_MODE_2D, kCameraSourceScreen},
      {CAMERA_MODE_OBSERVER, false, CAMERA_MODE_3D, kCameraSourceAutomatic},
      {CAMERA_MODE_GAME, false, CAMERA_MODE_MOVIE, kCameraSourceHold},
  };
  double t = 1.0;
  for (const auto& c : cases) {
    host.mode = c.from;
    host.forced = c.fromForced;
    camera.syncMode();
    host.mode = c.to;
    host.forced = false;
    step(camera, t += 0.04);
    EXPECT_EQ(c.resolved, camera.resolveSourceKind(kCameraSourceByMode))
        << c.from << (c.fromForced ? " forced" : "") << " -> " << c.to;
  }
  // The forced-player flag reads as mode Player; the stored mode shows through
  // kind 11.
  host.mode = CAMERA_MODE_GAME;
  host.forced = true;
  camera.syncMode();
  EXPECT_EQ(kCameraSourceBlender, camera.resolveSourceKind(kCameraSourceByMode));
  EXPECT_EQ(kCameraSourceGameRig, camera.resolveSourceKind(kCameraSourceStoredMode));
}

TEST_F(SceneCameraTest, HoldingModesKeepThePoseAndTheScreenModeTakesTheSprite) {
  SceneCamera camera(nullptr, "sources");
  const Matrix34 start = camera.pose();
  host.mode = CAMERA_MODE_MOVIE;
  EXPECT_FLOAT_EQ(start.t.x, step(camera, 1.0).t.x);
  host.mode = CAMERA_MODE_2D;
  host.hasScreen = true;
  host.screen = cameraLookingAlong(Vector3(4.0f, 5.0f, 6.0f), Vector3(1.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(5.0f, step(camera, 1.04).t.y);
  EXPECT_TRUE(camera.assignedToScreen());
  // Without a screen sprite the pose stays.
  host.hasScreen = false;
  host.screen.t = Vector3(0.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(5.0f, step(camera, 1.08).t.y);
  // The automatic camera yields nothing yet: the pointer filter drives.
  host.mode = CAMERA_MODE_3D;
  input.motionFilter().setStartPose(
      cameraLookingAlong(Vector3(9.0f, 1.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f)), false,
      cameraTestFrame(1.1, 0.0));
  const Matrix34 automatic = step(camera, 1.14);
  EXPECT_FLOAT_EQ(input.motionFilter().output().t.x, automatic.t.x);
  EXPECT_FLOAT_EQ(input.motionFilter().output().t.z, automatic.t.z);
  EXPECT_NE(5.0f, automatic.t.y);
}

// The camera at the screen sprite draws no scene geometry: whatever the
// render lists hold (models stay visible and file their entries in the 2d
// mode), the scene drawing of source kind 7 only resets the fixed-function
// shaders, while the game view draws the same entries.
TEST_F(SceneCameraTest, TheScreenModeDrawsNoSceneGeometryWhileTheGameViewDrawsTheLists) {
  SceneCamera camera(nullptr, "screen");
  Trace trace;
  FakeRenderCore core;
  core.trace = &trace;
  core.minimum = true;
  core.hasCamera = true;
  RenderLists lists;
  g_renderLists = &lists;
  renderListServices().core = &core;
  RenderObjectLink link;
  link.setName("crate");
  auto* context = new TraceContext(&link, "crate", &trace);
  context->lists = &lists;
  context->files = {{1, 0, 1.0f, 0}};
  ASSERT_TRUE(link.attach(context));
  const auto drawn = [&](int32_t mode) {
    host.mode = mode;
    host.hasScreen = true;
    step(camera, 1.0);
    lists.prepare();
    trace.lines.clear();
    camera.drawScene();
    return trace.lines;
  };
  EXPECT_EQ((std::vector<std::string>{"reset shaders"}), drawn(CAMERA_MODE_2D));
  EXPECT_TRUE(camera.assignedToScreen());
  EXPECT_EQ((std::vector<std::string>{"reset shaders", "range crate key 0 at 0 inst 0",
                                      "reset shaders"}),
            drawn(CAMERA_MODE_GAME));
  link.detach();
  renderListServices() = RenderListServices{};
  g_renderLists = nullptr;
}

TEST_F(SceneCameraTest, EffectsAreChosenByTheirWholeNameInAnyCase) {
  SceneCamera camera(nullptr, "effects");
  EXPECT_TRUE(camera.setEffectByName("CRAZY"));
  EXPECT_EQ(SceneCamera::kEffectCrazy, camera.effect());
  // The crazy projection wobbles with the clock.
  camera.applyPose(camera.pose(), cameraTestFrame(2.0, 0.0));
  const float wobble = camera.projection().m[0][1];
  EXPECT_NEAR(0.1f * std::cos(2.0f + 3.0f), wobble, 1e-5f);
  EXPECT_FALSE(camera.setEffectByName("cra"));
  EXPECT_TRUE(log.has("Can't set effect: invalid name: possible names is [none, crazy, ]"));
  EXPECT_EQ(SceneCamera::kEffectCrazy, camera.effect());
  EXPECT_TRUE(camera.setEffectByName("None"));
  EXPECT_EQ(0.0f, camera.projection().m[0][1]);
}

// Picking among real models whose single action element the test places.
class SceneCameraPickTest : public ModelTest {
 protected:
  SceneCameraPickTest() : savedInput(g_input) {
    g_input = &input;
    renderSettings() = RenderSettings();
    host.mode = CAMERA_MODE_DIALOG_CURSOR;
  }
  ~SceneCameraPickTest() override { g_input = savedInput; }

  Model* withSpot(const char* name, const Vector3& spot) {
    ModelResource& r = resource(name, {"body"});
    Model* m = model(r, name);
    m->actionPoints.entries.resize(1);
    m->actionPoints.entries[0].spot = spot;
    return m;
  }

  SceneCameraHostScope scope;
  TestSceneCameraHost& host = scope.host;
  InputSystem* savedInput;
  InputSystem input;
};

TEST_F(SceneCameraPickTest, TheElementNearerThePointerWinsAndTiesGoToTheNewOne) {
  SceneCamera camera(nullptr, "pick");
  // Both spots 20 ahead; the pointer sits over the left one.
  Model* left = withSpot("left", Vector3(0.0f, 0.0f, -3.0f));
  Model* right = withSpot("right", Vector3(0.0f, 0.0f, 3.0f));
  float lx = 0.0f, ly = 0.0f;
  camera.worldToScreen(Vector3(0.0f, 0.0f, -3.0f), lx, ly);
  input.pointer().x = lx;
  input.pointer().y = ly;
  camera.pickElement(*right, 0);
  camera.pickElement(*left, 0);
  EXPECT_EQ(left->handle().index(), camera.hoverCandidateValue() & 0x00FFFFFFu);
  camera.pickElement(*right, 0);  // farther: the left one stays
  EXPECT_EQ(left->handle().index(), camera.hoverCandidateValue() & 0x00FFFFFFu);
  // Halfway between the two: a tie, which the newcomer takes.
  float rx = 0.0f, ry = 0.0f;
  camera.worldToScreen(Vector3(0.0f, 0.0f, 3.0f), rx, ry);
  input.pointer().x = (lx + rx) / 2.0f;
  camera.pickElement(*right, 0);
  EXPECT_EQ(right->handle().index(), camera.hoverCandidateValue() & 0x00FFFFFFu);
  // The element index rides in the top byte.
  right->actionPoints.entries.resize(3);
  right->actionPoints.entries[2].spot = Vector3(0.0f, 0.0f, 3.0f);
  camera.pickElement(*right, 2);
  EXPECT_EQ(2u, camera.hoverCandidateValue() >> 24);
}

class BlockingRay : public SceneRayCaster {
 public:
  void castRay(const Vector3&, const Vector3&, float length, uint32_t mask, float& distance,
               Vector3*) override {
    masks.push_back(mask);
    distance = free < length ? free : length;
  }
  float free = 1000.0f;
  std::vector<uint32_t> masks;
};

TEST_F(SceneCameraPickTest, AnObstacleMoreThanHalfAUnitBeforeTheSpotHidesIt) {
  SceneCamera camera(nullptr, "occluded");
  host.mode = CAMERA_MODE_MOVIE;  // outside the cursor modes the spot must be in view
  Model* ahead = withSpot("ahead", Vector3(0.0f, 0.0f, 0.0f));  // 20 ahead
  Model* aside = withSpot("aside", Vector3(-20.0f, 0.0f, 30.0f));  // beside the camera
  BlockingRay ray;
  setSceneRayCaster(&ray);
  const struct {
    float free;
    bool picked;
  } cases[] = {{1000.0f, true}, {19.5f, true}, {19.4f, false}, {2.0f, false}};
  for (const auto& c : cases) {
    camera.update(cameraTestFrame(1.0, 0.0));  // clears the candidate
    ray.free = c.free;
    camera.pickElement(*ahead, 0);
    EXPECT_EQ(c.picked, camera.hoverCandidateValue() != 0) << c.free;
  }
  ASSERT_FALSE(ray.masks.empty());
  EXPECT_EQ(153u, ray.masks.back());
  camera.update(cameraTestFrame(1.0, 0.0));
  camera.update(cameraTestFrame(1.0, 0.0));
  ray.free = 1000.0f;
  camera.pickElement(*aside, 0);
  EXPECT_EQ(0u, camera.hoverCandidateValue());
  setSceneRayCaster(nullptr);
  // Without a connected ray test nothing is in the way.
  camera.pickElement(*ahead, 0);
  EXPECT_NE(0u, camera.hoverCandidateValue());
}

// The World's events through the script engine.
class SceneCameraEventTest : public SceneCameraPickTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(script.open());
    // The script host's application connects its own camera services.
    setSceneCameraHost(&host);
    ASSERT_EQ("", script.run("trail = ''\n"
                             "function seen(name) return function() trail = trail .. name .. ' ' "
                             "end end\n"
                             "over, out, layer_over, layer_out = seen('over'), seen('out'), "
                             "seen('layer_over'), seen('layer_out')\n"
                             "world:setEvent(onActionOver, 'over')\n"
                             "world:setEvent(onActionOut, 'out')\n"
                             "world:setEvent(onActionLayerOver, 'layer_over')\n"
                             "world:setEvent(onActionLayerOut, 'layer_out')\n"));
  }
  ScriptHost script;
};

TEST_F(SceneCameraEventTest, ChangesUnderThePointerRaiseTheWorldsEvents) {
  SceneCamera camera(nullptr, "events");
  camera.update(cameraTestFrame(0.96, 0.04));
  camera.setSourceOverride(kCameraSourceHoldPose);
  Model* door = withSpot("door", Vector3(0.0f, 0.0f, 0.0f));
  input.pointer().x = 512.0f;
  input.pointer().y = 384.0f;
  camera.pickElement(*door, 0);
  camera.update(cameraTestFrame(1.0, 0.04));
  EXPECT_EQ("over ", script.global("trail"));
  EXPECT_EQ(door->handle(), camera.hoverTarget());
  camera.pickElement(*door, 0);
  camera.update(cameraTestFrame(1.04, 0.04));  // the same element: nothing
  EXPECT_EQ("over ", script.global("trail"));
  camera.update(cameraTestFrame(1.08, 0.04));  // nothing offered
  EXPECT_EQ("over out ", script.global("trail"));
  EXPECT_TRUE(camera.hoverTarget().isNull());

  host.action = 3;
  camera.update(cameraTestFrame(1.12, 0.04));
  host.action = 5;
  camera.update(cameraTestFrame(1.16, 0.04));
  host.action = -1;
  camera.update(cameraTestFrame(1.2, 0.04));
  EXPECT_EQ("over out layer_over layer_out layer_over layer_out ", script.global("trail"));
  // Outside the cursor modes the screen actions are not asked.
  host.mode = CAMERA_MODE_GAME;
  host.action = 7;
  camera.update(cameraTestFrame(1.24, 0.04));
  EXPECT_EQ(-1, camera.hoverAction());
}

// The focus needs the render device's depth-of-field effect.
class SceneCameraFocusTest : public VideoTest {
 protected:
  SceneCameraFocusTest() {
    makeVideo();
    skyAtmosphere().reset();
    host.mode = CAMERA_MODE_2D;  // the screen sprite drives: the test moves it
    host.hasScreen = true;
    host.screen = cameraLookingAlong(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
  }
  void dof(bool on) {
    video->profile().ppDepth = on ? 1 : 0;
    video->profile().details = 2;
    video->postProcessing = true;
  }
  SceneCameraHostScope scope;
  TestSceneCameraHost& host = scope.host;
};

TEST_F(SceneCameraFocusTest, WithoutDepthOfFieldTheFocusIsLeftAlone) {
  dof(false);
  SceneCamera camera(nullptr, "nofocus");
  host.hasFocusTarget = true;
  host.focusTarget.t = Vector3(3.0f, 0.0f, 0.0f);
  camera.update(cameraTestFrame(1.0, 0.04));
  EXPECT_FLOAT_EQ(6.0f, host.defaults[1]);
  EXPECT_EQ(0, camera.focusSmoother().stageCount());
}

TEST_F(SceneCameraFocusTest, TheFocusFollowsTheTargetAndAJumpRestartsTheSmoother) {
  dof(true);
  SceneCamera camera(nullptr, "focus");
  host.hasFocusTarget = true;
  host.focusTarget.t = Vector3(8.0f, 0.0f, 0.0f);  // straight ahead, 8 away
  camera.update(cameraTestFrame(1.0, 0.04));
  EXPECT_EQ(2, camera.focusSmoother().stageCount());
  EXPECT_NEAR(8.0f, host.defaults[1], 1e-4f);
  // The limits follow the curves at the focus (zoom 0: b = 1).
  EXPECT_NEAR(0.1f - 2.0f * 64.0f + 0.0f, host.defaults[0], 1e-3f);
  EXPECT_NEAR(4.0f + 4.0f * 64.0f, host.defaults[2], 1e-3f);
  // A small move keeps smoothing: for a target the focus follows (here one
  // behind the camera), it lags behind the new distance.
  host.focusTarget.t = Vector3(-13.6f, 0.0f, 0.0f);
  host.screen.t = Vector3(0.2f, 0.0f, 0.0f);
  camera.update(cameraTestFrame(1.04, 0.04));
  EXPECT_GT(host.defaults[1], 8.0f + 1e-3f);
  EXPECT_LT(host.defaults[1], 13.0f);
  // A jump of more than 0.25 starts the smoother afresh at the new distance.
  host.focusTarget.t = Vector3(14.0f, 0.0f, 0.0f);
  host.screen.t = Vector3(2.0f, 0.0f, 0.0f);
  camera.update(cameraTestFrame(1.08, 0.04));
  EXPECT_NEAR(12.0f, host.defaults[1], 1e-4f);
  // Clamped to the configured range.
  host.focusTarget.t = Vector3(200.0f, 0.0f, 0.0f);
  host.screen.t = Vector3(30.0f, 0.0f, 0.0f);
  camera.update(cameraTestFrame(1.12, 0.04));
  EXPECT_NEAR(20.0f, host.defaults[1], 1e-4f);
  // The game rig's view focuses at 20 at once.
  host.mode = CAMERA_MODE_GAME;
  camera.update(cameraTestFrame(1.16, 0.04));
  EXPECT_FLOAT_EQ(20.0f, host.defaults[1]);
}

// c is the cosine between the camera's z axis and the way to the target.
// The camera looks along minus z, so a target ahead (c below 0.2) keeps the
// focus the smoother holds; one straight beside it (no projection on z: c is
// the distance) or well behind it moves the focus.
TEST_F(SceneCameraFocusTest, ATargetNearTheViewAxisKeepsTheFocusTheSmootherHolds) {
  dof(true);
  const float kAway = 13.8f;
  const float kDegree = kPi / 180.0f;
  // The way to the target at that angle from the view direction (+x).
  const auto around = [&](float degrees) {
    return Vector3(kAway * std::cos(degrees * kDegree), 0.0f, kAway * std::sin(degrees * kDegree));
  };
  const struct {
    const char* what;
    Vector3 way;
    bool follows;
  } cases[] = {
      {"ahead (c = -1)", Vector3(kAway, 0.0f, 0.0f), false},
      {"80 degrees off the axis (c = -0.17)", around(80.0f), false},
      {"straight beside (no projection: c = 13.8)", Vector3(0.0f, 0.0f, kAway), true},
      {"just behind the side (c = 0.09)", around(95.0f), false},
      {"120 degrees off the axis (c = 0.5)", around(120.0f), true},
      {"behind (c = 1)", Vector3(-kAway, 0.0f, 0.0f), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SceneCamera camera(nullptr, "focus");
    host.screen.t = Vector3(0.0f, 0.0f, 0.0f);
    host.hasFocusTarget = true;
    host.focusTarget.t = Vector3(8.0f, 0.0f, 0.0f);
    camera.update(cameraTestFrame(1.0, 0.04));
    ASSERT_NEAR(8.0f, host.defaults[1], 1e-4f);
    // A small move, so that the smoother goes on.
    host.screen.t = Vector3(0.2f, 0.0f, 0.0f);
    host.focusTarget.t = Vector3(0.2f + c.way.x, c.way.y, c.way.z);
    camera.update(cameraTestFrame(1.04, 0.04));
    if (c.follows) {
      EXPECT_GT(host.defaults[1], 8.0f + 1e-3f);
      EXPECT_LT(host.defaults[1], kAway);
    } else {
      EXPECT_FLOAT_EQ(8.0f, host.defaults[1]);
    }
  }
}

TEST(CameraDefaultsTest, TheLimitsFollowTheCurvesAndTheZoom) {
  const struct {
    float focus, zoom, nearLimit, farLimit;
  } cases[] = {
      {2.0f, 0.0f, 0.1f - 2.0f * 4.0f, 4.0f + 4.0f * 4.0f},
      // b = (2 - 6) / 8 + 1 = 0.5; far = 4 + 4 * 1 = 8
      {2.0f, 6.0f, 0.1f - 8.0f, 8.0f},
  };
  for (const auto& c : cases) {
    CameraDefaults d;
    d.values[1] = c.focus;
    CameraDefaults::applyFocus(d.values, c.zoom);
    EXPECT_NEAR(c.nearLimit, d.values[0], 1e-5f);
    EXPECT_NEAR(c.farLimit, d.values[2], 1e-5f);
  }
  // A far limit below the focus becomes 1.1 times the focus.
  CameraDefaults low;
  low.values[6] = 0.0f;
  low.values[7] = 0.0f;
  low.values[1] = 5.0f;
  CameraDefaults::applyFocus(low.values, 0.0f);
  EXPECT_FLOAT_EQ(5.5f, low.values[2]);
}

TEST_F(SceneCameraTest, TheViewDistanceTestUsesTheSkysFogEnd) {
  SceneCamera camera(nullptr, "distance");
  skyAtmosphere().reset();
  IntersectionSphere near;
  near.setupAt(Vector3(1000.0f, 0.0f, 0.0f), 1.0f);
  IntersectionSphere far;
  far.setupAt(Vector3(2000.0f, 0.0f, 0.0f), 1.0f);
  EXPECT_TRUE(camera.isWithinViewDistance(near));  // 1500 before a sky publishes
  EXPECT_FALSE(camera.isWithinViewDistance(far));
  skyAtmosphere().published = true;
  skyAtmosphere().fogEnd = 100.0f;
  EXPECT_FALSE(camera.isWithinViewDistance(near));
  IntersectionFrustum other;
  EXPECT_TRUE(camera.isWithinViewDistance(other));  // neither box nor sphere
  skyAtmosphere().reset();
}

TEST_F(SceneCameraTest, TheReachBoxStandsAheadOfTheCamera) {
  SceneCamera camera(nullptr, "reach");
  camera.resetReachBox();
  // Default reach 1.8 by 0.6: centre 0.9 + 0.6 + 0.2 ahead.
  EXPECT_NEAR(-20.0f + 1.7f, camera.reachBox().centre().x, 1e-5f);
  EXPECT_FLOAT_EQ(1.8f, camera.reachBox().halfSizes().z);
  camera.setReachBox(4.0f, 1.0f);
  EXPECT_NEAR(-20.0f + 3.2f, camera.reachBox().centre().x, 1e-5f);
  camera.resetReachBox();
  EXPECT_FLOAT_EQ(0.6f, camera.reachBox().halfSizes().x);
}

// The viewport fit and the mirror need a device.
class SceneCameraDeviceTest : public VideoTest {
 protected:
  SceneCameraHostScope scope;
};

class SceneCameraMirrorTest : public RenderCoreTest {
 protected:
  SceneCameraHostScope scope;
};

TEST_F(SceneCameraDeviceTest, TheViewportIsFittedToTheInterfaceAspect) {
  struct Case {
    const char* fixed;
    float windowWidth, windowHeight;
    uint32_t x, width;
  };
  // The interface's virtual screen is 1024 x 768 (4:3).
  const Case cases[] = {
      {"yes", 1600.0f, 900.0f, 200, 1200},  // wider: narrowed and centred
      {"yes", 1280.0f, 720.0f, 200, 1200},
      {"yes", 800.0f, 600.0f, 0, 1600},  // the same aspect: unchanged
      {"yes", 600.0f, 800.0f, 0, 1600},  // narrower: unchanged
      {"no", 1600.0f, 900.0f, 0, 1600},  // not fixed: the window's own aspect
  };
  for (const Case& c : cases) {
    setKey("custom", "fixed_aspect_ratio", c.fixed);
    readSceneCameraSettings();
    platform::D3DVIEWPORT9 viewport;
    viewport.X = 0;
    viewport.Width = 1600;
    viewport.Height = 900;
    fitViewportAspect(viewport, c.windowWidth, c.windowHeight);
    EXPECT_EQ(viewport.X, c.x) << c.windowWidth << "x" << c.windowHeight << " " << c.fixed;
    EXPECT_EQ(viewport.Width, c.width) << c.windowWidth << "x" << c.windowHeight;
    EXPECT_EQ(viewport.Height, 900u);
  }
  // An odd width cuts the offset towards zero: (1281 - 960) / 2 = 160.5.
  setKey("custom", "fixed_aspect_ratio", "yes");
  readSceneCameraSettings();
  platform::D3DVIEWPORT9 odd;
  odd.X = 0;
  odd.Width = 1281;
  odd.Height = 720;
  fitViewportAspect(odd, 1281.0f, 720.0f);
  EXPECT_EQ(160u, odd.X);
  EXPECT_EQ(960u, odd.Width);
}

TEST_F(SceneCameraDeviceTest, TheSettingsReaderTakesTheCameraKeys) {
  setKey("camera", "clip_near", "0,5");
  setKey("camera", "dof_smooth_count", "4");
  readSceneCameraSettings();
  EXPECT_FLOAT_EQ(0.5f, sceneCameraSettings().clipNear);
  EXPECT_EQ(4, sceneCameraSettings().dofSmoothCount);
  // The built-in configuration sets the black-holes fix.
  EXPECT_FLOAT_EQ(1.5f, sceneCameraSettings().wideBlackHolesFix);
  // The lens is read at each use.
  setKey("camera", "fov", "50");
  EXPECT_FLOAT_EQ(50.0f, configuredCameraFov());
  EXPECT_FLOAT_EQ(50.0f, configuredShotCameraFov());
  setKey("camera", "camera_fov", "30");
  EXPECT_FLOAT_EQ(30.0f, configuredShotCameraFov());
}

TEST_F(SceneCameraMirrorTest, TheMirrorViewReflectsThePoseAndClipsBelowThePlane) {
  start();
  SceneCamera camera(nullptr, "mirror");
  Matrix34 placement(1.0f);
  placement.axes.row[1] = Vector3(0.0f, 0.8f, 0.6f);
  placement.axes.row[2] = Vector3(0.0f, -0.6f, 0.8f);
  placement.t = Vector3(3.0f, 5.0f, 2.0f);
  const TimeFrame frame = cameraTestFrame(1.0, 0.0);
  camera.applyPose(placement, frame);
  const float point[3] = {7.0f, 1.0f, -4.0f};
  const float normal[3] = {0.0f, 1.0f, 0.0f};
  platform::test::clearD3D9Calls();
  camera.beginMirrorView(point, normal, frame);
  const Matrix34& mirrored = camera.pose();
  EXPECT_FLOAT_EQ(3.0f, mirrored.t.x);
  EXPECT_FLOAT_EQ(-3.0f, mirrored.t.y);  // 4 above the plane at 1: 4 below it
  EXPECT_FLOAT_EQ(2.0f, mirrored.t.z);
  EXPECT_NEAR(0.6f, mirrored.axes.row[2].y, 1e-6f);
  EXPECT_NEAR(0.8f, mirrored.axes.row[2].z, 1e-6f);
  EXPECT_NEAR(1.0f, mirrored.axes.row[0].length(), 1e-5f);
  EXPECT_NEAR(0.0f, dot(mirrored.axes.row[0], mirrored.axes.row[1]), 1e-5f);
  const auto planes = platform::test::d3d9Calls("SetClipPlane");
  ASSERT_EQ(1u, planes.size());
  ASSERT_EQ(5u, planes[0].args.size());
  // The clip plane is in the projected space: points above the water keep a
  // positive side, points below a negative one, points on it zero.
  const platform::D3DMATRIX& m = camera.viewProjection();
  auto side = [&](float x, float y, float z) {
    float clip[4];
    for (int c = 0; c < 4; ++c) clip[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
    double s = 0.0;
    for (int c = 0; c < 4; ++c) s += planes[0].args[size_t(c) + 1] * clip[c];
    return s;
  };
  EXPECT_GT(side(5.0f, 2.0f, 6.0f), 1e-3);
  EXPECT_LT(side(5.0f, 0.0f, 6.0f), -1e-3);
  EXPECT_NEAR(0.0, side(5.0f, 1.0f, 6.0f), 1e-3);

  camera.endMirrorView(frame);
  EXPECT_FLOAT_EQ(5.0f, camera.pose().t.y);
  EXPECT_FALSE(camera.mirrorViewActive());
  EXPECT_EQ(0u, core.stateCache->renderState(platform::D3DRS_CLIPPLANEENABLE));
}

}  // namespace
