// How long idle device data of meshes and the sky is kept, and whether it
// is made lazily at the first draw: section render-cache, read by the
// render settings reader at every configuration pass.
#pragma once

struct RenderCacheSettings {
  // Every setting at its code default (the rows of the reader).
  RenderCacheSettings();

  float meshCacheTime;  // seconds
  float skyCacheTime;
  bool meshCaching;
  bool skyCaching;
};

RenderCacheSettings& renderCacheSettings();

void readRenderCacheSettings();
