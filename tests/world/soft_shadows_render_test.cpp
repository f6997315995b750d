// The scene's soft shadows on the render core's shadow targets: cells by
// rank, the caster pass through the render core's scene service, the blur
// through "ProcSHADOW2" and the profile, settings and light-set softness
// that turn it off, and the draw after the last shadow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_test.h"
#include "render/render_settings.h"
#include "tests/render/proc_hdr_fixture.h"
#include "tests/support/test_support.h"
#include "tests/world/soft_shadows_fakes.h"
#include "world/render_world_stand_in.h"
#include "world/scene.h"
#include "world/soft_shadows.h"

namespace {

using Lines = std::vector<std::string>;

// Fixture that puts a scene's soft shadows on a recording D3D9 device. A test calls startShadows,
// adds casters, renders once so the atlas gets its cells, then calls updateCasters to hand those
// cells out. Cells given in a step are drawn by the following render, so that order matters in the
// tests below.
class SoftShadowsRenderTest : public ProcHdrCoreTest {
 protected:
  ~SoftShadowsRenderTest() override {
    // The scene must stop being current before the unique_ptr deletes it, or the global would
    // point at freed memory. A scene made current by other code is left alone.
    if (scene && currentScene() == scene.get()) setCurrentScene(nullptr);
    // The render settings are shared by the whole process, and one test below sets a blur
    // coefficient of zero, so they go back to their defaults here.
    renderSettings() = RenderSettings();
    if (scene) scene->release();
  }

  // A core whose profile has these details and shadows, with its targets,
  // and the scene "game" current, its shadows seeing the fake world.
  void startShadows(int details, int shadowMode) {
    ASSERT_NO_FATAL_FAILURE(startWith(1280, 1024, [&](VideoSettings& v) {
      v.details = details;
      v.shadows = shadowMode;
      v.quality = 1;
    }));
    setupTargets();
    scene = std::make_unique<Scene>("game");
    auto world = std::make_unique<FakeShadowWorld>();
    // The raw pointer is taken before the move, because the shadows own the world afterwards. It
    // stays usable while the scene keeps that world.
    fake = world.get();
    shadows().setWorld(std::move(world));
    setCurrentScene(scene.get());
    renderCoreServices().scene = &forRender;
  }

  SoftShadows& shadows() { return scene->softShadows(); }

  // Caster `handle` lit by the lights, at that distance with that squared
  // bounds diagonal.
  void addCaster(uint32_t handle, std::vector<uint32_t> lights, float distance,
                 float diagonal2 = 4.0f) {
    // The fake's answers are filled in before the handle is registered, so the shadows can ask
    // about the caster from the moment they know it.
    FakeShadowCaster& c = fake->casters[handle];
    for (uint32_t light : lights) c.lights.push_back(ObjectHandle(light));
    c.distance = distance;
    c.diagonal2 = diagonal2;
    // A fatal assertion leaves just this helper, which is why the tests wrap their calls in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(shadows().addCaster(ObjectHandle(handle)));
  }

  // "size#number" of each record of the caster, "none" without a cell.
  Lines cellsOf(uint32_t handle) {
    // An empty result means an unknown caster or one without records. That differs from "none",
    // which stands for a record that exists but got no cell.
    Lines out;
    const ShadowCaster* caster = shadows().findCaster(ObjectHandle(handle));
    if (!caster) return out;
    for (const ShadowRecord& r : caster->records) {
      out.push_back(r.hasCell() ? std::to_string(r.cellSize) + "#" + std::to_string(r.cellNumber)
                                : "none");
    }
    return out;
  }

  size_t clears() { return platform::test::d3d9Calls("Clear").size(); }

  Lines blurs() {
    Lines out;
    for (const std::string& work : targetWork()) {
      // Searching backwards from position 0 can match only at the start of the string, so this is
      // a prefix test.
      if (work.rfind("draw procshadow", 0) == 0) out.push_back(work);
    }
    return out;
  }

  std::unique_ptr<Scene> scene;
  FakeShadowWorld* fake = nullptr;
  SceneForRender forRender;
};

TEST_F(SoftShadowsRenderTest, NearerCastersTakeLargerCellsAndSmallOnesRankLast) {
  ASSERT_NO_FATAL_FAILURE(startShadows(2, 2));
  ASSERT_NO_FATAL_FAILURE(addCaster(1, {100}, 5.0f));
  // Two lights give this caster two records, and each record takes a cell of its own.
  ASSERT_NO_FATAL_FAILURE(addCaster(2, {100, 101}, 2.0f));
  // Casters 3 and 4 are nearer than 1 and 2, but their squared diagonals of 0.5 and 0.1 fall under
  // the size thresholds.
  ASSERT_NO_FATAL_FAILURE(addCaster(3, {100}, 1.0f, 0.5f));
  ASSERT_NO_FATAL_FAILURE(addCaster(4, {100}, 0.5f, 0.1f));
  ASSERT_NO_FATAL_FAILURE(addCaster(5, {100}, 0.1f));
  fake->casters[5].visible = false;
  ASSERT_NO_FATAL_FAILURE(addCaster(6, {100}, 0.1f));
  fake->casters[6].ranked = false;
  // The first frame lays out the atlas of the 1024 x 1024 target.
  EXPECT_TRUE(shadows().render());
  EXPECT_EQ(46u, shadows().atlas().cells.size());

  shadows().updateCasters(0.25);
  // Caster 2 at distance 2 uses up both 512 cells, so caster 1 at distance 5 starts the 256 class.
  // The small casters follow, 3 before 4 although 4 is nearer. Casters 5 and 6 keep a record but
  // get no cell.
  EXPECT_EQ((Lines{"512#0", "512#1"}), cellsOf(2));
  EXPECT_EQ((Lines{"256#0"}), cellsOf(1));
  EXPECT_EQ((Lines{"256#1"}), cellsOf(3));
  EXPECT_EQ((Lines{"256#2"}), cellsOf(4));
  EXPECT_EQ((Lines{"none"}), cellsOf(5));
  EXPECT_EQ((Lines{"none"}), cellsOf(6));

  // Without the size thresholds only the distance counts.
  shadowSettings().minItemSize2 = 0.0f;
  shadows().updateCasters(0.25);
  // The settings are shared, so they are restored at once. The checks below read cells that were
  // already handed out and do not depend on them.
  shadowSettings() = ShadowSettings();
  EXPECT_EQ((Lines{"512#0"}), cellsOf(4));
  EXPECT_EQ((Lines{"512#1"}), cellsOf(3));
  EXPECT_EQ((Lines{"256#0", "256#1"}), cellsOf(2));
  EXPECT_EQ((Lines{"256#2"}), cellsOf(1));
}

TEST_F(SoftShadowsRenderTest, RecordsBeyondTheCellsGetNoneAndEqualScoresRankTheLaterFirst) {
  ASSERT_NO_FATAL_FAILURE(startShadows(2, 2));
  // 47 casters with one record each compete for 46 cells at the same distance.
  for (uint32_t h = 1; h <= 47; ++h) ASSERT_NO_FATAL_FAILURE(addCaster(h, {100}, 3.0f));
  EXPECT_TRUE(shadows().render());
  shadows().updateCasters(0.1);
  EXPECT_EQ((Lines{"512#0"}), cellsOf(47));
  // Handles rank downwards from 47, so handle 2 is the 46th and takes the cell at index 45. The
  // larger classes hold 2 + 4 + 8 = 14 cells, which makes it number 45 - 14 = 31 of the 64 class.
  EXPECT_EQ((Lines{"64#31"}), cellsOf(2));
  EXPECT_EQ((Lines{"none"}), cellsOf(1));
}

TEST_F(SoftShadowsRenderTest, ADistanceThatIsNotANumberRanksLastAndNegativeZeroAsZero) {
  ASSERT_NO_FATAL_FAILURE(startShadows(2, 2));
  // A comparison with NaN is false both ways, so ranking by a plain less-than would have no
  // consistent order for this caster.
  ASSERT_NO_FATAL_FAILURE(addCaster(1, {100}, std::nanf("")));
  ASSERT_NO_FATAL_FAILURE(addCaster(2, {100}, 0.0f));
  ASSERT_NO_FATAL_FAILURE(addCaster(3, {100}, -0.0f));
  ASSERT_NO_FATAL_FAILURE(addCaster(4, {100}, -2.0f));
  ASSERT_NO_FATAL_FAILURE(addCaster(5, {100}, 20000.0f));
  EXPECT_TRUE(shadows().render());
  shadows().updateCasters(0.1);
  EXPECT_EQ((Lines{"512#0"}), cellsOf(4));
  // Zero and negative zero tie, and a tie goes to the later handle: 3 comes before 2. If the sign
  // bit counted, the two zeros would not be equal scores.
  EXPECT_EQ((Lines{"512#1"}), cellsOf(3));
  EXPECT_EQ((Lines{"256#0"}), cellsOf(2));
  EXPECT_EQ((Lines{"256#1"}), cellsOf(5));
  EXPECT_EQ((Lines{"256#2"}), cellsOf(1));
}

// Each step ranks by that step's distances, whatever the last step's order
// was: a swap of neighbours, a full reversal, a caster added and one
// removed between steps.
TEST_F(SoftShadowsRenderTest, EveryStepRanksByItsOwnDistances) {
  ASSERT_NO_FATAL_FAILURE(startShadows(2, 2));
  constexpr uint32_t kCount = 12;
  for (uint32_t h = 1; h <= kCount; ++h) {
    ASSERT_NO_FATAL_FAILURE(addCaster(h, {100}, float(h)));
  }
  EXPECT_TRUE(shadows().render());
  // The handles nearest first, as the cells must hand them out.
  auto expectRanked = [&](const std::vector<uint32_t>& handles, const char* step) {
    std::vector<uint32_t> byDistance = handles;
    std::stable_sort(byDistance.begin(), byDistance.end(), [&](uint32_t a, uint32_t b) {
      return fake->casters[a].distance < fake->casters[b].distance;
    });
    std::vector<ShadowAtlasCell> cells = shadows().atlas().cells;
    for (size_t k = 0; k < byDistance.size(); ++k) {
      const ShadowCaster* caster = shadows().findCaster(ObjectHandle(byDistance[k]));
      ASSERT_NE(nullptr, caster) << step;
      ASSERT_EQ(1u, caster->records.size()) << step;
      EXPECT_EQ(cells[k].number, caster->records[0].cellNumber)
          << step << ": handle " << byDistance[k] << " ranked " << k;
      EXPECT_EQ(cells[k].size, caster->records[0].cellSize) << step;
    }
  };
  std::vector<uint32_t> handles;
  for (uint32_t h = 1; h <= kCount; ++h) handles.push_back(h);
  shadows().updateCasters(0.1);
  expectRanked(handles, "first step");

  std::swap(fake->casters[4].distance, fake->casters[5].distance);
  shadows().updateCasters(0.1);
  expectRanked(handles, "neighbours swapped");

  // Handle 12 is now nearest at 88 and handle 1 farthest at 99, the exact reverse of the first
  // step.
  for (uint32_t h = 1; h <= kCount; ++h) fake->casters[h].distance = float(100 - h);
  shadows().updateCasters(0.1);
  expectRanked(handles, "reversed");

  // At distance 50 the new caster is nearer than those at 88 to 99, so it must go straight to the
  // first cell.
  ASSERT_NO_FATAL_FAILURE(addCaster(40, {100}, 50.0f));
  handles.push_back(40);
  // hasCaster takes the caster out of the set when it finds it, so this call is the removal and
  // handle 3 leaves the expected list too.
  ASSERT_TRUE(shadows().hasCaster(ObjectHandle(3u)));
  handles.erase(std::find(handles.begin(), handles.end(), 3u));
  shadows().updateCasters(0.1);
  expectRanked(handles, "one added, one removed");

  fake->casters[7].visible = false;
  shadows().updateCasters(0.1);
  // The caster out of view holds no cell, and those ranked behind it each move up by one.
  EXPECT_EQ((Lines{"none"}), cellsOf(7));
  handles.erase(std::find(handles.begin(), handles.end(), 7u));
  expectRanked(handles, "one out of view");
}

TEST_F(SoftShadowsRenderTest, WithoutAShadowTargetNothingIsRefreshed) {
  ASSERT_NO_FATAL_FAILURE(startShadows(2, 0));
  ASSERT_NO_FATAL_FAILURE(addCaster(1, {100}, 3.0f));
  shadows().updateCasters(0.1);
  // With shadow mode 0 the step does not even create records, unlike a caster out of view, whose
  // record stays without a cell.
  EXPECT_TRUE(shadows().findCaster(ObjectHandle(1u))->records.empty());
}

// What one frame of shadows does under these details and shadows of the
// profile, the blur setting and the caster's light-set softness.
struct FrameCase {
  const char* name;
  int details;
  int shadows;
  bool blurDisable;
  // The value in soft counts only when this is true: the first case has soft 0 without it and
  // still blurs.
  bool hasSoftness;
  float soft;
  std::vector<std::string> blurs;
};

TEST_F(SoftShadowsRenderTest, TheProfileSettingsAndSoftnessDecideTheBlur) {
  // A blurred frame makes two draws that name the same two targets in opposite order.
  const Lines both = {"draw procshadow2 procshadow1", "draw procshadow1 procshadow2"};
  // The blur needs details 2, shadows 2, blurDisable off and a softness that is either absent or
  // above zero. The last five rows each break one of these conditions.
  const FrameCase cases[] = {
      {"soft, high details", 2, 2, false, false, 0.0f, both},
      {"soft value 3", 2, 2, false, true, 3.0f, both},
      {"soft value 0", 2, 2, false, true, 0.0f, {}},
      {"soft value negative", 2, 2, false, true, -1.0f, {}},
      {"blur disabled", 2, 2, true, false, 0.0f, {}},
      {"shadows yes", 2, 1, false, false, 0.0f, {}},
      {"normal details", 1, 2, false, false, 0.0f, {}},
  };
  ASSERT_NO_FATAL_FAILURE(startShadows(2, 2));
  ASSERT_NO_FATAL_FAILURE(addCaster(1, {100}, 3.0f));
  // The targets and the cell are made once under the full profile. The loop then changes just what
  // render reads, so a missing blur cannot come from a missing target.
  EXPECT_TRUE(shadows().render());
  shadows().updateCasters(0.5);
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    video->profile().details = c.details;
    video->profile().shadows = c.shadows;
    shadowSettings().blurDisable = c.blurDisable;
    fake->casters[1].hasSoftness = c.hasSoftness;
    fake->casters[1].soft = c.soft;
    fake->drawn.clear();
    platform::test::clearD3D9Calls();
    // The render core's call, through its scene service.
    forRender.renderSoftShadows(camera);
    // The caster pass clears its target, as does each blur.
    EXPECT_EQ(1u + c.blurs.size(), clears());
    EXPECT_EQ((Lines{"caster 1 light 100 cell 512#0"}), fake->drawn);
    EXPECT_EQ(c.blurs, blurs());
  }
}

TEST_F(SoftShadowsRenderTest, MinimumDetailsDrawNoShadow) {
  ASSERT_NO_FATAL_FAILURE(startShadows(2, 2));
  ASSERT_NO_FATAL_FAILURE(addCaster(1, {100}, 3.0f));
  EXPECT_TRUE(shadows().render());
  shadows().updateCasters(0.5);
  // Details drop after the caster already has its cell, so it is the profile that stops the
  // drawing. The list of drawn casters also covers the first render, which ran before any record
  // existed.
  video->profile().details = 0;
  platform::test::clearD3D9Calls();
  EXPECT_TRUE(shadows().render());
  EXPECT_EQ(0u, clears());
  EXPECT_TRUE(fake->drawn.empty());
}

TEST_F(SoftShadowsRenderTest, TheAtlasIsDrawnOnceMoreAfterTheLastShadow) {
  ASSERT_NO_FATAL_FAILURE(startShadows(2, 1));
  ASSERT_NO_FATAL_FAILURE(addCaster(1, {100}, 3.0f));
  EXPECT_TRUE(shadows().render());
  shadows().updateCasters(0.5);
  // When the caster disappears, one more frame clears the target, so that the old shadow does not
  // stay in it. The next frame has nothing left to wipe and makes no clear. Shadow mode 1 has no
  // blur, so the caster pass is the single source of clears.
  const struct {
    bool visible;
    size_t clears;
    bool drewAfter;
  } frames[] = {{true, 1, true}, {false, 1, false}, {false, 0, false}, {true, 1, true}};
  int index = 0;
  for (const auto& frame : frames) {
    fake->casters[1].visible = frame.visible;
    platform::test::clearD3D9Calls();
    EXPECT_TRUE(shadows().render());
    EXPECT_EQ(frame.clears, clears()) << index;
    EXPECT_EQ(frame.drewAfter, shadows().drewLastFrame()) << index;
    ++index;
  }
}

TEST_F(SoftShadowsRenderTest, AFailedBlurIsReportedAndReleasesTheSecondTarget) {
  ASSERT_NO_FATAL_FAILURE(startShadows(2, 2));
  ASSERT_NO_FATAL_FAILURE(addCaster(1, {100}, 3.0f));
  EXPECT_TRUE(shadows().render());
  shadows().updateCasters(0.5);
  // A coefficient of zero makes the X blur fail. The frame still counts as rendered and the Y blur
  // is not tried, since it would work on the result of X.
  renderSettings().hdrShadowBlurGaussianCoeff = 0.0f;
  LogCapture log;
  EXPECT_TRUE(shadows().render());
  EXPECT_TRUE(log.has("Can't render blur X in Soft shadow"));
  EXPECT_FALSE(log.has("Can't render blur Y in Soft shadow"));
  // The failure gives up the second target, while the first one stays with its texture.
  EXPECT_EQ(nullptr, handler(ProcTextureTable::kShadow2)->texture);
  EXPECT_NE(nullptr, handler(ProcTextureTable::kShadow1)->texture);
}

TEST_F(SoftShadowsRenderTest, TheMainCharacterChoosesTheBlurOffsetBeforeTheFirstCaster) {
  ASSERT_NO_FATAL_FAILURE(startShadows(2, 2));
  ASSERT_NO_FATAL_FAILURE(addCaster(1, {100}, 3.0f));
  ASSERT_NO_FATAL_FAILURE(addCaster(2, {100}, 3.0f));
  fake->casters[1].hasSoftness = true;
  fake->casters[1].soft = 2.0f;
  fake->casters[2].hasSoftness = true;
  fake->casters[2].soft = 0.0f;
  EXPECT_TRUE(shadows().render());
  shadows().updateCasters(0.5);
  platform::test::clearD3D9Calls();
  EXPECT_TRUE(shadows().render());
  // Caster 1 with softness 2 decides, although caster 2 ranks ahead of it on equal distance. Had
  // caster 2 with softness 0 been asked, there would be no blur.
  EXPECT_EQ(2u, blurs().size());
  fake->main = ObjectHandle(2u);
  platform::test::clearD3D9Calls();
  EXPECT_TRUE(shadows().render());
  EXPECT_TRUE(blurs().empty());
}

TEST_F(SoftShadowsRenderTest, APoppedSceneLaysOutItsAtlasAgainAtTheNextFrame) {
  ASSERT_NO_FATAL_FAILURE(startShadows(2, 2));
  EXPECT_TRUE(shadows().render());
  EXPECT_FALSE(shadows().atlas().cells.empty());
  // After the release the atlas has no cells until a render lays it out again with the same 46.
  shadows().releaseAtlas();
  EXPECT_TRUE(shadows().atlas().cells.empty());
  EXPECT_TRUE(shadows().render());
  EXPECT_EQ(46u, shadows().atlas().cells.size());
}

}  // namespace
