// What the OpenGL device applies at a draw, in groups: the Direct3D setters
// mark the groups their state feeds, a draw applies only the marked ones,
// and each group's setter goes through the shadow (gl_state.h), so a group
// whose values come out the same calls GL not at all. The shadows of what
// the device's own GL objects carry (its vertex array's attributes, its
// sampler objects' parameters) live here too.
#pragma once

#include <cstdint>

namespace platform {
namespace gl {

enum DirtyGroup : uint32_t {
  // GL's fixed state.
  kDirtyVertices = 1u << 0,  // the declaration and streams as attributes
  kDirtyTextures = 1u << 1,
  kDirtySamplers = 1u << 2,
  kDirtyViewport = 1u << 3,
  kDirtyScissor = 1u << 4,
  kDirtyDepthStencil = 1u << 5,
  kDirtyBlend = 1u << 6,
  kDirtyRaster = 1u << 7,  // cull, fill, colour mask, depth bias, point size
  kDirtyClipEnable = 1u << 8,
  // The program's key.
  kDirtyProgram = 1u << 9,
  // The uniforms, by what they are made from.
  kDirtyTransforms = 1u << 10,
  kDirtyViewportValues = 1u << 11,
  kDirtyClipPlanes = 1u << 12,
  kDirtyMaterial = 1u << 13,
  kDirtyLights = 1u << 14,
  kDirtyStateValues = 1u << 15,  // ambient, fog, texture factor, alpha reference
  kDirtyConstants = 1u << 16,    // shader constants
  kDirtyUniforms = ((1u << 17) - 1) & ~((1u << 10) - 1),
  kDirtyAll = (1u << 17) - 1,
};

// The groups a render state feeds. A state that no group lists is taken to
// feed the program and the values uniforms are made from; one that feeds
// GL's fixed state has to be listed with its group.
uint32_t renderStateGroups(uint32_t state);
// The groups a transform feeds (D3DTRANSFORMSTATETYPE).
uint32_t transformGroups(uint32_t state);

// One vertex attribute of a vertex array as GL was last given it.
struct AttributeShadow {
  bool enabled = false;
  bool known = false;
  uint32_t bufferSerial = 0;
  int32_t size = 0;
  uint32_t type = 0;
  uint8_t normalized = 0;
  int32_t stride = 0;
  uintptr_t offset = 0;
};

// One sampler object's parameters as GL was last given them.
struct SamplerShadow {
  bool known = false;
  int32_t wrap[3] = {};
  int32_t minFilter = 0;
  int32_t magFilter = 0;
  float border[4] = {};
  float lodBias = 0.0f;
  float minLod = 0.0f;
  float anisotropy = 0.0f;
};

}  // namespace gl
}  // namespace platform
