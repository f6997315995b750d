// The console's and the helper overlay's settings readers.
#include "ui/still_frame_console_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"
#include "render/render_settings.h"

namespace {

// The bottom line's default is the virtual screen's height at that moment.
SettingTable consoleTable(ConsoleSettings& s) {
  // Each row ties a field's address to its key and default. The constructor and the reader share
  // this table, so a setting added here gets both its default and its reading. The table points
  // into `s` and must not outlive it.
  return {{"console",
           {{&s.fontSize, "font_size", 0.85f},
            {&s.font, "font", "console"},
            {&s.scrollPixelsPerSec, "scroll_pixels_per_sec", 300.0f},
            {&s.hidePixelsHeight, "hide_pixels_height", 500.0f},
            {&s.hideDuration, "hide_duration", 2.0f},
            {&s.bottomLine, "bottom_line", float(renderSettings().sfVirtualHeight)},
            {&s.screenLogLinesLimit, "screen_log_lines_limit", 250}}}};
}

// Read at the first pass only.
SettingTable consoleSwitchesTable(ConsoleSettings& s) {
  // Kept apart from the console's rows so that repeated reads of those leave these two switches
  // alone.
  return {{"debug",
           {{&s.enabled, "con_enable", true}, {&s.forceErrors, "con_force_errors", true}}}};
}

SettingTable sfHelperTable(SfHelperSettings& s) {
  return {{"tools",
           {{&s.bgColor2, "sf_helper_bg_color2", "FF8080FF"},
            {&s.textColor2, "sf_helper_text_color2", "FFFFFF80"},
            {&s.bgColor, "sf_helper_bg_color", "808080A0"},
            {&s.textColor, "sf_helper_text_color", "FFFFFFFF"},
            {&s.bgOffset, "sf_helper_bg_offset", 0},
            {&s.textSize, "sf_helper_text_size", 1.0f},
            {&s.borders, "sf_helper_borders", 4.0f},
            {&s.defCount, "sf_helper_def_count", 15}}}};
}

}  // namespace

// Fills in the defaults at construction, so the settings hold usable values even if no
// configuration is ever read.
ConsoleSettings::ConsoleSettings() {
  setSettingDefaults(consoleTable(*this));
  setSettingDefaults(consoleSwitchesTable(*this));
}

SfHelperSettings::SfHelperSettings() { setSettingDefaults(sfHelperTable(*this)); }

// Built on the first call, not at program start, so the virtual height behind the bottom line's
// default is taken at that point.
ConsoleSettings& consoleSettings() {
  static ConsoleSettings settings;
  return settings;
}

void readConsoleSettings() {
  // Returning before the flag is set means a call without a configuration does not use up the
  // single read of the debug switches.
  if (!g_config) return;
  ConsoleSettings& s = consoleSettings();
  readSettingTable(*g_config, consoleTable(s));
  if (s.debugSwitchesRead) return;
  s.debugSwitchesRead = true;
  readSettingTable(*g_config, consoleSwitchesTable(s));
}

SfHelperSettings& sfHelperSettings() {
  static SfHelperSettings settings;
  return settings;
}

// Unlike the console's switches, the whole table is read again on each call; without a
// configuration the current values stay.
void readSfHelperSettings() {
  if (g_config) readSettingTable(*g_config, sfHelperTable(sfHelperSettings()));
}
