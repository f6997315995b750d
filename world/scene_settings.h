// The scene settings of sections grid and npc, read at the configuration
// pass, with game.is2d for the saved-game screenshot and game.default_bg_color
// for the render core's background colour.
#pragma once

struct SceneSettings {
  // Every setting at its code default (the rows of the reader).
  SceneSettings();

  // Grid keys read with their defaults; only the update period is used.
  bool renderGridObstaclesTest;
  float renderGridObstaclesOffset;
  float renderGridObstaclesTestOffset;
  float gridUpdatePeriod;
  float gridValidateMultOffset;
  float gridCollisionMultOffset;
  float renderGridObstaclesHeight;
  float renderGridValidateHeight;
  // Seconds between two updates of the models' waypoint links.
  float npcRandomizerUpdatePeriod;
};

SceneSettings& sceneSettings();
// The reader of the configuration pass; without a configuration store the
// defaults stay.
void readSceneSettings();
