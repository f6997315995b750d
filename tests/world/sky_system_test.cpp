// The sky system: what the render core's initialisation, restore, release
// and reset calls do with the dome, the batcher and the rain maps with the
// 3D sky on and off, sky caching, the flush, and the settings reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/render_settings.h"
#include "render/world_data_managers.h"
#include "tests/world/sky_draw_fixture.h"
#include "world/rain_map_manager.h"
#include "world/rain_settings.h"
#include "world/sky_system.h"

using namespace platform;

namespace {

using SkySystemTest = SkyDrawTest;

TEST_F(SkySystemTest, TheRenderCoresSkyIsTheWorldsAndItsStartBuiltTheDome) {
  EXPECT_EQ(system, worldSkySystem());
  EXPECT_EQ(600, system->dome().vertexCount());
  // Sky caching (on by default) leaves the buffers to the first draw.
  EXPECT_FALSE(system->dome().allocated());
  EXPECT_TRUE(system->dome().draw());
  EXPECT_TRUE(system->dome().allocated());
}

TEST_F(SkySystemTest, WithoutSkyCachingTheRestoreMakesTheDomesBuffers) {
  renderCacheSettings().skyCaching = false;
  ASSERT_TRUE(core.loadResources(true));
  EXPECT_TRUE(system->dome().allocated());
  // The device objects' release takes them, the next restore brings them.
  core.releaseResources();
  EXPECT_FALSE(system->dome().allocated());
  EXPECT_EQ(600, system->dome().vertexCount());
  ASSERT_TRUE(core.loadResources(true));
  EXPECT_TRUE(system->dome().allocated());
}

TEST_F(SkySystemTest, WithoutTheThreeDSkyNothingIsBuiltRestoredOrReleased) {
  WorldSkySystem off;
  skySettings().support3dSky = false;
  renderCacheSettings().skyCaching = false;
  EXPECT_TRUE(off.allocate());
  EXPECT_EQ(0, off.dome().vertexCount());
  EXPECT_TRUE(off.restore());
  EXPECT_FALSE(off.dome().allocated());
  test::clearD3D9Calls();
  off.releaseAll();
  off.release();
  EXPECT_TRUE(test::d3d9Calls().empty());

  // A dome built while the sky was on stays when it is switched off.
  skySettings().support3dSky = true;
  ASSERT_TRUE(off.allocate());
  ASSERT_TRUE(off.restore());
  skySettings().support3dSky = false;
  off.release();
  EXPECT_EQ(600, off.dome().vertexCount());
  skySettings().support3dSky = true;
  off.release();
  EXPECT_EQ(0, off.dome().vertexCount());
}

TEST_F(SkySystemTest, ADomeTooLargeFailsTheAllocation) {
  WorldSkySystem large;
  skyDomeSettings().hSegments = 300;
  skyDomeSettings().wSegments = 300;
  EXPECT_FALSE(large.allocate());
  EXPECT_EQ(0, large.dome().vertexCount());
  EXPECT_FALSE(large.dome().draw());
}

TEST_F(SkySystemTest, TheFlushDrawsOnlyAPendingBatchAndTheReleaseTakesTheBatcher) {
  SkyRenderer& batcher = system->renderer();
  system->applySettings();
  EXPECT_TRUE(draws().empty());
  StillFrameDrawRecord record;
  record.flags = 0;
  ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
  EXPECT_TRUE(system->hasPendingBatch());
  system->applySettings();
  EXPECT_FALSE(system->hasPendingBatch());
  EXPECT_EQ(1u, draws().size());
  EXPECT_TRUE(batcher.hasVertexBuffer());
  core.releaseResources();
  EXPECT_FALSE(batcher.hasVertexBuffer());
  // The reset of the loaded flags closes an open batch undrawn.
  ASSERT_TRUE(batcher.addDrawRecordElement(record, -1));
  core.resetLoadedFlags();
  EXPECT_FALSE(system->hasPendingBatch());
}

TEST_F(SkySystemTest, TheRainMapsAreTheSystemsAndGoWithIt) {
  RainMapDataManager& maps = system->rainMaps();
  EXPECT_EQ(0, maps.count());
  EXPECT_EQ(52, maps.kindNumber());
  // The world's manager, which compiles a scene's new rain set-up.
  EXPECT_NE(nullptr, dynamic_cast<WorldRainMapDataManager*>(&maps));
  EXPECT_TRUE(system->restore());
}

TEST_F(SkySystemTest, TheSettingsReaderTakesTheRenderSkyAndRainKeys) {
  struct Case {
    std::vector<std::string> lines;
    bool support;
    int32_t capacity;
    SkyDomeSettings dome;
    int32_t rainField;
  };
  const Case cases[] = {
      {{}, false, 43688, SkyDomeSettings(), 3},
      {{"[render]", "support_3d_sky=yes", "dyn_vertex_buffer_size=400", "[sky]", "hSegments=4",
        "wSegments=5", "radius=100", "height=10", "eyeHeight=20", "noise=0", "[rain]",
        "rainmap_field_x=7"},
       true, 400, SkyDomeSettings{4, 5, 100.0f, 10.0f, 20.0f, 0.0f}, 7},
      {{"[render]", "dyn_vertex_buffer_size=3"}, false, 12, SkyDomeSettings(), 3},
      // Values beyond a float keep the defaults.
      {{"[sky]", std::string("radius=") + std::string(45, '9'),
        std::string("noise=-") + std::string(45, '9')},
       false, 43688, SkyDomeSettings(), 3},
      {{"[render]", "dyn_vertex_buffer_size=70000"}, false, 65532, SkyDomeSettings(), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    g_config->clear();
    g_config->loadDefaults();
    g_config->parseText(c.lines, true, true);
    readSkySystemSettings();
    EXPECT_EQ(c.support, skySettings().support3dSky);
    EXPECT_EQ(c.capacity, skySettings().dynVertexBufferSize);
    const SkyDomeSettings& d = skyDomeSettings();
    EXPECT_EQ(c.dome.hSegments, d.hSegments);
    EXPECT_EQ(c.dome.wSegments, d.wSegments);
    EXPECT_EQ(c.dome.radius, d.radius);
    EXPECT_EQ(c.dome.height, d.height);
    EXPECT_EQ(c.dome.eyeHeight, d.eyeHeight);
    EXPECT_EQ(c.dome.noise, d.noise);
    EXPECT_EQ(c.rainField, rainMapSettings().fieldX);
  }
  rainMapSettings() = RainMapSettings();
  g_config->clear();
  g_config->loadDefaults();

  // It is the render settings pass's fifth reader once connected.
  ASSERT_TRUE(connectRenderSettingsReader("readSkySettings", readSkySystemSettings));
  g_config->parseText({"[render]", "support_3d_sky=yes"}, true, true);
  skySettings().support3dSky = false;
  std::vector<std::string> order;
  setRenderSettingsReaderTrace([&](const char* name) { order.push_back(name); });
  loadRenderSettings();
  setRenderSettingsReaderTrace(nullptr);
  connectRenderSettingsReader("readSkySettings", nullptr);
  ASSERT_GE(order.size(), 5u);
  EXPECT_EQ("readSkySettings", order[4]);
  EXPECT_TRUE(skySettings().support3dSky);
  g_config->clear();
  g_config->loadDefaults();
  loadRenderSettings();
}

}  // namespace
