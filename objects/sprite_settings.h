// The sprite settings (section debug), read at the configuration pass.
#pragma once

#include <string>

struct SpriteSettings {
  // Read and kept; nothing uses it further.
  std::string debugSpriteName = "c01";
};

SpriteSettings& spriteSettings();
void loadSpriteSettings();
