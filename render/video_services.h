// What the render device asks of the subsystems built after it: the main
// window and desktop composition, the options, the game core (reload events
// and the current sky), the cameras' aspect fitting and the application
// (script functions by name, the end of a failed run). The application
// connects the implementations at start-up. While one is not connected the
// device does without it: no window can be made (device creation fails), the
// options are not reloaded, no event is raised, the viewport keeps its
// shape, the sky is the background colour, and a critical device error ends
// nothing but the frames.
#pragma once

#include "platform/d3d9/d3d9_types.h"
#include "platform/window.h"

struct ARGBColor;

class VideoWindowService {
 public:
  virtual ~VideoWindowService() = default;
  // Sets the window's full-screen flag and its client size, then switches
  // desktop composition for that mode.
  virtual void prepareWindow(bool fullscreen, int width, int height) = 0;
  virtual bool createWindow() = 0;
  // Sets the window up for the video mode the present parameters hold
  // (full screen or not, the back buffer's size), which the pointer maps to.
  virtual bool setupWindow(bool fullscreen, int width, int height) = 0;
  virtual void showWindow() = 0;
  virtual void refreshCursorNow() = 0;
  virtual void destroyWindow() = 0;
  virtual platform::HWND windowHandle() const = 0;
};

class VideoOptionsService {
 public:
  virtual ~VideoOptionsService() = default;
  // Re-reads the player's options from "setup.ini" into the video profile.
  virtual bool reloadOptions(bool apply) = 0;
};

class VideoGameCoreService {
 public:
  virtual ~VideoGameCoreService() = default;
  // "game.onStartReload" and "game.onFinishReload" around the reload after a
  // device recreation.
  virtual void startReload() = 0;
  virtual void finishReload() = 0;
  // The current sky's clear colour and clear level (-1..1); false without a
  // current sky.
  virtual bool skyClear(ARGBColor& colour, float& level) = 0;
  // Draws the sky renderer's queued batch primitives when it has some.
  virtual void flushSkyBatch() = 0;
};

class VideoCameraService {
 public:
  virtual ~VideoCameraService() = default;
  // Fits a viewport rectangle to the configured aspect.
  virtual void fitViewportAspect(platform::D3DVIEWPORT9& viewport, float a, float b) = 0;
};

class VideoApplicationService {
 public:
  virtual ~VideoApplicationService() = default;
  // Runs a global script function at once, without argument.
  virtual void runScriptFunction(const char* name) = 0;
  // Ends the message pump as a failed run (the release follows).
  virtual void endFailedRun() = 0;
};

struct VideoServices {
  VideoWindowService* window = nullptr;
  VideoOptionsService* options = nullptr;
  VideoGameCoreService* gameCore = nullptr;
  VideoCameraService* camera = nullptr;
  VideoApplicationService* application = nullptr;
};

VideoServices& videoServices();
