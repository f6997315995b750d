// The walking settings of section "character": turn speeds and the distances
// at which a walk changes phase. Code defaults; read at every configuration
// pass.
#pragma once

struct CharacterSettings {
  // Every setting at its code default (the rows of the reader).
  CharacterSettings();

  float angularStay;
  float angularStayRun;
  float angularWalk;
  float angularRun;
  float distanceNear;
  float distanceClose;
  float distanceSkip;
  // Degrees.
  float firstAnglePrecision;
  float pathfindDistance;
  float pathfindCompanionDistance;
};

CharacterSettings& characterSettings();
void readCharacterSettings();
