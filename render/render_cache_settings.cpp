// The render-cache settings and their reader.
#include "render/render_cache_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

// Binds each render-cache setting to its key and default in one table, which serves both the
// constructor, for the defaults, and the reader, for the configured values. The table points into
// `s`, so it must not outlive it.
SettingTable renderCacheTable(RenderCacheSettings& s) {
  return {{"render-cache",
           {{&s.meshCacheTime, "render_cache_time[CacheRenderTime_MESH]", 30.0f},
            {&s.skyCacheTime, "render_cache_time[CacheRenderTime_SKY]", 30.0f},
            {&s.meshCaching, "enable_render_caching[CacheRenderTime_MESH]", true},
            {&s.skyCaching, "enable_render_caching[CacheRenderTime_SKY]", true}}}};
}

}  // namespace

RenderCacheSettings::RenderCacheSettings() { setSettingDefaults(renderCacheTable(*this)); }

RenderCacheSettings& renderCacheSettings() {
  static RenderCacheSettings settings;
  return settings;
}

void readRenderCacheSettings() {
  // Without a configuration store the settings keep their present values.
  if (g_config) readSettingTable(*g_config, renderCacheTable(renderCacheSettings()));
}
