// What the element passes need of the current scene: whether there is one,
// its environment texture and, for the shadow projection pass, the light
// that its soft-shadow record is anchored to. The world connects the
// service; without one the passes see no scene.
#pragma once

#include <cstdint>

#include "core/argb_color.h"
#include "core/vector3.h"
#include "platform/d3d9/d3d9.h"

class TextureSlot;

// The scene's soft-shadow record as the shadow projection pass reads it.
struct SceneShadowRecord {
  Vector3 lightDirection;     // the first vector, at the record's start
  Vector3 objectLightPosition;  // the second, right after it
  platform::D3DMATRIX projection = platform::identityMatrix();
  // The six scalars in record order.
  float e = 0.0f;
  float o = 0.0f;
  float h0 = 0.0f;
  float w = 1.0f;
  float h1 = 1.0f;
  float s = 0.0f;
  // The handle of the record's light (its anchor).
  uint32_t light = 0;
};

// The shadow values of the light a shadow record is anchored to.
struct ShadowAnchorLight {
  float a = 1.0f;
  float n = 16.0f;
  float g = 2.0f;
  ARGBColor colour;
};

class ElementSceneService {
 public:
  virtual ~ElementSceneService() = default;
  virtual bool hasScene() = 0;
  // The current scene's environment texture slot; null without a scene.
  virtual TextureSlot* environmentTexture() = 0;
  // True, with the light's values, when the record's linked object is a
  // light.
  virtual bool shadowAnchorLight(const SceneShadowRecord& record, ShadowAnchorLight& light) = 0;
};

// The connected service, or null.
ElementSceneService*& elementSceneService();
