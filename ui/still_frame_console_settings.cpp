// The console's and the helper overlay's settings readers.
#include "ui/still_frame_console_settings.h"

#include "core/config_store.h"
#include "render/render_settings.h"

ConsoleSettings& consoleSettings() {
  static ConsoleSettings settings;
  return settings;
}

void readConsoleSettings() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  ConsoleSettings& s = consoleSettings();
  const char* section = "console";
  s.fontSize = c.readFloat(section, "font_size", 0.85f);
  s.font = c.readString(section, "font", "console");
  s.scrollPixelsPerSec = c.readFloat(section, "scroll_pixels_per_sec", 300.0f);
  s.hidePixelsHeight = c.readFloat(section, "hide_pixels_height", 500.0f);
  s.hideDuration = c.readFloat(section, "hide_duration", 2.0f);
  s.bottomLine = c.readFloat(section, "bottom_line", float(renderSettings().sfVirtualHeight));
  s.screenLogLinesLimit = c.readInt(section, "screen_log_lines_limit", 250);
  if (s.debugSwitchesRead) return;
  s.debugSwitchesRead = true;
  s.enabled = c.readBool("debug", "con_enable", true);
  s.forceErrors = c.readBool("debug", "con_force_errors", true);
}

SfHelperSettings& sfHelperSettings() {
  static SfHelperSettings settings;
  return settings;
}

void readSfHelperSettings() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  SfHelperSettings& s = sfHelperSettings();
  const char* section = "tools";
  s.bgColor2 = c.readString(section, "sf_helper_bg_color2", "FF8080FF");
  s.textColor2 = c.readString(section, "sf_helper_text_color2", "FFFFFF80");
  s.bgColor = c.readString(section, "sf_helper_bg_color", "808080A0");
  s.textColor = c.readString(section, "sf_helper_text_color", "FFFFFFFF");
  s.bgOffset = c.readInt(section, "sf_helper_bg_offset", 0);
  s.textSize = c.readFloat(section, "sf_helper_text_size", 1.0f);
  s.borders = c.readFloat(section, "sf_helper_borders", 4.0f);
  s.defCount = c.readInt(section, "sf_helper_def_count", 15);
}
