// The water reflection target: its set-up by the video profile and its
// sizing from the back buffer, drawing once per new plane through the
// camera's reflection, and a target without texture.
#include "render/proc_mirror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d9/d3d9_test.h"
#include "render/proc_texture_table.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "render/texture_manager.h"
#include "render/texture_slot.h"
#include "tests/render/render_core_fixture.h"
#include "tests/support/frame_pass_trace.h"

using namespace platform;

namespace {

// A camera that notes its reflection calls and what it draws with.
class ReflectingCamera : public RecordingCamera {
 public:
  using RecordingCamera::RecordingCamera;
  // The coordinates are cut to whole numbers so that the trace can be compared as plain text, and
  // the lock state of the render lists is read at the moment of the call.
  void computeClipPlanes(const float point[3], const float normal[3],
                         const TimeFrame&) override {
    trace->add("camera.reflect y=" + std::to_string(int(point[1])) +
               " ny=" + std::to_string(int(normal[1])) +
               " locked=" + (g_renderLists->locked() ? "1" : "0"));
  }
  void restoreClipPlanes() override {
    trace->add(std::string("camera.restore locked=") + (g_renderLists->locked() ? "1" : "0"));
  }
  void renderScene(bool reflection, int32_t mode) override {
    trace->add("camera.render reflection=" + std::to_string(reflection) +
               " mode=" + std::to_string(mode));
  }
};

class ProcMirrorTest : public RenderCoreTest {
 protected:
  // trace and core belong to the base fixture, so they exist before the camera that keeps their
  // addresses.
  ProcMirrorTest() : reflecting(&trace, &core) {}

  void SetUp() override {
    // The profile must ask for reflections before start(), since some tests expect a mirror in the
    // slot as soon as set-up ends.
    reflection(1, 1, 1);
    start();
    scene.camera = &reflecting;
  }

  void reflection(int details, int water, int waterReflection) {
    video->profile().details = details;
    video->profile().water = water;
    video->profile().waterReflection = waterReflection;
  }

  TextureSlot& slot() { return *core.procTextures->find("ProcMirror"); }
  // A released slot has a null handler, and dynamic_cast turns null into null, so the tests can
  // use this to see both states.
  ProcMirror* mirror() { return dynamic_cast<ProcMirror*>(slot().currentHandler()); }

  std::vector<std::string> cameraLines() const {
    std::vector<std::string> out;
    // rfind with position 0 can only match at the start of the line, which makes it a prefix test.
    for (const std::string& line : trace.lines) {
      if (line.rfind("camera.", 0) == 0) out.push_back(line);
    }
    return out;
  }

  ReflectingCamera reflecting;
};

TEST_F(ProcMirrorTest, TheTargetIsHalfTheBackBufferAtDetails1AndFullAt2) {
  const D3DPRESENT_PARAMETERS& present = video->device.presentParameters;
  const int32_t w = int32_t(present.BackBufferWidth);
  const int32_t h = int32_t(present.BackBufferHeight);
  // With a width of 1 the half would be 0, and a half could not be told from a full size worth
  // testing.
  ASSERT_GT(w, 1);
  struct Case {
    int details;
    int32_t width, height;
  };
  // The handler is fetched anew in each round, because creating the target again may replace the
  // one from the round before.
  for (const Case& c : {Case{1, w / 2, h / 2}, Case{2, w, h}}) {
    reflection(c.details, 1, 1);
    ASSERT_TRUE(createReflectionTarget(*core.procTextures)) << c.details;
    ProcMirror* target = mirror();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->width, c.width) << c.details;
    EXPECT_EQ(target->height, c.height) << c.details;
    EXPECT_EQ(target->format, uint32_t(present.BackBufferFormat));
  }
}

TEST_F(ProcMirrorTest, AProfileWithoutReflectionsReleasesTheSlot) {
  ASSERT_NE(mirror(), nullptr);
  struct Case {
    int details, water, waterReflection;
  };
  // Each case switches off just one of the three settings, so any single zero must be enough to
  // empty the slot.
  for (const Case& c : {Case{0, 1, 1}, Case{1, 0, 1}, Case{1, 1, 0}}) {
    // A mirror is put back first; otherwise the second and third case would pass on the empty slot
    // left by the one before.
    reflection(1, 1, 1);
    ASSERT_TRUE(createReflectionTarget(*core.procTextures));
    ASSERT_NE(mirror(), nullptr);
    reflection(c.details, c.water, c.waterReflection);
    // Having nothing to create counts as success, not as failure.
    EXPECT_TRUE(createReflectionTarget(*core.procTextures));
    EXPECT_EQ(slot().currentHandler(), nullptr)
        << c.details << " " << c.water << " " << c.waterReflection;
  }
}

TEST_F(ProcMirrorTest, TwoRendersWithoutANewPlaneDrawOnce) {
  ProcMirror* target = mirror();
  ASSERT_NE(target, nullptr);
  if (!target->texture) {
    ASSERT_TRUE(target->allocate());
  }
  trace.lines.clear();

  // Nothing to draw still returns true; false is kept for a target that cannot draw.
  EXPECT_TRUE(target->render());  // no plane given yet
  EXPECT_TRUE(cameraLines().empty());

  const float point[3] = {0.0f, 3.0f, 0.0f};
  const float normal[3] = {0.0f, 1.0f, 0.0f};
  target->setCamera(point, normal);
  EXPECT_TRUE(target->dirty);
  EXPECT_TRUE(target->render());
  // The first render clears dirty, so this one succeeds without touching the camera.
  EXPECT_TRUE(target->render());
  // The order matters: the planes are computed and the scene is drawn before the restore, and the
  // lists are already unlocked when the restore comes.
  const std::vector<std::string> once = {
      "camera.reflect y=3 ny=1 locked=1",
      "camera.render reflection=1 mode=10",
      "camera.restore locked=0",
  };
  EXPECT_EQ(cameraLines(), once);
  EXPECT_FALSE(target->dirty);
  EXPECT_FALSE(g_renderLists->locked());

  // The mirror pass is heard around a render that draws, and not at all
  // without a new plane.
  FramePassTrace passes;
  // The same plane is given again, yet setCamera marks the target dirty without comparing, so
  // three more lines join the first three.
  target->setCamera(point, normal);
  EXPECT_TRUE(target->render());
  EXPECT_EQ(cameraLines().size(), 2 * once.size());
  EXPECT_TRUE(target->render());
  EXPECT_EQ(passes.lines, (std::vector<std::string>{"begin mirror", "end mirror"}));
}

TEST_F(ProcMirrorTest, WithoutTextureNothingIsDrawn) {
  // This mirror stands outside the slot and is never allocated, so its texture is missing.
  ProcMirror unallocated;
  const float point[3] = {0.0f, 0.0f, 0.0f};
  const float normal[3] = {0.0f, 1.0f, 0.0f};
  unallocated.setCamera(point, normal);
  trace.lines.clear();
  EXPECT_FALSE(unallocated.render());
  EXPECT_TRUE(cameraLines().empty());
  // The plane stays pending after the refused render instead of being dropped.
  EXPECT_TRUE(unallocated.dirty);
}

TEST_F(ProcMirrorTest, AFailedAllocationIsReportedAndTheSlotReleased) {
  // The slot is emptied first, so the creation below has to attach a new handler and ask for its
  // texture.
  reflection(0, 1, 1);
  ASSERT_TRUE(createReflectionTarget(*core.procTextures));
  ASSERT_EQ(slot().currentHandler(), nullptr);
  // A loaded manager makes the texture as the slot attaches it; the device
  // refuses every size.
  core.textureManager->allocateAll(true, false);
  auto& script = platform::test::d3d9Script();
  platform::test::D3D9Failure failure;
  failure.result = D3DERR_OUTOFVIDEOMEMORY;
  script.failures["CreateTexture"] = failure;
  reflection(1, 1, 1);
  log.clear();
  EXPECT_FALSE(createReflectionTarget(*core.procTextures));
  EXPECT_TRUE(log.has("Fail initialize reflection"));
  // The failed handler does not stay behind in the slot, so later lookups see no mirror rather
  // than one without texture.
  EXPECT_EQ(slot().currentHandler(), nullptr);
  // script refers to the shared device script, so the refusal is lifted before the fixture is torn
  // down.
  script.failures.clear();
}

}  // namespace
