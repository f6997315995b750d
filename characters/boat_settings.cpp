// The "boat" settings reader.
#include "characters/boat_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

// Ties each field of s to its key and default, so the constructor and the configuration reader
// share one set of rows; a new field needs a row here, since the struct has no initialisers.
SettingTable boatTable(BoatSettings& s) {
  return {{"boat",
           {{&s.distanceClose, "distance_close", 0.15f},
            {&s.distanceNear, "distance_near", 1.5f},
            {&s.distanceSkip, "distance_skip", 0.25f},
            {&s.firstAnglePrecision, "first_angle_precision", 15.0f},
            {&s.finalAnglePrecision, "final_angle_precision", 15.0f},
            {&s.stopAnglePrecision, "stop_angle_precision", 5.0f},
            {&s.swimAnglePrecision, "boat_swim_angle_precision", 5.0f},
            {&s.swimPower, "boat_swim_power", 0.5f},
            {&s.swimNearPower, "boat_swim_near_power", 0.25f},
            {&s.stayTorquePower, "boat_stay_torque_power", 4.0f},
            {&s.swimTorquePower, "boat_swim_torque_power", 1.0f}}}};
}

}  // namespace

BoatSettings::BoatSettings() { setSettingDefaults(boatTable(*this)); }

// Built on the first call, so the defaults are in place before a pass overwrites them.
BoatSettings& boatSettings() {
  static BoatSettings settings;
  return settings;
}

void readBoatSettings() {
  if (g_config) readSettingTable(*g_config, boatTable(boatSettings()));
}
