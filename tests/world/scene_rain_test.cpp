// The scene's rain on the software device: push and pop with the set-up's
// textures and the map's buffers, the drop and ripple passes with their
// blend, constants and triangle counts, the slots that keep meshes while
// the camera turns, the render order, and the paths that draw nothing.
#include <gtest/gtest.h>

#include "render/material_state_block.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "render/video_system.h"
#include "render/world_data_managers.h"
#include "tests/support/test_support.h"
#include "tests/support/frame_pass_trace.h"
#include "tests/world/scene_rain_fixture.h"
#include "world/scene_resource.h"
#include "world/scene_services.h"

using namespace platform;

namespace {

uint32_t destBlend(const test::D3D9Draw& draw) { return draw.state->renderState(D3DRS_DESTBLEND); }

TEST_F(SceneRainTest, AShownRainDrawsDropsThenRipplesOverTheField) {
  loadMap(1, 7, 7);
  camera.view.z = 1000.0f;  // sees the whole field
  SceneRain& r = makeRain();
  r.render(scene);
  EXPECT_TRUE(r.pushed());
  EXPECT_TRUE(r.flags & SceneRain::kReady);
  EXPECT_TRUE(item.holder.isAllocated());
  EXPECT_NE(nullptr, r.dropsTexture().currentHandler());
  const std::vector<test::D3D9Draw> d = draws();
  ASSERT_EQ(98u, d.size());
  // Slots in the order the cells were wanted: x outer, z inner; cell (0, 0)
  // is a corner, cell (3, 3) the camera's. Q = 100 quads a cell.
  const struct {
    size_t draw;
    uint32_t triangles;
  } cases[] = {{0, 1}, {24, 100}, {49, 10}, {49 + 24, 100}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.triangles, d[c.draw].primitiveCount) << c.draw;
    EXPECT_EQ(400u, d[c.draw].numVertices);
    EXPECT_EQ(0u, d[c.draw].start);
    EXPECT_EQ(D3DPT_TRIANGLELIST, d[c.draw].type);
  }
  EXPECT_EQ(uint32_t(D3DBLEND_INVSRCALPHA), destBlend(d[0]));
  EXPECT_EQ(uint32_t(D3DBLEND_ONE), destBlend(d[49]));
  EXPECT_EQ(1u, d[0].state->renderState(D3DRS_ALPHABLENDENABLE));

  using namespace rain_registers;
  const float* tt0 = d[0].state->vertexConstant(kTT0);
  EXPECT_FLOAT_EQ(16.0f, tt0[0]);
  EXPECT_FLOAT_EQ(1.0f / 16.0f, tt0[1]);
  EXPECT_FLOAT_EQ(0.25f, tt0[2]);
  EXPECT_FLOAT_EQ(0.15f, d[0].state->vertexConstant(kTT1)[0]);
  EXPECT_FLOAT_EQ(0.1f, d[0].state->vertexConstant(kTT1)[1]);
  EXPECT_FLOAT_EQ(0.3f, d[0].state->pixelConstant(kColorPixel)[3]);
  EXPECT_FLOAT_EQ(0.6f, d[0].state->pixelConstant(kColorPixel)[0]);
  const float* ripple = d[49].state->vertexConstant(kTT0);
  EXPECT_FLOAT_EQ(15.0f, ripple[2]);
  EXPECT_FLOAT_EQ(0.2f, d[49].state->vertexConstant(kTT1)[0]);
  EXPECT_FLOAT_EQ(8.0f, d[49].state->vertexConstant(kTT1)[1]);
  EXPECT_FLOAT_EQ(2.0f, d[49].state->pixelConstant(kColorPixel)[3]);
  // The world matrix is the identity.
  const float* world = d[0].state->vertexConstant(kWorld);
  EXPECT_FLOAT_EQ(1.0f, world[0]);
  EXPECT_FLOAT_EQ(0.0f, world[1]);
}

TEST_F(SceneRainTest, ACameraOutsideTheGridDrawsTheCellsInside) {
  loadMap(1, 3, 3);
  camera.moveTo(-15.0f, -15.0f);
  camera.view.z = 1000.0f;
  makeRain().render(scene);
  EXPECT_EQ(18u, draws().size());
}

TEST_F(SceneRainTest, ACellBehindTheCameraKeepsItsMeshAndComesBackWithoutARebuild) {
  RainMapData& map = loadMap(1, 7, 7);
  camera.view.z = 1000.0f;
  SceneRain& r = makeRain();
  r.render(scene);
  const ZelkMeshStream* behind = nullptr;
  for (const RainCellSlot& slot : map.cellSlots) {
    if (slot.cellX == 3 && slot.cellZ == 6) behind = slot.mesh.get();
  }
  ASSERT_NE(nullptr, behind);
  // Turned: only the rows in front (centre z below 35) are seen.
  camera.view.z = 35.0f;
  test::clearD3D9Calls();
  r.render(scene);
  EXPECT_EQ(2u * 21u, draws().size());
  EXPECT_TRUE(test::d3d9Calls("CreateVertexBuffer").empty());
  // Back again: every cell is drawn, none is built or uploaded again.
  camera.view.z = 1000.0f;
  test::clearD3D9Calls();
  r.render(scene);
  EXPECT_EQ(98u, draws().size());
  EXPECT_TRUE(test::d3d9Calls("CreateVertexBuffer").empty());
  for (const RainCellSlot& slot : map.cellSlots) {
    if (slot.cellX == 3 && slot.cellZ == 6) {
      EXPECT_EQ(behind, slot.mesh.get());
    }
  }
}

TEST_F(SceneRainTest, DetailsMinimumPopsTheRainAndReleasesItsTextures) {
  loadMap(1, 3, 3);
  camera.view.z = 1000.0f;
  SceneRain& r = makeRain();
  r.render(scene);
  ASSERT_TRUE(r.pushed());
  EXPECT_EQ(10000, r.renderOrder());
  g_video->profile().details = kDetailsMinimum;
  EXPECT_EQ(-1, r.renderOrder());
  test::clearD3D9Calls();
  r.render(scene);
  EXPECT_TRUE(draws().empty());
  EXPECT_FALSE(r.pushed());
  EXPECT_FALSE(r.flags & SceneRain::kReady);
  EXPECT_EQ(nullptr, r.dropsTexture().currentHandler());
  EXPECT_EQ(nullptr, r.rippleTexture().currentHandler());
  EXPECT_FALSE(item.holder.isAllocated());
  EXPECT_FALSE(item.holder.dataInMemory());
  EXPECT_TRUE(r.shown());
}

TEST_F(SceneRainTest, AHiddenRainIsPoppedAndDrawsNothing) {
  loadMap(1, 3, 3);
  camera.view.z = 1000.0f;
  SceneRain& r = makeRain();
  r.render(scene);
  r.setShown(false);
  test::clearD3D9Calls();
  r.render(scene);
  EXPECT_FALSE(r.pushed());
  EXPECT_TRUE(draws().empty());
}

TEST_F(SceneRainTest, AMissingSetupFailsThePushAndHidesTheRain) {
  LogCapture log;
  SceneRain& r = makeRain();
  r.render(scene);
  EXPECT_TRUE(log.contains("Can't push rain map [game]: Rain data NOT found"));
  EXPECT_FALSE(r.shown());
  EXPECT_TRUE(r.flags & SceneRain::kPushFailed);
  EXPECT_TRUE(draws().empty());
}

TEST_F(SceneRainTest, AMissingTextureIsReportedAndTheRainHidden) {
  RainMapData& map = loadMap(1, 3, 3);
  map.setup().rippleTexture = "no_such_ripple";
  LogCapture log;
  SceneRain& r = makeRain();
  r.render(scene);
  EXPECT_TRUE(log.contains("Can't allocate rain map [ripple] texture"));
  EXPECT_FALSE(log.contains("Can't allocate rain map [drops] texture"));
  EXPECT_FALSE(r.flags & SceneRain::kReady);
  EXPECT_FALSE(r.shown());
  EXPECT_TRUE(draws().empty());
}

TEST_F(SceneRainTest, TheSecondaryRenderAndAMissingCameraDrawNoRain) {
  loadMap(1, 3, 3);
  camera.view.z = 1000.0f;
  SceneRain& r = makeRain();
  core.secondaryRender = true;
  r.render(scene);
  core.secondaryRender = false;
  EXPECT_TRUE(r.pushed());
  EXPECT_TRUE(draws().empty());
  scene.setCamera(nullptr);
  r.render(scene);
  EXPECT_TRUE(draws().empty());
}

TEST_F(SceneRainTest, AFailedWaveReadIsNotTriedAgain) {
  loadMap(1, 3, 3);
  SceneRain& r = makeRain();
  EXPECT_TRUE(r.flags & SceneRain::kReadWave);
  r.render(scene);
  EXPECT_FALSE(r.flags & SceneRain::kReadWave);
  EXPECT_TRUE(r.flags & SceneRain::kWaveReadFailed);
  // The light-set refresh asks again; the failure mark keeps it unread.
  r.flags |= SceneRain::kReadWave;
  r.render(scene);
  EXPECT_FALSE(r.flags & SceneRain::kReadWave);
  EXPECT_TRUE(r.flags & SceneRain::kWaveReadFailed);
}

TEST_F(SceneRainTest, AMeshThatCannotBeUploadedIsMarkedFailedAndSkipped) {
  RainMapData& map = loadMap(1, 1, 1);
  camera.moveTo(5.0f, 5.0f);
  camera.view.z = 1000.0f;
  test::d3d9Script().failures["CreateVertexBuffer"] = test::D3D9Failure{};
  SceneRain& r = makeRain();
  r.render(scene);
  test::d3d9Script().failures.clear();
  EXPECT_TRUE(draws().empty());
  ASSERT_FALSE(map.cellSlots.empty());
  EXPECT_TRUE(map.cellSlots[0].failed());
  r.render(scene);
  EXPECT_TRUE(draws().empty());
}

}  // namespace

namespace {

// The first scene's context files the rain after the sky, in row 0 under
// the rain's order, and not at all in the fixed-function pipeline.
TEST_F(SceneRainTest, TheSceneContextFilesTheRainUnderItsOrder) {
  RainMapDataManager maps;
  SceneDataManagers saved = sceneDataManagers();
  sceneDataManagers().rain = &maps;
  ASSERT_TRUE(scene.rain().show(true));
  ASSERT_NE(nullptr, scene.rain().current());
  ZelkSceneDataInstance resource("game", false);
  RenderObjectLink link;
  auto* context = new SceneContext(&link, resource);
  ASSERT_TRUE(link.attach(context));
  context->scenes.append(&scene);
  auto keys = [] {
    std::vector<std::pair<int32_t, int32_t>> out;  // key, item
    const RenderDrawRow& row = g_renderLists->rows[0];
    for (int32_t b = 0; b < row.count(); ++b) {
      for (int32_t e = 0; e < row[b].count; ++e)
        out.emplace_back(row[b].key, row[b].entries[e].values[0]);
    }
    return out;
  };
  emptyDrawBuckets(g_renderLists->rows[0]);
  context->collect(Matrix34(1.0f));
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, SceneContext::kSkyItem},
                                                      {10000, SceneContext::kRainItem}}),
            keys());
  {
    // The rain's entry is drawn as the rain pass; the sky's draws nothing
    // for a scene without a sky of its own, and is no pass.
    ASSERT_EQ(nullptr, scene.sky());
    FramePassTrace passes;
    RenderDrawRow& row = g_renderLists->rows[0];
    for (int32_t b = 0; b < row.count(); ++b) context->renderRange(row[b], 0, 1);
    EXPECT_EQ((std::vector<std::string>{"begin rain", "end rain"}), passes.lines);
  }
  g_video->profile().details = kDetailsMinimum;
  emptyDrawBuckets(g_renderLists->rows[0]);
  context->collect(Matrix34(1.0f));
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, SceneContext::kSkyItem}}), keys());
  context->scenes.release();
  link.detach();
  scene.rain().release();
  sceneDataManagers() = saved;
}

}  // namespace
