// The scene settings of sections grid and npc, read at the configuration
// pass, with game.is2d for the saved-game screenshot and game.default_bg_color
// for the render core's background colour.
#pragma once

struct SceneSettings {
  // Grid keys read with their defaults; only the update period is used.
  bool renderGridObstaclesTest = false;
  float renderGridObstaclesOffset = 0.01f;
  float renderGridObstaclesTestOffset = 0.005f;
  float gridUpdatePeriod = 1.0f;
  float gridValidateMultOffset = 1.5f;
  float gridCollisionMultOffset = 1.5f;
  float renderGridObstaclesHeight = 1.8f;
  float renderGridValidateHeight = 1.5f;
  // Seconds between two updates of the models' waypoint links.
  float npcRandomizerUpdatePeriod = 2.0f;
};

SceneSettings& sceneSettings();
// The reader of the configuration pass; without a configuration store the
// defaults stay.
void readSceneSettings();
