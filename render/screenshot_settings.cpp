// The screenshot keys of section game and their readers.
#include "render/screenshot_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

// A size from the settings: at least 1, at most a large texture's side.
constexpr auto keepTextureSide = keepSettingBetween<1, 8192>;

SettingTable screenshotTable(ScreenshotSettings& s) {
  return {{"game",
           {{&s.useScreenshot, "use_screenshot", false},
            {&s.width, "screenshot_width", 320, keepTextureSide},
            {&s.height, "screenshot_height", 240, keepTextureSide}}}};
}

}  // namespace

ScreenshotSettings::ScreenshotSettings() { setSettingDefaults(screenshotTable(*this)); }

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
  readSettingTable(*g_config, screenshotTable(s));
}

void readScreenshotIs2d() {
  screenshotSettings().is2d = g_config ? g_config->readInt("game", "is2d", 0) != 0 : false;
}
