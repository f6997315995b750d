// The texture settings and their reader.
#include "render/texture_settings.h"

#include "core/config_store.h"

TextureSettings& textureSettings() {
  static TextureSettings settings;
  return settings;
}

void loadTextureSettings() {
  TextureSettings& s = textureSettings();
  if (!g_config) {
    s = TextureSettings();
    return;
  }
  s.enableTextureCaching = g_config->readBool("render", "enable_texture_caching", false);
  s.textureRenderCacheTime = g_config->readFloat("render", "texture_render_cache_time", 30.0f);
}
