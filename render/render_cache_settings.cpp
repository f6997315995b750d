// The render-cache settings and their reader.
#include "render/render_cache_settings.h"

#include "core/config_store.h"

RenderCacheSettings& renderCacheSettings() {
  static RenderCacheSettings settings;
  return settings;
}

void readRenderCacheSettings() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  RenderCacheSettings& s = renderCacheSettings();
  const char* section = "render-cache";
  s.meshCacheTime = c.readFloat(section, "render_cache_time[CacheRenderTime_MESH]", 30.0f);
  s.skyCacheTime = c.readFloat(section, "render_cache_time[CacheRenderTime_SKY]", 30.0f);
  s.meshCaching = c.readBool(section, "enable_render_caching[CacheRenderTime_MESH]", true);
  s.skyCaching = c.readBool(section, "enable_render_caching[CacheRenderTime_SKY]", true);
}
