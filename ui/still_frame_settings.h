// The interface's settings of the sections debug and stillframe, read
// whenever the configuration is (re)loaded; the reader then runs those of
// the blur offset and the particle mask period.
#pragma once

#include <string>

struct StillFrameSettings {
  // Every setting at its code default (the rows of the reader).
  StillFrameSettings();

  std::string debugItemName;
  float gravitation[3];
  // Drag start by time (seconds) and by distance (virtual 1024x768 pixels).
  float mouseHoldStartTime;
  int mouseHoldStartDistance;
  bool supportDelayedOver;
  bool supportHardwareCursor;
  // The held-back onMouseOver delay between these times, by cursor speed.
  float delayedOverMinTime;
  float delayedOverMaxTime;
  float delayedOverMinSpeed;
  float delayedOverMaxSpeed;
  // Alpha threshold of hit tests, 0..255.
  float alphaRef;
  int maxTesselateSquare;
};

StillFrameSettings& stillFrameSettings();
void readStillFrameSettings();
