// The video system: the owner of everything that talks to Direct3D 9 - the
// Direct3D object (the library is loaded at run time), the desktop's
// description, the three video profiles (0 is the safe one) and the render
// device. The main loop draws and presents a frame through it every tick.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/library.h"
#include "render/render_device.h"
#include "render/video_settings.h"

class VideoSystem {
 public:
  VideoSystem();
  ~VideoSystem();
  VideoSystem(const VideoSystem&) = delete;
  VideoSystem& operator=(const VideoSystem&) = delete;

  // The desktop's mode and size, the adapter choice and the mode list; false
  // (logged) when no adapter or no resolution can be used.
  bool detectDesktop();
  // One frame of the render core; false without a device.
  bool renderFrame();
  bool presentFrame();
  // The render core's device data, then the device; true.
  bool releaseDevice();

  VideoSettings& profile() { return profiles[currentProfile]; }
  const VideoSettings& profile() const { return profiles[currentProfile]; }

  bool postProcessing = false;
  int32_t state = DEVICE_CREATE;
  int desktopWidth = 0;
  int desktopHeight = 0;
  int desktopFrequency = 0;
  float screenWidth = 1280.0f;
  float screenHeight = 1024.0f;
  VideoSettings profiles[3];
  int currentProfile = 1;
  RenderDevice device;
  platform::IDirect3D9* direct3D = nullptr;

 private:
  platform::HMODULE m_library = nullptr;
};

extern VideoSystem* g_video;
