// The swimming settings of section "boat", read at every configuration pass
// and shared by every boat animator. Code defaults until a pass runs.
#pragma once

struct BoatSettings {
  // Every setting at its code default (the rows of the reader).
  BoatSettings();

  // SwimNear ends below this distance; below it the destination's own
  // direction is taken.
  float distanceClose;
  // Swim becomes SwimNear at or below this distance.
  float distanceNear;
  // A destination nearer than this skips turning and swimming.
  float distanceSkip;
  // Degrees.
  float firstAnglePrecision;
  float finalAnglePrecision;
  float stopAnglePrecision;
  // Read for completeness; no swimming step uses it.
  float swimAnglePrecision;
  float swimPower;
  float swimNearPower;
  float stayTorquePower;
  // Read for completeness; no swimming step uses it.
  float swimTorquePower;
};

BoatSettings& boatSettings();
// The reader of the configuration pass; without a configuration store the
// values stay.
void readBoatSettings();
