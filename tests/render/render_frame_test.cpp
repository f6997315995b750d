// The render core's frame: what it asks of the camera, the lists and the
// interface in each camera mode, the device calls it makes, a failed begin,
// objects made or deleted while the lists are locked, and the frame counter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d9/d3d9_test.h"
#include "core/game_time.h"
#include "render/render_core.h"
#include "render/render_resources.h"
#include "tests/render/render_core_fixture.h"
#include "tests/support/frame_pass_trace.h"

using namespace platform;
using namespace platform::test;

namespace {

// Runs whole frames on a started core whose scene has a camera, and reads the outcome from three
// records: the shared trace for camera, object and scene steps, `items` for what the interface
// drew in its two passes, and the fake device's list of calls. A test that wants an interface-only
// frame sets `scene.camera` to null again. `renderFrame` leaves the device scene open, so tests
// that draw several frames mostly call `presentFrame` between them.
class RenderFrameTest : public RenderCoreTest {
 protected:
  void SetUp() override {
    start();
    scene.camera = &camera;
  }

  // Flattens the device's call record to method names in call order, dropping the arguments.
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const D3D9Call& call : d3d9Calls()) out.push_back(call.method);
    return out;
  }
};

// The two items land in different passes: "under", made with the layer flag, is drawn in pass 1
// and "hud" in pass 0. The trace shows that the lists are prepared before the scene is drawn and
// are locked while it is.
TEST_F(RenderFrameTest, AFrameWithASceneDrawsTheSceneThenTheInterfaceAndPresents) {
  addObject("barrel");
  addItem("hud", 5);
  addItem("under", -3, true);
  // With post effects on, passes into targets begin scenes of their own, and the count of one
  // BeginScene below would depend on the profile.
  video->postProcessing = false;
  // Drops the calls recorded during setup, so the counts below belong to this frame alone.
  clearD3D9Calls();
  ASSERT_TRUE(video->renderFrame());
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"camera.prepare", "update barrel",
                                                   "collect barrel", "softShadows",
                                                   "camera.scene locked=1", "range barrel key 7 at 0 inst 0"}));
  // The interface's layer pass, then its own pass.
  EXPECT_EQ(items->lastDrawn(1), (std::vector<std::string>{"under"}));
  EXPECT_EQ(items->lastDrawn(0), (std::vector<std::string>{"hud"}));
  EXPECT_FALSE(g_renderLists->locked());
  EXPECT_EQ(core.frameCounter, 1);
  // The frame begins the scene and clears; the present is the video system's.
  const std::vector<std::string> calls = methods();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(d3d9Calls("BeginScene").size(), 1u);
  EXPECT_TRUE(d3d9Calls("Present").empty());
  ASSERT_TRUE(video->presentFrame());
  EXPECT_EQ(d3d9Calls("EndScene").size(), 1u);
  EXPECT_EQ(d3d9Calls("Present").size(), 1u);
}

// An observer hears each pass begin and end around its own work: the
// soft shadows' atlas after the lists' prepare, the scene, then the
// interface; one that goes away inside a pass hears neither its end nor
// anything later.
TEST_F(RenderFrameTest, AnObserverHearsEachPassAroundItsWork) {
  addObject("barrel");
  video->postProcessing = false;
  {
    // The observer lives in its own scope, so it is gone before the second half installs another
    // one; two at once would add each line twice.
    FramePassTrace passes([&](const std::string& line) { trace.add(line); });
    ASSERT_TRUE(video->renderFrame());
  }
  EXPECT_EQ(trace.lines,
            (std::vector<std::string>{"camera.prepare", "update barrel", "collect barrel",
                                      "begin shadow atlas", "softShadows", "end shadow atlas",
                                      "begin scene", "camera.scene locked=1",
                                      "range barrel key 7 at 0 inst 0", "end scene",
                                      "begin interface", "end interface"}));
  ASSERT_TRUE(video->presentFrame());

  trace.lines.clear();
  // Held by a raw pointer so that the hook can destroy it in the middle of a pass, which a scoped
  // object would not allow.
  auto* passes = new FramePassTrace([&](const std::string& line) { trace.add(line); });
  // The hook runs inside the shadow atlas pass, after its begin was heard. The expected trace
  // therefore has "begin shadow atlas" without its end, and the scene's steps follow with no begin
  // or end around them.
  scene.onShadows = [&] {
    delete passes;
    passes = nullptr;
  };
  ASSERT_TRUE(video->renderFrame());
  // The hook refers to the local `passes`, so it is removed before that variable goes out of
  // scope.
  scene.onShadows = nullptr;
  EXPECT_EQ(passes, nullptr);
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"camera.prepare", "update barrel",
                                                   "collect barrel", "begin shadow atlas",
                                                   "softShadows", "camera.scene locked=1",
                                                   "range barrel key 7 at 0 inst 0"}));
}

// The first, normal frame is needed to fill the buckets. The second one draws the entry filed
// then: no update or collect is traced, and `locked=0` shows that the lists were not locked again.
TEST_F(RenderFrameTest, StillFrameModeDrawsTheLastBucketsWithoutPrepareOrLock) {
  addObject("barrel");
  ASSERT_TRUE(video->renderFrame());
  ASSERT_TRUE(video->presentFrame());
  trace.lines.clear();

  application.mode = CAMERA_MODE_STILLFRAME;
  ASSERT_TRUE(video->renderFrame());
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"camera.scene locked=0",
                                                   "range barrel key 7 at 0 inst 0"}));
}

// The barrel is there to prove that it is neither updated nor collected when the scene has no
// camera. Both interface passes still run, although pass 1 has nothing to draw.
TEST_F(RenderFrameTest, WithoutASceneOnlyTheInterfaceIsDrawn) {
  scene.camera = nullptr;
  addObject("barrel");
  addItem("sys_splash", 1000000);
  clearD3D9Calls();
  ASSERT_TRUE(video->renderFrame());
  EXPECT_TRUE(trace.lines.empty());
  EXPECT_EQ(items->lastDrawn(0), (std::vector<std::string>{"sys_splash"}));
  EXPECT_EQ(items->passesDrawn(), 2);
  // No depth clear and no scene restart: one begin, the frame's two clears.
  EXPECT_EQ(d3d9Calls("BeginScene").size(), 1u);
  EXPECT_TRUE(d3d9Calls("EndScene").empty());
  EXPECT_EQ(d3d9Calls("Clear").size(), 2u);
}

// Preparing and locking come before the device's begin, so the failure path has to unlock.
// Otherwise the next `addObject` would be refused with "Render context locked" and later frames
// would miss new objects. A frame that fails to begin is not counted either.
TEST_F(RenderFrameTest, AFailedBeginLeavesTheListsUnlockedForTheNextFrame) {
  addObject("barrel");
  // The scripted failure is used up by the first frame; the second `renderFrame` succeeds without
  // the script being reset.
  d3d9Script().failures["BeginScene"] = D3D9Failure{E_FAIL, 0, 1};
  EXPECT_FALSE(video->renderFrame());
  // The lists were prepared and locked before the begin failed.
  EXPECT_TRUE(traced("collect barrel"));
  EXPECT_FALSE(traced("camera.scene locked=1"));
  EXPECT_FALSE(g_renderLists->locked());
  EXPECT_EQ(core.frameCounter, 0);

  log.clear();
  addObject("crate");
  EXPECT_FALSE(log.contains("Render context locked"));
  ASSERT_TRUE(video->renderFrame());
  EXPECT_TRUE(traced("collect crate"));
  EXPECT_EQ(core.frameCounter, 1);
}

TEST_F(RenderFrameTest, AttachingWhileTheFrameHoldsTheListsIsRefused) {
  RenderObjectLink late;
  late.setName("late object");
  // A refused attach leaves the context with the caller. The same pointer is attached again after
  // the frame, so `attach` must not delete it when it refuses.
  TraceContext* refused = new TraceContext(&late, "late", &trace);
  // Starts as true so that the check below fails if the hook never runs.
  bool attached = true;
  // The shadow hook runs after the lists are prepared and before the scene is drawn, which is when
  // the lists are locked.
  scene.onShadows = [&] { attached = late.attach(refused); };
  ASSERT_TRUE(video->renderFrame());
  EXPECT_FALSE(attached);
  EXPECT_EQ(log.count("Can't create render object [late object]: Render context locked"), 1);
  scene.onShadows = nullptr;
  // After the frame the same object is taken.
  EXPECT_TRUE(late.attach(refused));
}

// The context deletes itself inside `updateInstances`, in the middle of the prepare walk. The
// lists must notice, log it and go on to the other object. The second frame shows that the link no
// longer leads to the dead context, since the message is not logged again.
TEST_F(RenderFrameTest, AnObjectDeletedInItsOwnPrepareIsReportedOnce) {
  // This reference dangles once the first frame has run; use it before then only.
  TraceContext& doomed = addObject("doomed");
  doomed.deleteSelfInUpdate = true;
  addObject("survivor");
  ASSERT_TRUE(video->renderFrame());
  ASSERT_TRUE(video->presentFrame());
  ASSERT_TRUE(video->renderFrame());
  EXPECT_EQ(log.count("Objects context [doomed] deleted inside render pass"), 1);
  EXPECT_TRUE(traced("collect survivor"));
}

// Starting at 998 gives both sides of the wrap in two frames: 998 becomes 999, then 999 becomes 0.
// Frames without a scene are counted as well.
TEST_F(RenderFrameTest, TheFrameCounterWrapsAfter999) {
  scene.camera = nullptr;
  core.frameCounter = 998;
  ASSERT_TRUE(video->renderFrame());
  EXPECT_EQ(core.frameCounter, 999);
  ASSERT_TRUE(video->presentFrame());
  ASSERT_TRUE(video->renderFrame());
  EXPECT_EQ(core.frameCounter, 0);
}

// The device is checked before the lists are prepared, so even the camera's prepare step is
// missing from the trace.
TEST_F(RenderFrameTest, ALostDeviceSkipsTheFrameWithoutDrawing) {
  loseD3D9Devices(-1);
  clearD3D9Calls();
  EXPECT_FALSE(video->renderFrame());
  EXPECT_TRUE(trace.lines.empty());
  EXPECT_EQ(items->passesDrawn(), 0);
  EXPECT_TRUE(d3d9Calls("BeginScene").empty());
  restoreD3D9Display();
}

// Unlike `renderFrame`, this path ends the scene and presents by itself. It draws pass 0 alone, so
// the item made as a layer is left out. When the begin fails it returns false and does not
// present.
TEST_F(RenderFrameTest, TheInterfaceOnlyFrameBeginsDrawsPassZeroAndPresents) {
  addItem("loading", 10);
  addItem("layer", -1, true);
  clearD3D9Calls();
  ASSERT_TRUE(core.drawStillFrameOnly());
  EXPECT_EQ(items->passesDrawn(), 1);
  EXPECT_EQ(items->lastDrawn(0), (std::vector<std::string>{"loading"}));
  EXPECT_EQ(d3d9Calls("BeginScene").size(), 1u);
  EXPECT_EQ(d3d9Calls("EndScene").size(), 1u);
  EXPECT_EQ(d3d9Calls("Present").size(), 1u);

  d3d9Script().failures["BeginScene"] = D3D9Failure{E_FAIL, 0, 1};
  clearD3D9Calls();
  EXPECT_FALSE(core.drawStillFrameOnly());
  EXPECT_TRUE(d3d9Calls("Present").empty());
}

TEST_F(RenderFrameTest, PendingSkyPrimitivesAreDrawnBetweenTheInterfacePasses) {
  scene.camera = nullptr;
  sky->pending = true;
  ASSERT_TRUE(core.drawStillFrame());
  EXPECT_EQ(trace.lines, (std::vector<std::string>{"sky.batch"}));
}

// Passing the same time frame twice still gives two updates; equal times are not skipped.
TEST_F(RenderFrameTest, TheInterfaceUpdateTakesTheFramesTime) {
  TimeFrame frame;
  EXPECT_TRUE(core.updateStillFrame(frame));
  EXPECT_TRUE(core.updateStillFrame(frame));
  EXPECT_EQ(items->updates(), 2);
}

// Counts its maintenance through a pointer to the test's own variable, so the variable must still
// exist whenever the model can be maintained.
class CountingModel : public ZelkModelData {
 public:
  explicit CountingModel(int* count) : count(count) {}
  void maintain() override { ++*count; }
  int* count;
};

TEST_F(RenderFrameTest, ModelsInMemoryAreMaintainedEveryFiveSecondsOfRealTime) {
  scene.camera = nullptr;
  GameTime time;
  // Puts the global clock back even when an ASSERT leaves the test early; the global would
  // otherwise point at the local `time`.
  struct Restore {
    GameTime* saved = g_gameTime;
    ~Restore() { g_gameTime = saved; }
  } restore;
  g_gameTime = &time;
  int maintained = 0;
  int headerOnly = 0;
  auto add = [&](const char* name, int* count, uint32_t flags) {
    auto* item = new ModelDataManager::Item(kModelResourceKind, name);
    item->holder.resource = new CountingModel(count);
    item->holder.flags |= flags;
    ASSERT_TRUE(core.modelData().insert(item));
  };
  add("barrel", &maintained, ResourceHolderBase::kHeaderLoaded | ResourceHolderBase::kDataInMemory);
  // Without `kDataInMemory` the model must be passed over, which is why its count stays at zero
  // through all the steps.
  add("crate", &headerOnly, ResourceHolderBase::kHeaderLoaded);
  struct Step {
    double realTime;
    int maintainedSoFar;
  } steps[] = {
      {10.0, 1},  // the first frame
      {12.0, 1},  {15.0, 1},
      {15.5, 2},  // more than 5 s after 10
      {16.0, 2},
      {3.0, 3},   // the clock went back
  };
  for (const Step& step : steps) {
    time.real3.total = step.realTime;
    ASSERT_TRUE(video->renderFrame());
    ASSERT_TRUE(video->presentFrame());
    EXPECT_EQ(maintained, step.maintainedSoFar) << step.realTime;
  }
  EXPECT_EQ(headerOnly, 0);
  EXPECT_DOUBLE_EQ(core.lastModelTouch, 3.0);
}

}  // namespace
