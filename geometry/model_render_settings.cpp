// The model instancing setting and its reader.
#include "geometry/model_render_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

// Ties the field's address to its key and its default of 2. The constructor and the reader both
// use this row, so the two cannot drift apart.
SettingTable modelRenderTable(ModelRenderSettings& s) {
  return {{"render", {{&s.minInstancesPerGroup, "min_instances_per_group", 2}}}};
}

}  // namespace

ModelRenderSettings::ModelRenderSettings() { setSettingDefaults(modelRenderTable(*this)); }

ModelRenderSettings& modelRenderSettings() {
  static ModelRenderSettings settings;
  return settings;
}

void loadModelRenderSettings() {
  // Without a configuration store the settings keep their present values.
  if (g_config) readSettingTable(*g_config, modelRenderTable(modelRenderSettings()));
}
