// The reader of the sprite settings.
#include "objects/sprite_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

// The row points into `s`, so the table must not outlive it. Defaults and reading share this row,
// which keeps key and default together.
SettingTable spriteTable(SpriteSettings& s) {
  return {{"debug", {{&s.debugSpriteName, "debug_sprite_name", "c01"}}}};
}

}  // namespace

SpriteSettings::SpriteSettings() { setSettingDefaults(spriteTable(*this)); }

SpriteSettings& spriteSettings() {
  static SpriteSettings settings;
  return settings;
}

void loadSpriteSettings() {
  if (g_config) readSettingTable(*g_config, spriteTable(spriteSettings()));
}
