// The settings of section "companion" that the companion trail reads: the
// distances at which its points are offered or dropped.
#pragma once

struct CompanionSettings {
  // The farthest and nearest distance of a valid point.
  float nearTeleportRange = 10.0f;
  float closestTeleportLimit = 2.0f;
  // Points farther than this go.
  float deadTeleportLimit = 25.0f;
  // Points farther than this go once older than timeDeadTeleportValue
  // seconds.
  float timeDeadTeleportLimit = 15.0f;
  float timeDeadTeleportValue = 30.0f;
};

// The settings in force: code defaults until the configuration pass; a
// loaded scene record replaces the first two.
CompanionSettings& companionSettings();
// The reader of the configuration pass; without a configuration store the
// values stay.
void readCompanionSettings();
