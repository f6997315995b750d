// The defaults of a video profile for this machine, the desktop resolution
// and the profile's place in the device's mode list.
#include "core/config_store.h"
#include "core/log.h"
#include "render/video_settings.h"
#include "render/video_system.h"

bool VideoSettings::setDefaults() {
  logSystem("Get video INI defaults");
  const bool fixed = g_video && g_video->device.fixedFunction;
  const bool lowEnd = g_video && g_video->device.lowEnd;
  details = fixed ? 0 : (lowEnd ? 1 : 2);
  gamma = 0.0f;
  sprite = 2;
  windowMode = 0;
  aa = 0;
  bits = 1;
  texture = 0;
  vSync = 0;
  nmap = 0;
  water = 0;
  waterReflection = 0;
  quality = 0;
  shadows = 0;
  frequency = 0;
  ppDepth = 0;
  ppBloom = 0;
  const bool imported = importDesktopResolution();
  adapter = 0;
  if (details == kDetailsMinimum) {
    if (!imported) {
      resWidth = 800;
      resHeight = 600;
    }
  } else {
    if (!imported) {
      resWidth = 1024;
      resHeight = 768;
    }
    quality = 1;
  }
  return imported;
}

bool VideoSettings::importDesktopResolution() {
  const bool useDesktop = g_config ? g_config->readBool("game", "useDesktopResolution", true) : true;
  // An unknown desktop (its settings could not be read) imports nothing.
  if (useDesktop && g_video && g_video->desktopWidth > 0 && g_video->desktopHeight > 0) {
    resWidth = g_video->desktopWidth;
    resHeight = g_video->desktopHeight;
    logInfo("Import desktop resolution %ix%i", resWidth, resHeight);
    return true;
  }
  resWidth = 1024;
  resHeight = 768;
  return false;
}

int VideoSettings::findModeIndex() {
  if (!g_video) return -1;
  int index = g_video->device.findMode(resWidth, resHeight);
  if (index >= 0) return index;
  importDesktopResolution();
  return g_video->device.findMode(resWidth, resHeight);
}
