// The model instancing setting and its reader.
#include "geometry/model_render_settings.h"

#include "core/config_store.h"

ModelRenderSettings& modelRenderSettings() {
  static ModelRenderSettings settings;
  return settings;
}

void loadModelRenderSettings() {
  if (!g_config) return;
  modelRenderSettings().minInstancesPerGroup = g_config->readInt("render", "min_instances_per_group", 2);
}
