// The records a mesh is made of besides its streams: the range and material
// of a part, bounding boxes, skin bones and the baked bone animation. Their
// readers and writers live with the model files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/matrix34.h"
#include "core/vector3.h"
#include "render/material_data.h"

// Six words as stored; drawing uses the stream, the vertex count, the first
// index and the triangle count.
struct MeshPartRange {
  uint32_t stream = 0;
  uint32_t carried = 0;  // kept as read
  uint32_t vertexCount = 0;
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
  uint32_t triangleCount = 0;  // indexCount / 3
};

struct MeshBoundingBox {
  Vector3 halfSize;
  Matrix34 transform;
  // Outside 0 .. bone count - 1: the box follows no bone.
  int32_t boneIndex = -1;
};

struct MeshPart {
  MeshPartRange range;
  MaterialData material;
  MeshBoundingBox box;
};

struct MeshBone {
  std::string name;
  // Low byte: the 1-based skinning palette slot; 0 when the bone moves no
  // vertex.
  uint32_t paletteSlot = 0;
  Matrix34 offset;
  Matrix34 bind;
  uint32_t extra[10] = {};  // carried unchanged

  // The 0-based palette slot, or -1 for none.
  int32_t palette() const { return int32_t(paletteSlot & 0xFFu) - 1; }
};

// Bone matrices sampled at a fixed rate, bone-major.
struct MeshBakedAnimation {
  float rate = 0.0f;  // cycles per second
  uint32_t frames = 0;
  std::vector<Matrix34> matrices;
};
