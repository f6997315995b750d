// The "boat" settings reader.
#include "characters/boat_settings.h"

#include "core/config_store.h"

BoatSettings& boatSettings() {
  static BoatSettings settings;
  return settings;
}

void readBoatSettings() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  BoatSettings& s = boatSettings();
  const BoatSettings d;
  s.distanceClose = c.readFloat("boat", "distance_close", d.distanceClose);
  s.distanceNear = c.readFloat("boat", "distance_near", d.distanceNear);
  s.distanceSkip = c.readFloat("boat", "distance_skip", d.distanceSkip);
  s.firstAnglePrecision = c.readFloat("boat", "first_angle_precision", d.firstAnglePrecision);
  s.finalAnglePrecision = c.readFloat("boat", "final_angle_precision", d.finalAnglePrecision);
  s.stopAnglePrecision = c.readFloat("boat", "stop_angle_precision", d.stopAnglePrecision);
  s.swimAnglePrecision = c.readFloat("boat", "boat_swim_angle_precision", d.swimAnglePrecision);
  s.swimPower = c.readFloat("boat", "boat_swim_power", d.swimPower);
  s.swimNearPower = c.readFloat("boat", "boat_swim_near_power", d.swimNearPower);
  s.stayTorquePower = c.readFloat("boat", "boat_stay_torque_power", d.stayTorquePower);
  s.swimTorquePower = c.readFloat("boat", "boat_swim_torque_power", d.swimTorquePower);
}
