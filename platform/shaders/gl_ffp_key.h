// The key of a fixed-function program: every state that changes the code
// of the GLSL program standing in for Direct3D's fixed-function pipeline
// (what the vertex layout holds, lighting and its colour sources, the kinds
// of the enabled lights, fog, clip planes, shading, alpha test and each
// texture stage's operations, arguments, coordinates and texture kind).
// Values that only feed uniforms (matrices, colours, fog distances, the
// alpha reference) stay out of it, so one program serves them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/d3d9/device_state.h"

namespace platform {
namespace gl {

// Attribute locations of the generated programs.
enum AttributeLocation : uint32_t {
  kAttribPosition = 0,
  kAttribNormal = 1,
  kAttribColor0 = 2,
  kAttribColor1 = 3,
  kAttribTexCoord0 = 4,
  kAttribCount = 12,
};

constexpr uint32_t kFfpStages = 8;
constexpr uint32_t kFfpLights = 8;
constexpr uint32_t kFfpClipPlanes = 6;

// What the bound declaration gives the pipeline.
struct VertexLayout {
  bool positionT = false;
  bool normal = false;
  bool color0 = false;
  bool color1 = false;
  // Components of each texture-coordinate set, 0 for a set the vertex lacks.
  uint8_t texCoordSize[8] = {};
};

struct FfpStageKey {
  uint8_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2, resultTemp;
  uint8_t texCoordSet, texGen, transformCount, projected;
  // 0 no texture, 1 a plain texture, 2 a cube texture.
  uint8_t textureKind;
};

// Only bytes, so two keys compare and hash as memory.
struct FfpKey {
  uint8_t positionT, normal, color0, color1;
  uint8_t texCoordSize[8];
  uint8_t lighting, colorVertex, normalize, localViewer, specular;
  uint8_t diffuseSource, ambientSource, specularSource, emissiveSource;
  // D3DLIGHTTYPE of the enabled lights in order, 0 past the last.
  uint8_t lightTypes[kFfpLights];
  // D3DFOGMODE, whether it is per pixel (table fog), range-based vertex fog,
  // and table fog by eye distance (a perspective projection) or by depth.
  uint8_t fogMode, fogTable, rangeFog, fogW;
  uint8_t clipPlanes;
  uint8_t flatShade;
  // D3DCMPFUNC of the alpha test, 0 without it.
  uint8_t alphaFunc;
  FfpStageKey stages[kFfpStages];
  // The render target keeps alpha only (A8), in its one channel.
  uint8_t alphaTarget;

  FfpKey() { std::memset(this, 0, sizeof *this); }
  bool operator==(const FfpKey& other) const {
    return std::memcmp(this, &other, sizeof *this) == 0;
  }
  bool operator!=(const FfpKey& other) const { return !(*this == other); }
};

struct FfpKeyHash {
  size_t operator()(const FfpKey& key) const;
};

// `textureKinds` gives for each stage the kind of texture bound to it.
FfpKey makeFfpKey(const DeviceState& state, const VertexLayout& layout,
                  const uint8_t textureKinds[kFfpStages]);

}  // namespace gl
}  // namespace platform
