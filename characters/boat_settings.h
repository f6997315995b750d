// The swimming settings of section "boat", read at every configuration pass
// and shared by every boat animator. Code defaults until a pass runs.
#pragma once

struct BoatSettings {
  // SwimNear ends below this distance; below it the destination's own
  // direction is taken.
  float distanceClose = 0.15f;
  // Swim becomes SwimNear at or below this distance.
  float distanceNear = 1.5f;
  // A destination nearer than this skips turning and swimming.
  float distanceSkip = 0.25f;
  // Degrees.
  float firstAnglePrecision = 15.0f;
  float finalAnglePrecision = 15.0f;
  float stopAnglePrecision = 5.0f;
  // Read for completeness; no swimming step uses it.
  float swimAnglePrecision = 5.0f;
  float swimPower = 0.5f;
  float swimNearPower = 0.25f;
  float stayTorquePower = 4.0f;
  // Read for completeness; no swimming step uses it.
  float swimTorquePower = 1.0f;
};

BoatSettings& boatSettings();
// The reader of the configuration pass; without a configuration store the
// values stay.
void readBoatSettings();
