// The reader of the light settings.
#include "objects/light_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

SettingTable lightTable(LightSettings& s) {
  // The debug name is read for the options file's sake; nothing singles a
  // light out by it.
  return {{"debug", {{&s.debugLightName, "debug_light_name", ""}}},
          {"render", {{&s.fillColorDiffuseMult, "fill_color_diffuse_mult", 0.5f}}}};
}

}  // namespace

LightSettings::LightSettings() { setSettingDefaults(lightTable(*this)); }

LightSettings& lightSettings() {
  static LightSettings settings;
  return settings;
}

void loadLightSettings() {
  if (g_config) readSettingTable(*g_config, lightTable(lightSettings()));
}
