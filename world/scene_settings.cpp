// The scene settings reader.
#include "world/scene_settings.h"

#include <string>

#include "core/argb_color.h"
#include "core/config_store.h"
#include "core/setting_rows.h"
#include "render/render_core.h"
#include "render/screenshot_settings.h"

namespace {

// Binds each field of a settings object to its section, key and default in one table that serves
// twice. The constructor takes the defaults from it, and readSceneSettings reads the configuration
// through it into the shared object. The table holds addresses into the object it was given, so it
// must not outlive that object; both callers build it afresh for a single call.
SettingTable sceneTable(SceneSettings& s) {
  return {{"grid",
           {{&s.renderGridObstaclesTest, "render_grid_obstacles_test", false},
            {&s.renderGridObstaclesOffset, "render_grid_obstacles_offset", 0.01f},
            {&s.renderGridObstaclesTestOffset, "render_grid_obstacles_test_offset", 0.005f},
            {&s.gridUpdatePeriod, "grid_update_period", 1.0f},
            {&s.gridValidateMultOffset, "grid_validate_mult_offset", 1.5f},
            {&s.gridCollisionMultOffset, "grid_collision_mult_offset", 1.5f},
            {&s.renderGridObstaclesHeight, "render_grid_obstacles_height", 1.8f},
            {&s.renderGridValidateHeight, "render_grid_validate_height", 1.5f}}},
          {"npc", {{&s.npcRandomizerUpdatePeriod, "npc_randomizer_update_period", 2.0f}}}};
}

}  // namespace

SceneSettings::SceneSettings() { setSettingDefaults(sceneTable(*this)); }

SceneSettings& sceneSettings() {
  static SceneSettings settings;
  return settings;
}

void readSceneSettings() {
  // Stands before the store test, so it runs even without a configuration store.
  readScreenshotIs2d();
  if (!g_config) return;
  readSettingTable(*g_config, sceneTable(sceneSettings()));
  // Read even without a render core; the text is then dropped.
  const std::string colour = g_config->readString("game", "default_bg_color", "203050");
  // A malformed text is logged by the parse and leaves the colour as it was.
  if (g_renderCore) g_renderCore->backgroundColour.parse(colour.c_str());
}
