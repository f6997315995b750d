// The walking settings of section "character": turn speeds and the distances
// at which a walk changes phase. Code defaults; read at every configuration
// pass.
#pragma once

struct CharacterSettings {
  float angularStay = 3.0f;
  float angularStayRun = 5.0f;
  float angularWalk = 5.0f;
  float angularRun = 5.0f;
  float distanceNear = 1.2f;
  float distanceClose = 0.15f;
  float distanceSkip = 0.25f;
  // Degrees.
  float firstAnglePrecision = 5.0f;
  float pathfindDistance = 30.0f;
  float pathfindCompanionDistance = 15.0f;
};

CharacterSettings& characterSettings();
void readCharacterSettings();
