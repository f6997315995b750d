// The reader of the sprite settings.
#include "objects/sprite_settings.h"

#include "core/config_store.h"

SpriteSettings& spriteSettings() {
  static SpriteSettings settings;
  return settings;
}

void loadSpriteSettings() {
  if (!g_config) return;
  spriteSettings().debugSpriteName = g_config->readString("debug", "debug_sprite_name", "c01");
}
