// The screenshot keys of section game and their readers.
#include "render/screenshot_settings.h"

#include "core/config_store.h"

namespace {

// A size from the settings: at least 1, at most a large texture's side.
int32_t sideFrom(int value) {
  if (value < 1) return 1;
  if (value > 8192) return 8192;
  return value;
}

}  // namespace

ScreenshotSettings& screenshotSettings() {
  static ScreenshotSettings settings;
  return settings;
}

void readGameIniKeys() {
  ScreenshotSettings& s = screenshotSettings();
  if (!g_config) {
    const bool is2d = s.is2d;
    s = ScreenshotSettings();
    s.is2d = is2d;
    return;
  }
  s.useScreenshot = g_config->readBool("game", "use_screenshot", false);
  s.width = sideFrom(g_config->readInt("game", "screenshot_width", 320));
  s.height = sideFrom(g_config->readInt("game", "screenshot_height", 240));
}

void readScreenshotIs2d() {
  screenshotSettings().is2d = g_config ? g_config->readInt("game", "is2d", 0) != 0 : false;
}
