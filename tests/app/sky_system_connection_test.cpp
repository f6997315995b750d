// The application's sky system: the render core's sky is the world's, it
// holds the interface's batcher and the scenes' rain maps, and its settings
// reader runs in the render settings pass.
#include <gtest/gtest.h>

#include "app/application.h"
#include "core/config_store.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "render/sky_data.h"
#include "tests/support/test_support.h"
#include "world/scene_services.h"
#include "world/sky_system.h"

namespace {

TEST(SkySystemConnection, TheRenderCoresSkyHoldsTheRainMapsAndReadsTheSkySettings) {
  RunSurroundings surroundings;
  Application app;
  WorldSkySystem* sky = worldSkySystem();
  ASSERT_NE(nullptr, sky);
  EXPECT_EQ(sky, g_renderCore->sky.get());
  EXPECT_EQ(&sky->rainMaps(), sceneDataManagers().rain);

  ASSERT_NE(nullptr, g_config);
  g_config->parseText({"[render]", "support_3d_sky = yes", "[sky]", "hSegments = 7"}, true, true);
  loadRenderSettings();
  EXPECT_TRUE(skySettings().support3dSky);
  EXPECT_EQ(7, skyDomeSettings().hSegments);
  skySettings() = SkySettings();
  skyDomeSettings() = SkyDomeSettings();
}

}  // namespace
