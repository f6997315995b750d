// The reader of section "rain".
#include "world/rain_settings.h"

#include "core/config_store.h"

RainMapSettings& rainMapSettings() {
  static RainMapSettings settings;
  return settings;
}

void readRainMapSettings() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  RainMapSettings& s = rainMapSettings();
  s.fieldX = c.readInt("rain", "rainmap_field_x", 3);
  s.fieldZ = c.readInt("rain", "rainmap_field_z", 3);
  s.minPower = c.readFloat("rain", "rainmap_min_power", 1.1f);
}
