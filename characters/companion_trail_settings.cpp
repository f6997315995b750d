// The "companion" settings reader.
#include "characters/companion_trail_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

// Lists the companion settings with their keys and defaults in one table, which serves both the
// constructor and the configuration reader. The rows point into the struct passed in, so the table
// is rebuilt for each use; the reader fills the one shared instance.
SettingTable companionTable(CompanionSettings& s) {
  return {{"companion",
           {{&s.nearTeleportRange, "near_teleport_range", 10.0f},
            {&s.closestTeleportLimit, "closest_teleport_limit", 2.0f},
            {&s.deadTeleportLimit, "dead_teleport_limit", 25.0f},
            {&s.timeDeadTeleportLimit, "time_dead_teleport_limit", 15.0f},
            {&s.timeDeadTeleportValue, "time_dead_teleport_value", 30.0f}}}};
}

}  // namespace

CompanionSettings::CompanionSettings() { setSettingDefaults(companionTable(*this)); }

CompanionSettings& companionSettings() {
  static CompanionSettings settings;
  return settings;
}

void readCompanionSettings() {
  // Without a store the table is not even built, and the current values stay.
  if (g_config) readSettingTable(*g_config, companionTable(companionSettings()));
}
