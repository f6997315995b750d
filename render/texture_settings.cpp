// The texture settings and their reader.
#include "render/texture_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

SettingTable textureTable(TextureSettings& s) {
  return {{"render",
           {{&s.enableTextureCaching, "enable_texture_caching", false},
            {&s.textureRenderCacheTime, "texture_render_cache_time", 30.0f}}}};
}

}  // namespace

TextureSettings::TextureSettings() { setSettingDefaults(textureTable(*this)); }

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
  readSettingTable(*g_config, textureTable(s));
}
