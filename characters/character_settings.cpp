// The "character" settings reader of the configuration pass.
#include "characters/character_settings.h"

#include "core/config_store.h"

CharacterSettings& characterSettings() {
  static CharacterSettings settings;
  return settings;
}

void readCharacterSettings() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  CharacterSettings& s = characterSettings();
  const CharacterSettings d;
  s.angularStay = c.readFloat("character", "angular_stay", d.angularStay);
  s.angularStayRun = c.readFloat("character", "angular_stay_run", d.angularStayRun);
  s.angularWalk = c.readFloat("character", "angular_walk", d.angularWalk);
  s.angularRun = c.readFloat("character", "angular_run", d.angularRun);
  s.distanceNear = c.readFloat("character", "distance_near", d.distanceNear);
  s.distanceClose = c.readFloat("character", "distance_close", d.distanceClose);
  s.distanceSkip = c.readFloat("character", "distance_skip", d.distanceSkip);
  s.firstAnglePrecision =
      c.readFloat("character", "first_angle_precision", d.firstAnglePrecision);
  s.pathfindDistance = c.readFloat("character", "pathfind_distance", d.pathfindDistance);
  s.pathfindCompanionDistance =
      c.readFloat("character", "pathfind_companion_distance", d.pathfindCompanionDistance);
}
