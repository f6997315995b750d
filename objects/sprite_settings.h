// The sprite settings (section debug), read at the configuration pass.
#pragma once

#include <string>

struct SpriteSettings {
  // Every setting at its code default (the rows of the reader).
  SpriteSettings();

  // Read and kept; nothing uses it further.
  std::string debugSpriteName;
};

SpriteSettings& spriteSettings();
void loadSpriteSettings();
