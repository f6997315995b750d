// The "character" settings reader of the configuration pass.
#include "characters/character_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

// Ties each setting of section "character" to its key and its default in one table, which both the
// constructor and the configuration reader use, so the two cannot disagree. The rows point into
// the struct they were built for, so a table is made for each use and must not outlive that
// struct.
SettingTable characterTable(CharacterSettings& s) {
  return {{"character",
           {{&s.angularStay, "angular_stay", 3.0f},
            {&s.angularStayRun, "angular_stay_run", 5.0f},
            {&s.angularWalk, "angular_walk", 5.0f},
            {&s.angularRun, "angular_run", 5.0f},
            {&s.distanceNear, "distance_near", 1.2f},
            {&s.distanceClose, "distance_close", 0.15f},
            {&s.distanceSkip, "distance_skip", 0.25f},
            {&s.firstAnglePrecision, "first_angle_precision", 5.0f},
            {&s.pathfindDistance, "pathfind_distance", 30.0f},
            {&s.pathfindCompanionDistance, "pathfind_companion_distance", 15.0f}}}};
}

}  // namespace

CharacterSettings::CharacterSettings() { setSettingDefaults(characterTable(*this)); }

CharacterSettings& characterSettings() {
  // Built at its defaults on the first call and shared by all callers after that.
  static CharacterSettings settings;
  return settings;
}

void readCharacterSettings() {
  if (g_config) readSettingTable(*g_config, characterTable(characterSettings()));
}
