// The texture settings of section render: texture caching and how long a
// referenced texture survives unbound while caching is on.
#pragma once

struct TextureSettings {
  // Every setting at its code default (the rows of the reader).
  TextureSettings();

  // Slots load their textures at the first bind, and referenced textures
  // that were not bound for a while are released.
  bool enableTextureCaching;
  // Seconds after the last bind at which a cached texture goes.
  double textureRenderCacheTime;
};

TextureSettings& textureSettings();
// Reads the keys with their code defaults; run at every configuration pass.
void loadTextureSettings();
