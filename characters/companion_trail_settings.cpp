// The "companion" settings reader.
#include "characters/companion_trail_settings.h"

#include "core/config_store.h"

CompanionSettings& companionSettings() {
  static CompanionSettings settings;
  return settings;
}

void readCompanionSettings() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  CompanionSettings& s = companionSettings();
  const CompanionSettings defaults;
  s.nearTeleportRange = c.readFloat("companion", "near_teleport_range", defaults.nearTeleportRange);
  s.closestTeleportLimit =
      c.readFloat("companion", "closest_teleport_limit", defaults.closestTeleportLimit);
  s.deadTeleportLimit = c.readFloat("companion", "dead_teleport_limit", defaults.deadTeleportLimit);
  s.timeDeadTeleportLimit =
      c.readFloat("companion", "time_dead_teleport_limit", defaults.timeDeadTeleportLimit);
  s.timeDeadTeleportValue =
      c.readFloat("companion", "time_dead_teleport_value", defaults.timeDeadTeleportValue);
}
