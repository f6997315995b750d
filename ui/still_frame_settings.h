// The interface's settings of the sections debug and stillframe, read
// whenever the configuration is (re)loaded; the reader then runs those of
// the blur offset and the particle mask period.
#pragma once

#include <string>

struct StillFrameSettings {
  std::string debugItemName;
  float gravitation[3] = {0.0f, -500.0f, 0.0f};
  // Drag start by time (seconds) and by distance (virtual 1024x768 pixels).
  float mouseHoldStartTime = 0.75f;
  int mouseHoldStartDistance = 50;
  bool supportDelayedOver = true;
  bool supportHardwareCursor = true;
  // The held-back onMouseOver delay between these times, by cursor speed.
  float delayedOverMinTime = 0.0f;
  float delayedOverMaxTime = 1.0f;
  float delayedOverMinSpeed = 50.0f;
  float delayedOverMaxSpeed = 200.0f;
  // Alpha threshold of hit tests, 0..255.
  float alphaRef = 10.0f;
  int maxTesselateSquare = 200;
};

StillFrameSettings& stillFrameSettings();
void readStillFrameSettings();
