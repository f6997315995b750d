// The reader of section "rain".
#include "world/rain_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

// One table ties each field to its key and default, so the constructor and the reader cannot
// disagree.
SettingTable rainMapTable(RainMapSettings& s) {
  return {{"rain",
           {{&s.fieldX, "rainmap_field_x", 3},
            {&s.fieldZ, "rainmap_field_z", 3},
            {&s.minPower, "rainmap_min_power", 1.1f}}}};
}

}  // namespace

RainMapSettings::RainMapSettings() { setSettingDefaults(rainMapTable(*this)); }

RainMapSettings& rainMapSettings() {
  // Built on the first call with the defaults, which stay in force while there is no
  // configuration.
  static RainMapSettings settings;
  return settings;
}

void readRainMapSettings() {
  if (g_config) readSettingTable(*g_config, rainMapTable(rainMapSettings()));
}
