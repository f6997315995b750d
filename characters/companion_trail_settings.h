// The settings of section "companion" that the companion trail reads: the
// distances at which its points are offered or dropped.
#pragma once

struct CompanionSettings {
  // Every setting at its code default (the rows of the reader).
  CompanionSettings();

  // The farthest and nearest distance of a valid point.
  float nearTeleportRange;
  float closestTeleportLimit;
  // Points farther than this go.
  float deadTeleportLimit;
  // Points farther than this go once older than timeDeadTeleportValue
  // seconds.
  float timeDeadTeleportLimit;
  float timeDeadTeleportValue;
};

// The settings in force: code defaults until the configuration pass; a
// loaded scene record replaces the first two.
CompanionSettings& companionSettings();
// The reader of the configuration pass; without a configuration store the
// values stay.
void readCompanionSettings();
