// The scene settings reader.
#include "world/scene_settings.h"

#include <string>

#include "core/argb_color.h"
#include "core/config_store.h"
#include "render/render_core.h"
#include "render/screenshot_settings.h"

SceneSettings& sceneSettings() {
  static SceneSettings settings;
  return settings;
}

void readSceneSettings() {
  readScreenshotIs2d();
  if (!g_config) return;
  ConfigStore& c = *g_config;
  SceneSettings& s = sceneSettings();
  s.renderGridObstaclesTest = c.readBool("grid", "render_grid_obstacles_test", false);
  s.renderGridObstaclesOffset = c.readFloat("grid", "render_grid_obstacles_offset", 0.01f);
  s.renderGridObstaclesTestOffset =
      c.readFloat("grid", "render_grid_obstacles_test_offset", 0.005f);
  s.gridUpdatePeriod = c.readFloat("grid", "grid_update_period", 1.0f);
  s.gridValidateMultOffset = c.readFloat("grid", "grid_validate_mult_offset", 1.5f);
  s.gridCollisionMultOffset = c.readFloat("grid", "grid_collision_mult_offset", 1.5f);
  s.renderGridObstaclesHeight = c.readFloat("grid", "render_grid_obstacles_height", 1.8f);
  s.renderGridValidateHeight = c.readFloat("grid", "render_grid_validate_height", 1.5f);
  s.npcRandomizerUpdatePeriod = c.readFloat("npc", "npc_randomizer_update_period", 2.0f);
  const std::string colour = c.readString("game", "default_bg_color", "203050");
  // A malformed text is logged by the parse and leaves the colour as it was.
  if (g_renderCore) g_renderCore->backgroundColour.parse(colour.c_str());
}
