// The seam camera as the mirror and the screenshot use it: its reflection
// at a horizontal plane with the device's clip plane and the restore, the
// scene drawn through it, its field of view and reset, and the viewport's
// fitting to the configured aspect.
#include <gtest/gtest.h>

#include <vector>

#include "camera/scene_camera_seam.h"
#include "camera/seam_render_camera.h"
#include "core/game_time.h"
#include "platform/d3d9/d3d9_test.h"
#include "render/proc_mirror.h"
#include "render/proc_texture_table.h"
#include "render/render_state_cache.h"
#include "tests/render/render_core_fixture.h"

using namespace platform;

namespace {

// The tests share one seam camera at a tilted placement and drive it through a render camera built
// over it, so what the render side does to the placement can be read back from `seam`.
class SeamCameraReflectionTest : public RenderCoreTest {
 protected:
  void SetUp() override {
    start();
    Matrix34 placement(1.0f);
    // The two rows are a tilt about the x axis, still of unit length and perpendicular (0.8 * -0.6
    // + 0.6 * 0.8 = 0). The tilt gives each of them a y part whose sign the mirror has to flip.
    placement.axes.row[1] = Vector3(0.0f, 0.8f, 0.6f);
    placement.axes.row[2] = Vector3(0.0f, -0.6f, 0.8f);
    placement.t = Vector3(3.0f, 5.0f, 2.0f);
    seam.place(placement);
    original = placement;
  }

  SceneCameraSeam seam{"camera"};
  // Built from `seam`, so it has to stay declared after it: members are constructed in declaration
  // order.
  SeamRenderCamera render{seam};
  Matrix34 original{1.0f};
  TimeFrame frame;
};

TEST_F(SeamCameraReflectionTest, TheReflectionMirrorsThePlacementAndSetsTheClipPlane) {
  const float point[3] = {7.0f, 1.0f, -4.0f};
  const float normal[3] = {0.0f, 1.0f, 0.0f};
  platform::test::clearD3D9Calls();
  // The plane is level at height 1, so a height h becomes 2 * 1 - h while x and z stay. The axes
  // only change the sign of their y parts.
  render.computeClipPlanes(point, normal, frame);
  EXPECT_TRUE(seam.reflecting());
  const Matrix34& mirrored = seam.transform();
  EXPECT_FLOAT_EQ(mirrored.t.x, 3.0f);
  EXPECT_FLOAT_EQ(mirrored.t.y, -3.0f);  // 5 above the plane at 1: 3 below it
  EXPECT_FLOAT_EQ(mirrored.t.z, 2.0f);
  EXPECT_FLOAT_EQ(mirrored.axes.row[1].y, -0.8f);
  EXPECT_FLOAT_EQ(mirrored.axes.row[2].y, 0.6f);
  EXPECT_FLOAT_EQ(mirrored.axes.row[2].z, 0.8f);
  const auto planes = platform::test::d3d9Calls("SetClipPlane");
  ASSERT_EQ(planes.size(), 1u);
  // The arguments are the plane's index 0 and its four coefficients: the normal (0, 1, 0), then
  // minus the dot product of normal and point, -(0 * 7 + 1 * 1 + 0 * -4) = -1. The render state
  // checked next is a bit mask, so 1 enables plane 0.
  EXPECT_EQ(planes[0].args, (std::vector<double>{0, 0, 1, 0, -1}));
  EXPECT_EQ(core.stateCache->renderState(D3DRS_CLIPPLANEENABLE), 1u);

  render.restoreClipPlanes();
  EXPECT_FALSE(seam.reflecting());
  EXPECT_FLOAT_EQ(seam.transform().t.y, 5.0f);
  EXPECT_FLOAT_EQ(seam.transform().axes.row[1].y, 0.8f);
  EXPECT_EQ(core.stateCache->renderState(D3DRS_CLIPPLANEENABLE), 0u);
}

TEST_F(SeamCameraReflectionTest, ASecondReflectionStillRestoresTheFirstPlacement) {
  const float low[3] = {0.0f, 1.0f, 0.0f};
  const float high[3] = {0.0f, 2.0f, 0.0f};
  const float up[3] = {0.0f, 1.0f, 0.0f};
  render.computeClipPlanes(low, up, frame);
  // No restore comes between the two calls. The second has to start from the unmirrored height, 2
  // * 2 - 5 = -1; mirroring the already mirrored -3 would give 7.
  render.computeClipPlanes(high, up, frame);
  EXPECT_FLOAT_EQ(seam.transform().t.y, -1.0f);
  render.restoreClipPlanes();
  render.restoreClipPlanes();  // a second restore changes nothing
  EXPECT_FLOAT_EQ(seam.transform().t.y, 5.0f);
}

TEST_F(SeamCameraReflectionTest, TheSceneIsDrawnThroughTheRenderLists) {
  addObject("rock");
  g_renderLists->prepare();
  trace.lines.clear();
  render.renderScene(true, 10);
  EXPECT_EQ(render.sceneRenders(), 1);
  EXPECT_TRUE(render.lastReflection());
  EXPECT_EQ(render.lastMode(), 10);
  EXPECT_FALSE(trace.lines.empty());  // the object's range was drawn
}

TEST_F(SeamCameraReflectionTest, TheFieldOfViewAndItsReset) {
  EXPECT_FLOAT_EQ(seam.fov(), SceneCameraSeam::kHorizontalFov);
  render.setFov(frame, 90.0f);
  EXPECT_FLOAT_EQ(seam.fov(), 90.0f);
  // The opening reaches x = z at 90 degrees.
  ShaderSharedValues values;
  // The first projection element is 1 / tan(half the opening), which is 1 for a half angle of 45
  // degrees.
  render.copyCameraMatrices(values);
  EXPECT_NEAR(values.projection.m[0][0], 1.0f, 1e-5f);
  render.reset(-1, 0);
  EXPECT_FLOAT_EQ(seam.fov(), SceneCameraSeam::kHorizontalFov);
  render.setFov(frame, -1.0f);
  EXPECT_FLOAT_EQ(seam.fov(), SceneCameraSeam::kHorizontalFov);
}

TEST_F(SeamCameraReflectionTest, AReflectiveElementsPlaneIsDrawnWhenTheFramePrepares) {
  video->profile().details = 1;
  video->profile().water = 1;
  video->profile().waterReflection = 1;
  ASSERT_TRUE(createReflectionTarget(*core.procTextures));
  ProcMirror* mirror = reflectionTarget();
  ASSERT_NE(mirror, nullptr);
  if (!mirror->texture) {
    ASSERT_TRUE(mirror->allocate());
  }
  scene.camera = &render;

  Matrix34 attachment(1.0f);
  attachment.t = Vector3(4.0f, 2.0f, -1.0f);
  // This records the plane, here at the attachment's height 2, and marks the mirror dirty. The
  // drawing waits for prepareFrame, which clears the mark and puts the placement back afterwards.
  seam.updateReflection(seam.frustum(), attachment);
  EXPECT_TRUE(mirror->dirty);
  EXPECT_FLOAT_EQ(mirror->planePoint[1], 2.0f);

  platform::test::clearD3D9Calls();
  render.prepareFrame();
  EXPECT_FALSE(mirror->dirty);
  EXPECT_EQ(render.sceneRenders(), 1);
  EXPECT_TRUE(render.lastReflection());
  const auto planes = platform::test::d3d9Calls("SetClipPlane");
  ASSERT_EQ(planes.size(), 1u);
  EXPECT_EQ(planes[0].args, (std::vector<double>{0, 0, 1, 0, -2}));
  EXPECT_FLOAT_EQ(seam.transform().t.y, 5.0f);  // the placement is back
  EXPECT_FALSE(g_renderLists->locked());

  // Without reflections in the profile nothing is drawn.
  video->profile().waterReflection = 0;
  seam.updateReflection(seam.frustum(), attachment);
  render.prepareFrame();
  EXPECT_EQ(render.sceneRenders(), 1);
}

TEST_F(SeamCameraReflectionTest, TheViewportIsFittedToTheInterfaceAspect) {
  struct Case {
    const char* fixed;
    float windowWidth, windowHeight;
    uint32_t x, width;
  };
  // The interface's virtual screen is 1024 x 768 (4:3).
  const Case cases[] = {
      {"yes", 1600.0f, 900.0f, 200, 1200},  // wider: narrowed and centred
      {"yes", 800.0f, 600.0f, 0, 1600},     // the same aspect: unchanged
      {"yes", 600.0f, 800.0f, 0, 1600},     // narrower: unchanged
      {"no", 1600.0f, 900.0f, 0, 1600},    // not fixed: the window's own aspect
  };
  for (const Case& c : cases) {
    setKey("custom", "fixed_aspect_ratio", c.fixed);
    D3DVIEWPORT9 viewport;
    viewport.Width = 1600;
    viewport.Height = 900;
    // The window's shape decides, and the viewport's width is scaled: 1600 x 900 is 1.778 against
    // 1.333, so the width becomes 1600 * 1.333 / 1.778 = 1200 and x is (1600 - 1200) / 2 = 200. An
    // 800 x 600 window leaves 1600 alone, although the viewport itself is wider than 4:3.
    fitViewportAspect(viewport, c.windowWidth, c.windowHeight);
    EXPECT_EQ(viewport.X, c.x) << c.windowWidth << "x" << c.windowHeight << " " << c.fixed;
    EXPECT_EQ(viewport.Width, c.width) << c.windowWidth << "x" << c.windowHeight << " " << c.fixed;
    EXPECT_EQ(viewport.Height, 900u);
  }
}

}  // namespace
