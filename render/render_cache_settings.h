// How long idle device data of meshes and the sky is kept, and whether it
// is made lazily at the first draw: section render-cache, read by the
// render settings reader at every configuration pass.
#pragma once

struct RenderCacheSettings {
  float meshCacheTime = 30.0f;  // seconds
  float skyCacheTime = 30.0f;
  bool meshCaching = true;
  bool skyCaching = true;
};

RenderCacheSettings& renderCacheSettings();

void readRenderCacheSettings();
